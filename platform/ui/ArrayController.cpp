/*
 * Keeps three lists in step: content_, its ordered copy sorted_ and the filtered arranged_, with
 * selection_ as indexes into arranged_. Edits and reloads go through applyContent to arrange,
 * which rebuilds the later lists, finds the selected objects again and emits the signals. Context
 * changes reach contextChanged; in entity mode they are patched into the lists where possible and
 * refetched otherwise. Methods that depend on the lists call catchUp first, since pending changes
 * can shift indexes. The change counts saved at the last fetch and sort tell whether that result
 * can be reused.
 */
#include "ArrayController.h"

#include <QSet>

#include <algorithm>

ArrayController::ArrayController(QObject* parent)
    : QObject(parent)
{
}

ArrayController::~ArrayController()
{
    // QObject's own destructor would cut these links only after the members of this class are
    // gone.
    disconnect(contextConnection_);
    for (const QMetaObject::Connection& connection : masterConnections_)
        disconnect(connection);
}

ArrayController::Mode ArrayController::mode() const
{
    // A master wins over an entity name. The mode is worked out on each call from guarded
    // pointers, so it falls back by itself when the master or the context is destroyed.
    if (master_)
        return Mode::ContentArray;
    if (!entityName_.isEmpty() && context_)
        return Mode::Entity;
    return Mode::Direct;
}

void ArrayController::catchUp() const
{
    if (context_)
        context_->processPendingChanges();
}

void ArrayController::setManagedObjectContext(ManagedObjectContext* context)
{
    disconnect(contextConnection_);
    context_ = context;
    // Counts of two contexts can't be compared; a number that happened to match would pass old
    // content off as current.
    fetchedAtChange_.reset();
    sortedAtChange_.reset();
    followedFromChange_ = context ? context->changeCount() : 0;
    if (context)
        contextConnection_ = connect(context, &ManagedObjectContext::objectsDidChange, this,
            &ArrayController::contextChanged);
}

void ArrayController::bindContentArray(ArrayController* master, const QString& keyPath,
    ContentArrayTransformer transformer)
{
    // The old master's connections go first, or its signals would go on reloading this controller.
    // With a null master the reload below returns at once and the content stays as it was.
    unbindContentArray();
    master_ = master;
    masterKeyPath_ = keyPath;
    transformer_ = std::move(transformer);
    if (master) {
        masterConnections_ = {
            connect(master, &ArrayController::selectionChanged, this, &ArrayController::reloadFromMaster),
            connect(master, &ArrayController::arrangedObjectsChanged, this, &ArrayController::reloadFromMaster),
        };
    }
    reloadFromMaster();
}

void ArrayController::unbindContentArray()
{
    for (const QMetaObject::Connection& connection : masterConnections_)
        disconnect(connection);
    masterConnections_.clear();
    master_ = nullptr;
}

QList<ManagedObject*> ArrayController::content() const
{
    catchUp();
    return content_;
}

void ArrayController::setContent(const QList<ManagedObject*>& content)
{
    catchUp();
    applyContent(content, selectedArrangedObjects());
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor>& sortDescriptors)
{
    catchUp();
    sortDescriptors_ = sortDescriptors;
    arrange(true, selectedArrangedObjects());
}

void ArrayController::setFilterPredicate(std::optional<Predicate> predicate)
{
    catchUp();
    filterPredicate_ = std::move(predicate);
    // A new filter leaves the order alone, so sorted_ is reused if no change came since the last
    // sort. Without a context there is no count to prove that, so it sorts.
    arrange(!context_ || sortedAtChange_ != currentChangeCount(), selectedArrangedObjects());
}

const QList<ManagedObject*>& ArrayController::arrangedObjects() const
{
    // The reference is to the member itself, so a caller that keeps it sees later rearrangements;
    // a copy holds the present list.
    catchUp();
    return arranged_;
}

quint64 ArrayController::arrangementCount() const
{
    catchUp();
    return arrangementCount_;
}

IndexSet ArrayController::selectionIndexes() const
{
    catchUp();
    return selection_;
}

bool ArrayController::setSelectionIndexes(const IndexSet& indexes)
{
    catchUp();
    // Taken after catchUp, so the answer reports what this call changed and not what pending
    // changes did to the selection.
    const IndexSet before = selection_;
    applySelection(indexes);
    return selection_ != before;
}

bool ArrayController::setSelectionIndex(long index)
{
    return setSelectionIndexes(index < 0 ? IndexSet {} : IndexSet { index });
}

long ArrayController::selectionIndex() const
{
    catchUp();
    return selection_.empty() ? -1 : *selection_.begin();
}

