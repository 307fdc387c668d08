#include "ArrayController.h"

#include <algorithm>

ArrayController::ArrayController(QObject* parent)
    : QObject(parent)
{
}

ArrayController::~ArrayController()
{
    disconnect(contextConnection_);
    for (const QMetaObject::Connection& connection : masterConnections_)
        disconnect(connection);
}

ArrayController::Mode ArrayController::mode() const
{
    if (master_)
        return Mode::ContentArray;
    if (!entityName_.isEmpty() && context_)
        return Mode::Entity;
    return Mode::Direct;
}

void ArrayController::setManagedObjectContext(ManagedObjectContext* context)
{
    disconnect(contextConnection_);
    context_ = context;
    fetchedAtChange_.reset();
    if (context)
        contextConnection_ = connect(context, &ManagedObjectContext::objectsDidChange, this,
            &ArrayController::contextChanged);
}

void ArrayController::bindContentArray(ArrayController* master, const QString& keyPath,
    ContentArrayTransformer transformer)
{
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

void ArrayController::setContent(const QList<ManagedObject*>& content)
{
    applyContent(content, selectedObjects());
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor>& sortDescriptors)
{
    sortDescriptors_ = sortDescriptors;
    rearrangeObjects();
}

void ArrayController::setFilterPredicate(std::optional<Predicate> predicate)
{
    filterPredicate_ = std::move(predicate);
    rearrangeObjects();
}

bool ArrayController::setSelectionIndexes(const IndexSet& indexes)
{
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
    return selection_.empty() ? -1 : *selection_.begin();
}

QList<ManagedObject*> ArrayController::selectedObjects() const
{
    QList<ManagedObject*> objects;
    for (long index : selection_)
        objects.append(arranged_.at(index));
    return objects;
}

bool ArrayController::setSelectedObjects(const QList<ManagedObject*>& objects)
{
    IndexSet indexes;
    for (ManagedObject* object : objects) {
        const qsizetype index = arranged_.indexOf(object);
        if (index >= 0)
            indexes.insert(long(index));
    }
    return setSelectionIndexes(indexes);
}

bool ArrayController::fetch(Error* error)
{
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
    if (fetchedAtChange_ == context_->changeCount())
        return true;
    FetchRequest request;
    request.entityName = entityName_;
    request.predicate = fetchPredicate_;
    Error fetchError;
    const QList<ManagedObject*> records = context_->executeFetchRequest(request, &fetchError);
    if (!fetchError.domain.isEmpty()) {
        if (error)
            *error = fetchError;
        return false;
    }
    applyContent(records, selectedObjects());
    fetchedAtChange_ = context_->changeCount();
    return true;
}

void ArrayController::rearrangeObjects()
{
    applyContent(content_, selectedObjects());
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
    removeObjectsAtArrangedObjectIndexes(selection_);
}

void ArrayController::addObject(ManagedObject* object)
{
    insertObjectAtArrangedObjectIndex(object, long(arranged_.size()));
}

void ArrayController::insertObjectAtArrangedObjectIndex(ManagedObject* object, long index)
{
    if (!object)
        return;
    QList<ManagedObject*> content = content_;
    content.removeAll(object);
    // Into the content just before the arranged object it goes in front of.
    const qsizetype before = index >= 0 && index < arranged_.size() ? content.indexOf(arranged_.at(index)) : -1;
    content.insert(before < 0 ? content.size() : before, object);
    changeContent(content, { object });
}

void ArrayController::removeObject(ManagedObject* object)
{
    const qsizetype index = arranged_.indexOf(object);
    if (index >= 0)
        removeObjectsAtArrangedObjectIndexes({ long(index) });
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes)
{
    QList<ManagedObject*> removed;
    for (long index : indexes)
        if (index >= 0 && index < arranged_.size())
            removed.append(arranged_.at(index));
    if (removed.isEmpty())
        return;

    QList<ManagedObject*> content = content_;
    for (ManagedObject* object : removed)
        content.removeAll(object);
    QList<ManagedObject*> keep = selectedObjects();
    for (ManagedObject* object : removed)
        keep.removeAll(object);
    const long firstRemoved = *indexes.begin();
    const bool deletes = mode() == Mode::Entity || deletesObjectsOnRemove_;

    if (mode() == Mode::ContentArray)
        writeBackToMaster(content);
    applyContent(content, keep, firstRemoved);
    if (deletes && context_)
        for (ManagedObject* object : removed)
            context_->deleteObject(object);
}

void ArrayController::contextChanged()
{
    if (writingBack_)
        return;
    switch (mode()) {
    case Mode::Entity:
        fetch();
        break;
    case Mode::ContentArray:
        reloadFromMaster();
        break;
    case Mode::Direct:
        rearrangeObjects();
        break;
    }
}

void ArrayController::reloadFromMaster()
{
    if (!master_ || writingBack_)
        return;
    QList<ManagedObject*> content;
    const QList<ManagedObject*> selected = master_->selectedObjects();
    if (selected.size() == 1) {
        const QVariant value = selected.first()->valueForKey(masterKeyPath_);
        content = transformer_.toArray ? transformer_.toArray(value) : value.value<QList<ManagedObject*>>();
    }
    applyContent(content, selectedObjects());
}

QList<ManagedObject*> ArrayController::arrange(const QList<ManagedObject*>& content) const
{
    QList<ManagedObject*> arranged;
    arranged.reserve(content.size());
    for (ManagedObject* object : content)
        if (!filterPredicate_ || filterPredicate_->evaluate(*object))
            arranged.append(object);
    sortUsingDescriptors(arranged, sortDescriptors_);
    return arranged;
}

void ArrayController::applyContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& keepSelected,
    long fallbackIndex)
{
    const QList<ManagedObject*> before = selectedObjects();
    fetchedAtChange_.reset();
    content_ = content;
    arranged_ = arrange(content);
    IndexSet selection;
    for (ManagedObject* object : keepSelected) {
        const qsizetype index = arranged_.indexOf(object);
        if (index >= 0)
            selection.insert(long(index));
    }
    if (selection.empty() && avoidsEmptySelection_ && !arranged_.isEmpty())
        selection.insert(std::clamp(fallbackIndex, 0L, long(arranged_.size()) - 1));
    selection_ = selection;
    emit arrangedObjectsChanged();
    // Controllers bound to this selection follow the selected objects, even when the indexes stay.
    if (selectedObjects() != before)
        emit selectionChanged();
}

void ArrayController::applySelection(IndexSet selection)
{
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
    writingBack_ = true;
    selected.first()->setValueForKey(value, masterKeyPath_);
    writingBack_ = false;
}

void ArrayController::changeContent(const QList<ManagedObject*>& content, const QList<ManagedObject*>& inserted)
{
    if (mode() == Mode::ContentArray)
        writeBackToMaster(content);
    applyContent(content, selectsInsertedObjects_ ? inserted : selectedObjects());
}
