#pragma once
// A list controller: the content (records), the arranged objects (content filtered by the filter
// predicate and sorted by the sort descriptors) and a selection of them. The content comes either
// from all records of an entity in a context (fetch), from a relationship of another controller's
// selected object (bindContentArray), or is set directly. The controller follows the context's
// changes and its master's selection, and signals whenever its arranged objects or its selection
// change, so bound tables stay current.
//
// The context announces its changes together (see ManagedObjectContext); the controller answers every
// question only after it has taken in the changes still pending, so it always answers for the records
// as they are. It fetches again only when deleted records of its entity came back or a key that its
// fetch predicate reads changed; new records are put into the sorted content at their places and
// deleted ones taken out of it; it
// sorts again only when a sort key changed, and filters the sorted content again when only the filter
// predicate or a key it reads changed; for other changes of its records it only tells bound tables to
// show the values again.
#include "IndexSet.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Predicate.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SortDescriptor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Turns a relationship value into the content array and an array back into a relationship value
// (the ordered-set transformer of the records' library fits here). Without functions, the value is
// taken as a QList<ManagedObject*> as the object store gives to-many relationships.
struct ContentArrayTransformer {
    std::function<QList<ManagedObject*>(const QVariant& relationshipValue)> toArray;
    std::function<QVariant(const QList<ManagedObject*>& array)> fromArray;
};

class ArrayController : public QObject {
    Q_OBJECT
public:
    explicit ArrayController(QObject* parent = nullptr);
    ~ArrayController() override;

    // Entity mode: the content is every record of the entity (that the fetch predicate admits).
    QString entityName() const { return entityName_; }
    void setEntityName(const QString& entityName)
    {
        entityName_ = entityName;
        fetchedAtChange_.reset();
    }
    ManagedObjectContext* managedObjectContext() const { return context_; }
    // The controller refreshes on the context's changes: a fetch in entity mode, a re-read of the
    // master's relationship in content-array mode, a re-arrangement otherwise.
    void setManagedObjectContext(ManagedObjectContext* context);
    const std::optional<Predicate>& fetchPredicate() const { return fetchPredicate_; }
    void setFetchPredicate(std::optional<Predicate> predicate)
    {
        fetchPredicate_ = std::move(predicate);
        fetchedAtChange_.reset();
    }

    // Content-array mode: the content is `keyPath` of the master's single selected object through the
    // transformer; adding, inserting and removing write the array back to that relationship. Without a
    // single selected master object the content is empty.
    void bindContentArray(ArrayController* master, const QString& keyPath, ContentArrayTransformer transformer = {});
    void unbindContentArray();
    ArrayController* contentArrayMaster() const { return master_; }
    QString contentArrayKeyPath() const { return masterKeyPath_; }

    // Direct content.
    QList<ManagedObject*> content() const;
    void setContent(const QList<ManagedObject*>& content);

    const QList<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(const QList<SortDescriptor>& sortDescriptors);
    const std::optional<Predicate>& filterPredicate() const { return filterPredicate_; }
    // Re-arranges at once.
    void setFilterPredicate(std::optional<Predicate> predicate);

    // When a change of the content would leave no selection while there are arranged objects, the
    // first is selected (an explicitly emptied selection stays empty).
    bool avoidsEmptySelection() const { return avoidsEmptySelection_; }
    void setAvoidsEmptySelection(bool avoids) { avoidsEmptySelection_ = avoids; }
    // Added and inserted objects become the selection.
    bool selectsInsertedObjects() const { return selectsInsertedObjects_; }
    void setSelectsInsertedObjects(bool selects) { selectsInsertedObjects_ = selects; }
    // Whether removing an object (in content-array or direct mode) also deletes it from the context.
    // In entity mode removing always deletes.
    bool deletesObjectsOnRemove() const { return deletesObjectsOnRemove_; }
    void setDeletesObjectsOnRemove(bool deletes) { deletesObjectsOnRemove_ = deletes; }

