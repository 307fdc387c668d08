/*
 * Holds the records of one store in memory, changes them through a few small setters and announces
 * the changes in batches. setDeleted(), setAttribute() and setRelationshipSlot() each write one
 * value, register the opposite call for undo and note the change in pending_. setToOne() and
 * setToMany() build on the slot setter to keep both ends of a relation in step. Noting a change
 * queues a call on the event loop, which hands pending_ to the listeners unless user input gets
 * there first or a hold delays it. A coordinator has to be attached before records can be
 * inserted, fetched or saved.
 */
#include "ManagedObjectContext.h"

#include "StoreFileCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

#include <algorithm>

namespace {

// Qt compares lists of pointers with memcmp even when both are empty, and an empty list that never held
// anything passes a null pointer there; std::equal compares nothing then.
bool sameObjects(const QList<ManagedObject*>& a, const QList<ManagedObject*>& b)
{
    // This form of std::equal takes both ends, so lists of different length are unequal even when
    // one begins with the other. Order counts too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Drops nulls as well as repeats, and the first occurrence keeps its place: {A, null, B, A}
// becomes {A, B}.
QList<ManagedObject*> withoutRepeats(const QList<ManagedObject*>& objects)
{
    QList<ManagedObject*> unique;
    QSet<ManagedObject*> seen;
    for (ManagedObject* object : objects)
        if (object && !seen.contains(object)) {
            seen.insert(object);
            unique.append(object);
        }
    return unique;
}

// Events by which the user acts: what the previous action changed is announced before they arrive.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

Error contextError(long code, const QString& description)
{
    return Error::make(QString::fromLatin1(ObjectStoreErrorDomain), code, description);
}

} // namespace

ManagedObjectContext::ManagedObjectContext(QObject* parent)
    : QObject(parent)
{
    // Qt needs an event filter to live on the thread of the object it watches. A context made
    // before the application object gets no filter and relies on the queued call or on direct
    // calls to processPendingChanges().
    if (QCoreApplication* application = QCoreApplication::instance(); application && application->thread() == thread())
        application->installEventFilter(this);
}

bool ManagedObjectContext::eventFilter(QObject*, QEvent* event)
{
    if (isUserInput(event->type()))
        processPendingChanges();
    // False lets the event go on to its receiver; the filter only uses the moment before delivery.
    return false;
}

ManagedObjectContext::~ManagedObjectContext() = default;

void ManagedObjectContext::setPersistentStoreCoordinator(PersistentStoreCoordinator* coordinator)
{
    coordinator_ = coordinator;
    // Raised directly rather than through noteChange(), so that loaded records count neither as
    // unsaved nor as something to announce.
    ++changeCount_;
    if (coordinator_)
        loadStore();
}

ManagedObject* ManagedObjectContext::makeObject(const EntityDescription& entity, qint64 key)
{
    ManagedObject* object = makeUnlistedObject(entity, key);
    objects_.emplace_back(object);
    return object;
}

ManagedObject* ManagedObjectContext::makeUnlistedObject(const EntityDescription& entity, qint64 key)
{
    ManagedObject* object = ManagedObject::makeForEntity(entity.name);
    // The record keeps a pointer to the description, not a copy, so the description must stay at
    // its address as long as the record is in use.
    object->entity_ = &entity;
    object->context_ = this;
    object->objectID_ = ManagedObjectID(coordinator_->storeIdentifier(), entity.name, key);
    // The setters index these slots without a range check; slot i belongs to the i-th attribute or
    // relationship of the entity.
    object->attributes_.resize(entity.attributes.size());
    object->relationships_.resize(entity.relationships.size());
    byEntity_[entity.name].push_back(object);
    byKey_[entity.name].insert(key, object);
    // The maximum keeps the counter from falling: with a stored last key of 9, loading record 4
    // leaves it at 9, and the next insertion gets 10.
    lastKeys_[entity.name] = std::max(lastKeys_.value(entity.name), key);
    return object;
}

// Makes the records, lists them, then fills in their relations. Slots are written directly instead
// of through the setters, so loading registers no undo and notes no change.
void ManagedObjectContext::loadStore()
{
    const ObjectModel& model = coordinator_->managedObjectModel();
    const StoreContents contents = coordinator_->takeContents();
    // Has to come before the records are made, because makeUnlistedObject() raises these counters
    // and a later assignment would discard that.
    lastKeys_ = contents.lastKeys;
    // The records of one entity are made one after another, so that they lie close together in memory
    // (the library reads thousands of songs at a time); the context still lists them in the store's order.
    std::vector<ManagedObject*> loaded(contents.records.size(), nullptr);
    // For stored records A1, B1, A2 and entities A, B, the records are made as A1, A2, B1, while
    // loaded[i] puts them back in the order A1, B1, A2.
    for (const EntityDescription& entity : model.entities()) {
        for (size_t i = 0; i < contents.records.size(); ++i) {
            const StoredRecord& record = contents.records[i];
            if (record.entityName != entity.name)
                continue;
            ManagedObject* object = makeUnlistedObject(entity, record.key);
            // The target was sized from the entity, so a record must not bring more attributes
            // than its entity describes.
            std::copy(record.attributes.begin(), record.attributes.end(), object->attributes_.begin());
            object->inStore_ = true;
            loaded[i] = object;
        }
    }
    objects_.reserve(objects_.size() + loaded.size());
    for (ManagedObject* object : loaded)
        objects_.emplace_back(object);
    // Relations are set once every record exists; the coordinator has checked that each key names one.
    for (size_t i = 0; i < loaded.size(); ++i) {
        ManagedObject* object = loaded[i];
        const StoredRecord& record = contents.records[i];
        for (int r = 0; r < int(record.relationships.size()); ++r) {
            const RelationshipDescription& relationship = object->entity_->relationships[r];
            const QHash<qint64, ManagedObject*>& targets = byKey_[relationship.destinationEntity];
            ManagedObject::RelationshipSlot& slot = object->relationships_[r];
            for (qint64 key : record.relationships[r]) {
                if (relationship.toMany)
                    slot.many.append(targets.value(key));
                else
                    slot.one = targets.value(key);
            }
        }
    }
}

ManagedObject* ManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName)
{
    const EntityDescription* entity = coordinator_ ? coordinator_->managedObjectModel().entity(entityName) : nullptr;
    // Tested before the + 1 below, so a new key cannot pass LargestStoreKey. Without a coordinator
    // the entity is null and the same test ends the call.
    if (!entity || lastKeys_.value(entityName) >= LargestStoreKey)
        return nullptr;
    ManagedObject* object = makeObject(*entity, lastKeys_.value(entityName) + 1);
    // Undoing an insertion marks the record deleted instead of destroying it, so pointers kept by
    // other undo steps stay valid.
    undoManager_.registerUndo([this, object] { setDeleted(object, true); });
    // Comes before awakeFromInsert(), so that values set there belong to the insertion: the record
    // is already flagged as unannounced and notePropertyChange() leaves them out.
    noteInsertion(object);
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    if (!object || object->context_ != this || object->deleted_)
        return;
    // Targets are gathered before their slot is emptied and deleted last, when this record already
    // carries its mark. A target reached twice, or a chain that leads back here, then stops at the
    // check above, as does the null that an empty to-one slot contributes.
    QList<ManagedObject*> cascaded;
    const QList<RelationshipDescription>& relationships = object->entity_->relationships;
    for (int r = 0; r < relationships.size(); ++r) {
        const ManagedObject::RelationshipSlot& slot = object->relationships_[r];
        if (relationships[r].deleteRule == DeleteRule::Cascade)
            cascaded += relationships[r].toMany ? slot.many : QList<ManagedObject*> {slot.one};
        if (relationships[r].toMany)
            setToMany(object, r, {});
        else
            setToOne(object, r, nullptr);
    }
    setDeleted(object, true);
    for (ManagedObject* other : cascaded)
        deleteObject(other);
}