QList<ManagedObject*> ArrayController::selectedObjects() const
{
    catchUp();
    return selectedArrangedObjects();
}

QList<ManagedObject*> ArrayController::selectedArrangedObjects() const
{
    QList<ManagedObject*> objects;
    // Needs selection_ to lie within arranged_; arrange and applySelection keep it so.
    for (long index : selection_)
        objects.append(arranged_.at(index));
    return objects;
}

bool ArrayController::setSelectedObjects(const QList<ManagedObject*>& objects)
{
    catchUp();
    IndexSet indexes;
    // Objects that are not arranged are passed over; if none is found, the selection is emptied.
    for (ManagedObject* object : objects) {
        const qsizetype index = arranged_.indexOf(object);
        if (index >= 0)
            indexes.insert(long(index));
    }
    return setSelectionIndexes(indexes);
}

quint64 ArrayController::currentChangeCount() const
{
    return context_ ? context_->changeCount() : 0;
}

bool ArrayController::fetch(Error* error)
{
    catchUp();
    switch (mode()) {
    case Mode::ContentArray:
        reloadFromMaster();
        return true;
    case Mode::Direct:
        rearrangeObjects();
        return true;
    case Mode::Entity:
        break;
    }
    // Content fetched at count 12 is reused while the count is still 12. An empty fetchedAtChange_
    // forces a fetch.
    if (fetchedAtChange_ && (*fetchedAtChange_ == context_->changeCount() || context_->holdsPendingChanges()))
        return true;
    return refetch(error);
}

bool ArrayController::refetch(Error* error)
{
    FetchRequest request;
    request.entityName = entityName_;
    request.predicate = fetchPredicate_;
    Error fetchError;
    const QList<ManagedObject*> records = context_->executeFetchRequest(request, &fetchError);
    // Failure is read from the error, because an empty list is also a valid result.
    if (!fetchError.domain.isEmpty()) {
        if (error)
            *error = fetchError;
        return false;
    }
    applyContent(records, selectedArrangedObjects());
    // Set after applyContent, which clears it; in the other order every fetch() would query the
    // context again.
    fetchedAtChange_ = context_->changeCount();
    return true;
}

void ArrayController::rearrangeObjects()
{
    catchUp();
    arrange(!context_ || sortedAtChange_ != currentChangeCount(), selectedArrangedObjects());
}

void ArrayController::add(QObject*)
{
    if (!context_ || entityName_.isEmpty())
        return;
    if (ManagedObject* object = context_->insertNewObjectForEntityForName(entityName_))
        addObject(object);
}

void ArrayController::remove(QObject*)
{
    catchUp();
    removeObjectsAtArrangedObjectIndexes(selection_);
}

void ArrayController::addObject(ManagedObject* object)
{
    catchUp();
    insertObjectAtArrangedObjectIndex(object, long(arranged_.size()));
}

void ArrayController::insertObjectAtArrangedObjectIndex(ManagedObject* object, long index)
{
    if (!object)
        return;
    catchUp();
    QList<ManagedObject*> content = content_;
    // In entity mode catchUp may already have taken in a newly inserted record; removing it from
    // the copy first keeps it from being listed twice.
    content.removeAll(object);
    // Into the content just before the arranged object it goes in front of.
    const qsizetype before = index >= 0 && index < arranged_.size() ? content.indexOf(arranged_.at(index)) : -1;
    // With content A, B, C arranged as C, A, inserting X at index 0 gives A, B, X, C. An index
    // outside the arranged objects appends. Sort descriptors still decide where X is shown.
    content.insert(before < 0 ? content.size() : before, object);
    changeContent(content, { object });
}

void ArrayController::removeObject(ManagedObject* object)
{
    catchUp();
    const qsizetype index = arranged_.indexOf(object);
    if (index >= 0)
        removeObjectsAtArrangedObjectIndexes({ long(index) });
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes)
{
    catchUp();
    QList<ManagedObject*> removed;
    for (long index : indexes)
        if (index >= 0 && index < arranged_.size())
            removed.append(arranged_.at(index));
    if (removed.isEmpty())
        return;

    QList<ManagedObject*> content = content_;
    for (ManagedObject* object : removed)
        content.removeAll(object);
    QList<ManagedObject*> keep = selectedArrangedObjects();
    for (ManagedObject* object : removed)
        keep.removeAll(object);
    // Becomes the fallback selection: when no selected object remains, the one that moved into
    // this place is selected. Read before applyContent replaces selection_, which remove() passes
    // in by reference.
    const long firstRemoved = *indexes.begin();
    const bool deletes = mode() == Mode::Entity || deletesObjectsOnRemove_;

    if (mode() == Mode::ContentArray)
        writeBackToMaster(content);
    applyContent(content, keep, firstRemoved);
    if (deletes && context_)
        for (ManagedObject* object : removed)
            context_->deleteObject(object);
}