    const QList<ManagedObject*>& arrangedObjects() const;
    // Grows whenever the arranged objects become another list (not when only their values change), so
    // that a reader can keep what it made of them until then.
    quint64 arrangementCount() const;
    IndexSet selectionIndexes() const;
    // Indexes beyond the arranged objects are dropped; answers whether the selection changed.
    bool setSelectionIndexes(const IndexSet& indexes);
    bool setSelectionIndex(long index);
    // The first selected index, or -1.
    long selectionIndex() const;
    QList<ManagedObject*> selectedObjects() const;
    bool setSelectedObjects(const QList<ManagedObject*>& objects);

    // Entity mode: fetches the content from the context at once; answers false (with the error) when
    // the fetch fails, leaving the content as it was. A fetch finds the content it has when nothing that
    // decides it changed since its last fetch, or while the context holds its changes back. Other modes:
    // re-reads the content.
    bool fetch(Error* error = nullptr);
    // Filters and sorts the content again, keeping the selected objects that remain (the sort is kept
    // when no sort key changed since).
    void rearrangeObjects();

    // A new record of the entity inserted into the context and added (the action of an "add" button).
    void add(QObject* sender = nullptr);
    // Removes the selected objects (the action of a "remove" button).
    void remove(QObject* sender = nullptr);
    void addObject(ManagedObject* object);
    void insertObjectAtArrangedObjectIndex(ManagedObject* object, long index);
    void removeObject(ManagedObject* object);
    void removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes);

signals:
    void arrangedObjectsChanged();
    void selectionChanged();

private:
    enum class Mode { Direct, Entity, ContentArray };
    Mode mode() const;
    // Takes in the context's pending changes before a question is answered.
    void catchUp() const;
    void contextChanged(const ObjectChanges& changes);
    void followEntityChanges(const ObjectChanges& changes);
    // Adds the new records that the fetch admits to the content, and into the sorted content at their
    // places when `intoSortedContent`; answers whether there were any.
    bool addNewRecords(const QList<ManagedObject*>& inserted, bool intoSortedContent);
    int compareBySortDescriptors(const ManagedObject& a, const ManagedObject& b) const;
    // Takes deleted records out of the content and the sorted content; answers whether there were any.
    bool removeDeletedRecords(const QList<ManagedObject*>& deletedRecords);
    bool refetch(Error* error);
    void reloadFromMaster();
    // Replaces the content and arranges it, keeping `keepSelected` selected where they remain (else the
    // object at `fallbackIndex` when the selection may not be empty).
    void applyContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& keepSelected,
        long fallbackIndex = 0);
    // Sorts the content when `sort`, filters the sorted content and keeps the selection as applyContent.
    void arrange(bool sort, const QList<ManagedObject*>& keepSelected, long fallbackIndex = 0);
    QList<ManagedObject*> selectedArrangedObjects() const;
    void applySelection(IndexSet selection);
    void writeBackToMaster(const QList<ManagedObject*>& content);
    void changeContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& inserted);
    quint64 currentChangeCount() const;

    QString entityName_;
    QPointer<ManagedObjectContext> context_;
    QMetaObject::Connection contextConnection_;
    std::optional<Predicate> fetchPredicate_;
    QPointer<ArrayController> master_;
    QString masterKeyPath_;
    ContentArrayTransformer transformer_;
    QList<QMetaObject::Connection> masterConnections_;
    QList<SortDescriptor> sortDescriptors_;
    std::optional<Predicate> filterPredicate_;
    bool avoidsEmptySelection_ = true;
    bool selectsInsertedObjects_ = true;
    bool deletesObjectsOnRemove_ = false;
    QList<ManagedObject*> content_;
    // The content in the order of the sort descriptors; the arranged objects are what the filter keeps of it.
    QList<ManagedObject*> sorted_;
    QList<ManagedObject*> arranged_;
    quint64 arrangementCount_ = 0;
    IndexSet selection_;
    bool writingBack_ = false;
    // The context's change count when the content last came from a fetch, and when it was last sorted; a
    // fetch or a sort while it still holds would give the same (the library is fetched again on every cell
    // request).
    std::optional<quint64> fetchedAtChange_;
    std::optional<quint64> sortedAtChange_;
    // Changes the context made before the controller followed it are not the controller's to follow.
    quint64 followedFromChange_ = 0;
};