// Flips the mark and nothing else about the record: it stays in objects_, byEntity_ and byKey_,
// and fetches, lookups and saves skip it by the mark. The undo step calls this with the opposite
// value, which registers its own opposite in turn.
void ManagedObjectContext::setDeleted(ManagedObject* object, bool deleted)
{
    if (object->deleted_ == deleted)
        return;
    object->deleted_ = deleted;
    undoManager_.registerUndo([this, object, deleted] { setDeleted(object, !deleted); });
    noteChange();
    if (deleted)
        pending_.noteDeletion(*object->entity_, object);
    else
        pending_.noteRestoration(*object->entity_);
}

void ManagedObjectContext::setAttribute(ManagedObject* object, int index, const QVariant& value)
{
    QVariant& slot = object->attributes_[index];
    // QVariant can find values of different types equal, such as the integer 1 and the double 1.0,
    // so the types are compared too and a change of type alone is still stored.
    if (slot == value && slot.typeId() == value.typeId())
        return;
    QVariant old = std::exchange(slot, value);
    // Undo comes through here as well, so derived values are dropped for a restored value just as
    // for a new one.
    object->forgetDerivedValues(index);
    undoManager_.registerUndo([this, object, index, old] { setAttribute(object, index, old); });
    notePropertyChange(object, index);
}