void ArrayController::contextChanged(const ObjectChanges& changes)
{
    // With followedFromChange_ at 7, changes ending at count 7 are skipped and those ending at 8
    // are followed.
    if (writingBack_ || changes.changeCountAfter <= followedFromChange_)
        return;
    switch (mode()) {
    case Mode::Entity:
        followEntityChanges(changes);
        break;
    case Mode::ContentArray: {
        // If either entity name is unknown, nothing can rule the change out as irrelevant, so the
        // relationship is read again.
        const QString masterEntity = master_->entityName();
        if (masterEntity.isEmpty() || entityName_.isEmpty() || changes.touches(masterEntity)
            || changes.touches(entityName_))
            reloadFromMaster();
        break;
    }
    case Mode::Direct:
        rearrangeObjects();
        break;
    }
}

void ArrayController::followEntityChanges(const ObjectChanges& changes)
{
    // What was current before these changes stays current through changes that cannot alter it.
    const bool fetchWasCurrent = fetchedAtChange_ == changes.changeCountBefore;
    const bool sortWasCurrent = sortedAtChange_ == changes.changeCountBefore;
    // If the fetch was current at 12 and changes to other entities run from 12 to 15, it is now
    // current at 15. A fetch that was already stale keeps its old count and stays stale.
    if (!changes.touches(entityName_)) {
        if (fetchWasCurrent)
            fetchedAtChange_ = changes.changeCountAfter;
        if (sortWasCurrent)
            sortedAtChange_ = changes.changeCountAfter;
        return;
    }
    // Patching needs content that was current just before these changes. A changed predicate key
    // may also admit records that the content lacks, which only a fetch can find.
    if (!fetchWasCurrent || changes.restores(entityName_)
        || (fetchPredicate_ && changes.changesAnyKey(entityName_, fetchPredicate_->keys()))) {
        refetch(nullptr);
        return;
    }
    // Deleted records leave the content and the sorted content where they stood; the rest keep their order.
    const bool removed = changes.deletes(entityName_) && removeDeletedRecords(changes.deletedObjects(entityName_));
    bool sortKeyChanged = false;
    for (const SortDescriptor& descriptor : sortDescriptors_)
        sortKeyChanged = sortKeyChanged || changes.changesKey(entityName_, descriptor.key);
    const bool filterKeyChanged = filterPredicate_ && changes.changesAnyKey(entityName_, filterPredicate_->keys());
    const bool resort = sortKeyChanged || !sortWasCurrent;
    // When a sort is due anyway, new records go into content_ alone: arrange copies it over
    // sorted_, and a binary search in a list that is out of order would misplace them.
    const bool added = addNewRecords(changes.insertedObjects(entityName_), !resort);
    // Stored before the signals go out, so that a slot calling fetch() finds the content current.
    fetchedAtChange_ = changes.changeCountAfter;
    if (!resort)
        sortedAtChange_ = changes.changeCountAfter;
    if (removed || added || resort || filterKeyChanged) {
        arrange(resort, selectedArrangedObjects());
        return;
    }
    // The same objects in the same order, some with other values.
    emit arrangedObjectsChanged();
}

bool ArrayController::addNewRecords(const QList<ManagedObject*>& inserted, bool intoSortedContent)
{
    // New records stand last in a fetch, in the order of their insertion, as they do here; among equal
    // sort keys they come after the others.
    bool added = false;
    for (ManagedObject* object : inserted) {
        // A record inserted and deleted again before the announcement must not enter the content.
        if (object->isDeleted() || (fetchPredicate_ && !fetchPredicate_->evaluate(*object)))
            continue;
        content_.append(object);
        if (intoSortedContent) {
            // For sort keys 1, 2, 2, 5 a new 2 goes to index 3, behind its equals. Without
            // descriptors all records compare equal and it goes to the end.
            const auto place = std::upper_bound(sorted_.begin(), sorted_.end(), object,
                [this](ManagedObject* a, ManagedObject* b) { return compareBySortDescriptors(*a, *b) < 0; });
            sorted_.insert(place, object);
        }
        added = true;
    }
    return added;
}

