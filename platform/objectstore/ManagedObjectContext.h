#pragma once
// The one context through which records are fetched, inserted, changed, deleted and saved, on the main
// thread. It owns its records for its whole life (a deleted record stays a valid object, marked deleted,
// so that undo can bring it back).
//
// Changes are gathered and announced together: objectsDidChange() tells what changed since the last
// announcement, once, when the pending changes are processed. That happens at the next turn of the event
// loop, before the next input event reaches the application, or earlier when someone asks for it (array
// controllers do before they answer), so that one user action, however many records it touches, reaches
// the array controllers as one change, and every change is announced before the user acts again.
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectID.h"
#include "ObjectChanges.h"
#include "PersistentStoreCoordinator.h"
#include "UndoManager.h"
#include "platform/foundation/Error.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class ManagedObjectContext : public QObject {
    Q_OBJECT
public:
    explicit ManagedObjectContext(QObject* parent = nullptr);
    ~ManagedObjectContext() override;

    // Attaches the coordinator and reads every record of its store into this context.
    void setPersistentStoreCoordinator(PersistentStoreCoordinator* coordinator);
    PersistentStoreCoordinator* persistentStoreCoordinator() const { return coordinator_; }

    // A new record of the entity, of its registered class, after awakeFromInsert(); none for an
    // unknown entity, without a coordinator, or when the entity's keys have run out (LargestStoreKey).
    ManagedObject* insertNewObjectForEntityForName(const QString& entityName);
    ManagedObject* insertNewObject(const QString& entityName) { return insertNewObjectForEntityForName(entityName); }
    // Marks the record deleted, removes it from the relationships of others and applies the delete rules.
    void deleteObject(ManagedObject* object);

    // Unsaved insertions, changes and deletions included. An unknown entity gives an empty list and an
    // error.
    QList<ManagedObject*> executeFetchRequest(const FetchRequest& request, Error* error = nullptr) const;

    bool hasChanges() const { return hasChanges_; }

    // Grows with every change of the records (and when the store is loaded), so that a reader can tell
    // that nothing has changed since it last looked.
    quint64 changeCount() const { return changeCount_; }

    // Announces the changes made since the last announcement (objectsDidChange), unless they are held
    // back or there are none.
    void processPendingChanges()
    {
        if (!pending_.isEmpty() && holds_ == 0)
            announcePendingChanges();
    }
    bool hasPendingChanges() const { return !pending_.isEmpty(); }

    // While one of these exists the context's changes are not announced, and array controllers keep the
    // arrangement they have: for the views' own questions while they draw, and for long work that lets
    // the windows paint in between. The changes are announced at the next turn of the event loop after
    // the last hold is let go.
    class PendingChangesHold {
    public:
        explicit PendingChangesHold(ManagedObjectContext* context);
        ~PendingChangesHold();
        PendingChangesHold(const PendingChangesHold&) = delete;
        PendingChangesHold& operator=(const PendingChangesHold&) = delete;

    private:
        QPointer<ManagedObjectContext> context_;
    };
    bool holdsPendingChanges() const { return holds_ > 0; }

    // Editors with an edit open register here; commitEditing() asks each to finish its edit and is
    // false when one of them cannot.
    void objectDidBeginEditing(const void* editor, std::function<bool()> commit);
    void objectDidEndEditing(const void* editor);
    bool commitEditing();

    // Writes every live record to the store when there are unsaved changes; without any it writes
    // nothing and succeeds. On failure the changes stay in the context.
    bool save(Error* error = nullptr);

    UndoManager* undoManager() { return &undoManager_; }

    // The live record with that identity, or none.
    ManagedObject* objectWithID(const ManagedObjectID& id) const;
    ManagedObject* objectWithURI(const QUrl& uri) const;

signals:
    void objectsDidChange(const ObjectChanges& changes);
    void didSave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ManagedObject;

    void setAttribute(ManagedObject* object, int index, const QVariant& value);
    void setToOne(ManagedObject* object, int index, ManagedObject* target);
    void setToMany(ManagedObject* object, int index, QList<ManagedObject*> targets);
    void setRelationshipSlot(ManagedObject* object, int index, ManagedObject* one, QList<ManagedObject*> many);
    void setDeleted(ManagedObject* object, bool deleted);
    void unlinkInverse(ManagedObject* object, const RelationshipDescription& relationship, ManagedObject* target);
    void linkInverse(ManagedObject* object, const RelationshipDescription& relationship, ManagedObject* target);
    void noteInsertion(ManagedObject* object);
    void notePropertyChange(const ManagedObject* object, int property);
    void noteChange();
    void schedulePendingChanges();
    void announcePendingChanges();
    ManagedObject* makeObject(const EntityDescription& entity, qint64 key);
    // A record registered by entity and key but not yet in objects_.
    ManagedObject* makeUnlistedObject(const EntityDescription& entity, qint64 key);
    void loadStore();
    static void describeForStore(const ManagedObject& object, StoredRecord& record);

    PersistentStoreCoordinator* coordinator_ = nullptr;
    std::vector<std::unique_ptr<ManagedObject>> objects_; // in insertion order
    QHash<QString, std::vector<ManagedObject*>> byEntity_; // in insertion order
    QHash<QString, QHash<qint64, ManagedObject*>> byKey_;
    QHash<QString, qint64> lastKeys_;
    QList<QPair<const void*, std::function<bool()>>> editors_;
    UndoManager undoManager_;
    bool hasChanges_ = false;
    quint64 changeCount_ = 0;
    ObjectChanges pending_;
    bool announcementScheduled_ = false;
    int holds_ = 0;
};

Q_DECLARE_METATYPE(ObjectChanges)