// Writes one end of a relation and leaves the other to the caller. Each end registers its own undo
// step, so undo restores the two separately, without going through linkInverse(). Callers pass a
// null `one` for a to-many slot and an empty `many` for a to-one slot.
void ManagedObjectContext::setRelationshipSlot(ManagedObject* object, int index, ManagedObject* one,
    QList<ManagedObject*> many)
{
    ManagedObject::RelationshipSlot& slot = object->relationships_[index];
    if (slot.one == one && sameObjects(slot.many, many))
        return;
    ManagedObject* oldOne = std::exchange(slot.one, one);
    QList<ManagedObject*> oldMany = std::exchange(slot.many, std::move(many));
    undoManager_.registerUndo([this, object, index, oldOne, oldMany] {
        setRelationshipSlot(object, index, oldOne, oldMany);
    });
    // Relationships are numbered after the attributes: with 5 attributes, relationship 2 is
    // property 7.
    notePropertyChange(object, int(object->entity_->attributes.size()) + index);
}

// Takes the object out of the target's end of the relation. A to-one end is cleared only while it
// still points at this object, so a link to another record is left alone.
void ManagedObjectContext::unlinkInverse(ManagedObject* object, const RelationshipDescription& relationship,
    ManagedObject* target)
{
    // Used as an index unchecked here and in linkInverse(), so the model must give each
    // relationship an inverse that exists on the destination entity.
    const int inverse = target->entity_->relationshipIndex(relationship.inverseName);
    const ManagedObject::RelationshipSlot& slot = target->relationships_[inverse];
    if (target->entity_->relationships[inverse].toMany) {
        // Edited as a copy, because setRelationshipSlot() compares the new list with the slot and
        // keeps the old one for undo.
        QList<ManagedObject*> remaining = slot.many;
        remaining.removeOne(object);
        setRelationshipSlot(target, inverse, nullptr, remaining);
    } else if (slot.one == object) {
        setRelationshipSlot(target, inverse, nullptr, {});
    }
}

void ManagedObjectContext::linkInverse(ManagedObject* object, const RelationshipDescription& relationship,
    ManagedObject* target)
{
    const int inverse = target->entity_->relationshipIndex(relationship.inverseName);
    const RelationshipDescription& inverseRelationship = target->entity_->relationships[inverse];
    const ManagedObject::RelationshipSlot& slot = target->relationships_[inverse];
    if (inverseRelationship.toMany) {
        // A new member goes to the end of the list, and one that is already there is not listed
        // twice.
        if (!slot.many.contains(object))
            setRelationshipSlot(target, inverse, nullptr, slot.many + QList<ManagedObject*> {object});
        return;
    }
    // The target leaves the relation it was in before.
    if (ManagedObject* previous = slot.one; previous && previous != object) {
        // The previous partner stands on the same side of the relation as the object, so
        // relationship.toMany describes its slot too. If T belongs to A and is added to B's list,
        // A's list loses T here, and then T is pointed at B.
        const int back = previous->entity_->relationshipIndex(inverseRelationship.inverseName);
        const ManagedObject::RelationshipSlot& previousSlot = previous->relationships_[back];
        if (relationship.toMany) {
            QList<ManagedObject*> remaining = previousSlot.many;
            remaining.removeOne(target);
            setRelationshipSlot(previous, back, nullptr, remaining);
        } else {
            setRelationshipSlot(previous, back, nullptr, {});
        }
    }
    setRelationshipSlot(target, inverse, object, {});
}