bool ArrayController::removeDeletedRecords(const QList<ManagedObject*>& deletedRecords)
{
    // Told apart by their addresses, without reading the records that stay.
    const QSet<ManagedObject*> deleted(deletedRecords.begin(), deletedRecords.end());
    const auto isDeleted = [&](ManagedObject* object) { return deleted.contains(object); };
    const qsizetype before = content_.size();
    // arranged_ and selection_ are left alone, so their indexes still match each other until
    // followEntityChanges calls arrange.
    content_.removeIf(isDeleted);
    sorted_.removeIf(isDeleted);
    return content_.size() != before;
}

int ArrayController::compareBySortDescriptors(const ManagedObject& a, const ManagedObject& b) const
{
    // The first descriptor that tells the two apart decides; later ones only break ties.
    for (const SortDescriptor& descriptor : sortDescriptors_)
        if (const int order = descriptor.compareObjects(a, b))
            return order;
    return 0;
}

void ArrayController::reloadFromMaster()
{
    if (!master_ || writingBack_)
        return;
    QList<ManagedObject*> content;
    const QList<ManagedObject*> selected = master_->selectedObjects();
    // With no selected master object, or with several, the content becomes empty.
    if (selected.size() == 1) {
        const QVariant value = selected.first()->valueForKey(masterKeyPath_);
        content = transformer_.toArray ? transformer_.toArray(value) : value.value<QList<ManagedObject*>>();
    }
    applyContent(content, selectedArrangedObjects());
}

void ArrayController::applyContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& keepSelected,
    long fallbackIndex)
{
    // Content put in here must not pass for a fetched one; refetch sets the count again
    // afterwards.
    fetchedAtChange_.reset();
    content_ = content;
    arrange(true, keepSelected, fallbackIndex);
}

void ArrayController::arrange(bool sort, const QList<ManagedObject*>& keepSelected, long fallbackIndex)
{
    // Read while the old indexes still belong to the old arranged_.
    const QList<ManagedObject*> before = selectedArrangedObjects();
    if (sort) {
        sorted_ = content_;
        sortUsingDescriptors(sorted_, sortDescriptors_);
        sortedAtChange_ = currentChangeCount();
    }
    QList<ManagedObject*> arranged;
    if (filterPredicate_) {
        arranged.reserve(sorted_.size());
        for (ManagedObject* object : std::as_const(sorted_))
            if (filterPredicate_->evaluate(*object))
                arranged.append(object);
    } else {
        arranged = sorted_;
    }
    if (arranged != arranged_)
        ++arrangementCount_;
    arranged_ = std::move(arranged);

    IndexSet selection;
    for (ManagedObject* object : keepSelected) {
        const qsizetype index = arranged_.indexOf(object);
        if (index >= 0)
            selection.insert(long(index));
    }
    // After index 3 of four objects is removed, the fallback 3 is clamped to 2, the new last
    // object. After index 1 is removed it stays 1, the object that followed.
    if (selection.empty() && avoidsEmptySelection_ && !arranged_.isEmpty())
        selection.insert(std::clamp(fallbackIndex, 0L, long(arranged_.size()) - 1));
    // Assigned before the first signal, so slots see indexes that fit the new arranged_.
    selection_ = selection;
    emit arrangedObjectsChanged();
    // Controllers bound to this selection follow the selected objects, even when the indexes stay.
    if (selectedArrangedObjects() != before)
        emit selectionChanged();
}

void ArrayController::applySelection(IndexSet selection)
{
    // Dropped before the comparison: with five objects, {2, 99} becomes {2} and emits nothing if 2
    // was already selected.
    for (auto it = selection.begin(); it != selection.end();)
        it = (*it < 0 || *it >= arranged_.size()) ? selection.erase(it) : std::next(it);
    if (selection == selection_)
        return;
    selection_ = selection;
    emit selectionChanged();
}

void ArrayController::writeBackToMaster(const QList<ManagedObject*>& content)
{
    const QList<ManagedObject*> selected = master_ ? master_->selectedObjects() : QList<ManagedObject*> {};
    if (selected.size() != 1)
        return;
    const QVariant value = transformer_.fromArray ? transformer_.fromArray(content) : QVariant::fromValue(content);
    // While the flag is set, contextChanged and reloadFromMaster return at once, so signals raised
    // by this write can't replace the content before the caller applies it with the selection it
    // wants.
    writingBack_ = true;
    selected.first()->setValueForKey(value, masterKeyPath_);
    writingBack_ = false;
}

void ArrayController::changeContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& inserted)
{
    if (mode() == Mode::ContentArray)
        writeBackToMaster(content);
    // If the filter hides the inserted object, no index is found for it, and arrange selects the
    // first arranged object when empty selections are avoided.
    applyContent(content, selectsInsertedObjects_ ? inserted : selectedArrangedObjects());
}