// The old target lets go, this end is set, then the new target is linked. In a one-to-one relation
// where O points at T1 and P at T2, setting O to T2 clears T1's end, points O at T2, clears P's
// slot and points T2 back at O.
void ManagedObjectContext::setToOne(ManagedObject* object, int index, ManagedObject* target)
{
    const RelationshipDescription& relationship = object->entity_->relationships[index];
    // A target from another context or of the wrong entity leaves the relation as it was; it does
    // not clear it.
    if (target && (target->context_ != this || target->entityName() != relationship.destinationEntity))
        return;
    ManagedObject* old = object->relationships_[index].one;
    if (old == target)
        return;
    if (old)
        unlinkInverse(object, relationship, old);
    setRelationshipSlot(object, index, target, {});
    if (target)
        linkInverse(object, relationship, target);
}

void ManagedObjectContext::setToMany(ManagedObject* object, int index, QList<ManagedObject*> targets)
{
    const RelationshipDescription& relationship = object->entity_->relationships[index];
    targets = withoutRepeats(targets);
    targets.removeIf([&](ManagedObject* target) {
        return target->context_ != this || target->entityName() != relationship.destinationEntity;
    });
    // A copy, since unlinkInverse() may change this very slot when a record is related to itself.
    const QList<ManagedObject*> old = object->relationships_[index].many;
    if (sameObjects(old, targets))
        return;
    const QSet<ManagedObject*> oldSet(old.begin(), old.end());
    const QSet<ManagedObject*> newSet(targets.begin(), targets.end());
    // Other records are touched only where membership differs. Going from {A, B, C} to {C, B, D}
    // unlinks A and links D; B and C are left alone, and the new order is stored in this slot.
    for (ManagedObject* removed : old)
        if (!newSet.contains(removed))
            unlinkInverse(object, relationship, removed);
    setRelationshipSlot(object, index, nullptr, targets);
    for (ManagedObject* added : targets)
        if (!oldSet.contains(added))
            linkInverse(object, relationship, added);
}

void ManagedObjectContext::noteInsertion(ManagedObject* object)
{
    noteChange();
    object->unannouncedInsertion_ = true;
    pending_.noteInsertion(*object->entity_, object);
}

void ManagedObjectContext::notePropertyChange(const ManagedObject* object, int property)
{
    noteChange();
    // The value of a record not yet announced is left out of the changed keys, but noteChange()
    // has already counted it and marked it unsaved.
    if (!object->unannouncedInsertion_)
        pending_.noteProperty(*object->entity_, property);
}

void ManagedObjectContext::noteChange()
{
    hasChanges_ = true;
    // The first change of a batch fixes the count before it, which works because callers run
    // noteChange() before they add to pending_. Three changes starting from a count of 7 are
    // announced as before 7, after 10.
    if (pending_.isEmpty())
        pending_.changeCountBefore = changeCount_;
    ++changeCount_;
    schedulePendingChanges();
}

void ManagedObjectContext::schedulePendingChanges()
{
    if (announcementScheduled_)
        return;
    announcementScheduled_ = true;
    // With this context as the receiver, Qt drops the queued call if the context is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before processing, so that a listener's own changes can queue the next
            // announcement.
            announcementScheduled_ = false;
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

void ManagedObjectContext::announcePendingChanges()
{
    // Emptied before the signal goes out, so that changes made by a listener start a new batch
    // instead of altering the one being delivered.
    ObjectChanges changes = std::exchange(pending_, ObjectChanges());
    changes.changeCountAfter = changeCount_;
    changes.forEachInsertedObject([](ManagedObject* object) { object->unannouncedInsertion_ = false; });
    emit objectsDidChange(changes);
}

ManagedObjectContext::PendingChangesHold::PendingChangesHold(ManagedObjectContext* context)
    : context_(context)
{
    if (context)
        ++context->holds_;
}

ManagedObjectContext::PendingChangesHold::~PendingChangesHold()
{
    // Holds nest: with two of them, the first to go leaves the count at 1 and returns. The pointer
    // is null when the context was destroyed before the hold.
    if (!context_ || --context_->holds_ > 0)
        return;
    // A call queued during the hold may already have run and announced nothing, so another is
    // scheduled.
    if (context_->hasPendingChanges())
        context_->schedulePendingChanges();
}

QList<ManagedObject*> ManagedObjectContext::executeFetchRequest(const FetchRequest& request, Error* error) const
{
    if (!coordinator_ || !coordinator_->managedObjectModel().entity(request.entityName)) {
        if (error)
            *error = contextError(FetchEntityUnknownError,
                QStringLiteral("There is no entity named “%1” to fetch.").arg(request.entityName));
        return {};
    }
    QList<ManagedObject*> found;
    // A known entity without records has no entry here, and the result is then empty without an
    // error.
    const auto records = byEntity_.constFind(request.entityName);
    if (records == byEntity_.cend())
        return found;
    for (ManagedObject* object : *records)
        if (!object->deleted_ && (!request.predicate || request.predicate->evaluate(*object)))
            found.append(object);
    // The limit goes to the sort, because stopping the loop early would keep the first matches
    // found rather than the first in sort order.
    sortUsingDescriptors(found, request.sortDescriptors, request.fetchLimit);
    return found;
}

void ManagedObjectContext::objectDidBeginEditing(const void* editor, std::function<bool()> commit)
{
    // An editor that registers again replaces its earlier entry and moves to the end.
    objectDidEndEditing(editor);
    editors_.append({editor, std::move(commit)});
}

void ManagedObjectContext::objectDidEndEditing(const void* editor)
{
    editors_.removeIf([editor](const auto& entry) { return entry.first == editor; });
}

bool ManagedObjectContext::commitEditing()
{
    // A copy, because a commit may call objectDidEndEditing() and change editors_ during the loop.
    // The first refusal stops it, with earlier editors already committed.
    const auto editors = editors_;
    for (const auto& [editor, commit] : editors)
        if (commit && !commit())
            return false;
    return true;
}

// Writes relations as the keys of their targets, the form loadStore() reads back: targets with
// keys 3 and 8 become [3, 8], and an empty to-one gives no key. Every field is overwritten, so a
// record can be passed in again.
void ManagedObjectContext::describeForStore(const ManagedObject& object, StoredRecord& record)
{
    record.entityName = object.entity_->name;
    record.key = object.objectID_.key();
    record.attributes.assign(object.attributes_.begin(), object.attributes_.end());
    record.relationships.resize(object.relationships_.size());
    for (size_t r = 0; r < object.relationships_.size(); ++r) {
        const ManagedObject::RelationshipSlot& slot = object.relationships_[r];
        QList<qint64>& keys = record.relationships[r];
        keys.clear();
        for (ManagedObject* target : slot.many)
            keys.append(target->objectID_.key());
        if (slot.one)
            keys.append(slot.one->objectID_.key());
    }
}

bool ManagedObjectContext::save(Error* error)
{
    if (!coordinator_ || !coordinator_->hasStore()) {
        if (error)
            *error = contextError(NoPersistentStoreError, QStringLiteral("This context has no store to save to."));
        return false;
    }
    if (!hasChanges_)
        return true;
    // The live records go to the file one at a time, never as a second copy of the library.
    size_t next = 0;
    // `next` keeps the place between calls, and false means no record is left. With live 1,
    // deleted 2 and live 3, the calls deliver 1, then 3, then false.
    const bool written = coordinator_->writeRecords(lastKeys_, [this, &next](StoredRecord& record) {
        while (next < objects_.size() && objects_[next]->deleted_)
            ++next;
        if (next == objects_.size())
            return false;
        describeForStore(*objects_[next++], record);
        return true;
    }, error);
    // hasChanges_ and the inStore_ marks are still untouched here, so a later save() tries again.
    if (!written)
        return false;
    for (const auto& object : objects_)
        object->inStore_ = !object->deleted_;
    hasChanges_ = false;
    emit didSave();
    return true;
}

ManagedObject* ManagedObjectContext::objectWithID(const ManagedObjectID& id) const
{
    // Keys are counted per entity within one store, so an identifier from another store could
    // otherwise match an unrelated record.
    if (!coordinator_ || id.storeIdentifier() != coordinator_->storeIdentifier())
        return nullptr;
    ManagedObject* object = byKey_.value(id.entityName()).value(id.key());
    return object && !object->deleted_ ? object : nullptr;
}

ManagedObject* ManagedObjectContext::objectWithURI(const QUrl& uri) const
{
    const std::optional<ManagedObjectID> id = ManagedObjectID::fromURI(uri);
    return id ? objectWithID(*id) : nullptr;
}
