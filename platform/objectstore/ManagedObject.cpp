/*
 * Gives access to a record's values by key: the entity description turns the key into an index,
 * and the index picks the slot in attributes_ or relationships_. Reads come straight from the
 * slots, while writes are handed to the context and silently dropped when the entity, the context
 * or a fitting key is absent. Edits of a to-many list change a copy and pass the whole list back
 * through setObjectsForKey. A registry shared by all records decides which class is made for an
 * entity.
 */
#include "ManagedObject.h"

#include "ManagedObjectContext.h"

#include <QHash>

namespace {

QHash<QString, ManagedObject::Factory>& factories()
{
    // Built at the first call, so registerClass() also works from static initialisers in other
    // source files, whatever order they run in.
    static QHash<QString, ManagedObject::Factory> registry;
    return registry;
}

} // namespace

void ManagedObject::registerClass(const QString& entityName, Factory factory)
{
    // Registering the same entity name again replaces the earlier factory.
    factories().insert(entityName, std::move(factory));
}

ManagedObject* ManagedObject::makeForEntity(const QString& entityName)
{
    const auto found = factories().constFind(entityName);
    if (found == factories().constEnd())
        return new ManagedObject;
    return (*found)();
}

QString ManagedObject::entityName() const
{
    return entity_ ? entity_->name : QString();
}

QVariant ManagedObject::valueForKey(const QString& key) const
{
    if (!entity_)
        return {};
    // Attributes are looked up first, so one would hide a relationship of the same name.
    const int attribute = entity_->attributeIndex(key);
    if (attribute >= 0)
        return attributes_[attribute];
    const int relationship = entity_->relationshipIndex(key);
    if (relationship < 0)
        return {};
    const RelationshipSlot& slot = relationships_[relationship];
    if (entity_->relationships[relationship].toMany)
        return QVariant::fromValue(slot.many);
    // An empty to-one gives an invalid QVariant, not a valid one holding a null pointer, so
    // callers can test isValid().
    return slot.one ? QVariant::fromValue(slot.one) : QVariant();
}

void ManagedObject::setValueForKey(const QVariant& value, const QString& key)
{
    if (!entity_ || !context_)
        return;
    const int attribute = entity_->attributeIndex(key);
    if (attribute >= 0) {
        context_->setAttribute(this, attribute, ObjectModel::coerce(value, entity_->attributes[attribute].type));
        return;
    }
    const int relationship = entity_->relationshipIndex(key);
    if (relationship < 0)
        return;
    // An invalid QVariant converts to an empty list or a null pointer, so passing one asks the
    // context to clear the relationship.
    if (entity_->relationships[relationship].toMany)
        context_->setToMany(this, relationship, value.value<QList<ManagedObject*>>());
    else
        context_->setToOne(this, relationship, value.value<ManagedObject*>());
}

// Returns a pointer into derivedValues_, or null when the key is no attribute. The pointer holds
// only until another value is added or forgotten, as either may move the entries.
const QVariant* ManagedObject::keptDerivedValueForKey(const QString& key, Derivation derive) const
{
    // A search asks every record with the same key text, so its data is compared before any look-up.
    for (const DerivedValue& derived : derivedValues_)
        if (derived.derive == derive && derived.key.constData() == key.constData())
            return &derived.value;
    const int attribute = entity_ ? entity_->attributeIndex(key) : -1;
    if (attribute < 0)
        return nullptr;
    for (DerivedValue& derived : derivedValues_)
        if (derived.derive == derive && derived.attribute == attribute) {
            // Takes over the caller's string so that the next call with the same shared text
            // matches by address in the first loop.
            derived.key = key;
            return &derived.value;
        }
    derivedValues_.push_back({key, attribute, derive, derive(attributes_[attribute])});
    return &derivedValues_.back().value;
}

void ManagedObject::forgetDerivedValues(int attribute)
{
    // Must run whenever the attribute changes, or keptDerivedValueForKey() would go on returning
    // the result for the old value. Entries from every derivation of that attribute go.
    std::erase_if(derivedValues_, [attribute](const DerivedValue& derived) { return derived.attribute == attribute; });
}

ManagedObject* ManagedObject::objectForKey(const QString& relationship) const
{
    const int index = entity_ ? entity_->relationshipIndex(relationship) : -1;
    return index >= 0 ? relationships_[index].one : nullptr;
}

void ManagedObject::setObjectForKey(ManagedObject* object, const QString& relationship)
{
    const int index = entity_ ? entity_->relationshipIndex(relationship) : -1;
    // A to-many relationship is refused here, so the write cannot land in the wrong half of the
    // slot.
    if (index >= 0 && context_ && !entity_->relationships[index].toMany)
        context_->setToOne(this, index, object);
}

QList<ManagedObject*> ManagedObject::objectsForKey(const QString& relationship) const
{
    const int index = entity_ ? entity_->relationshipIndex(relationship) : -1;
    return index >= 0 ? relationships_[index].many : QList<ManagedObject*>();
}

void ManagedObject::setObjectsForKey(const QList<ManagedObject*>& objects, const QString& relationship)
{
    const int index = entity_ ? entity_->relationshipIndex(relationship) : -1;
    if (index >= 0 && context_ && entity_->relationships[index].toMany)
        context_->setToMany(this, index, objects);
}

void ManagedObject::insertObjectForKey(ManagedObject* object, qsizetype index, const QString& relationship)
{
    if (!object)
        return;
    QList<ManagedObject*> objects = objectsForKey(relationship);
    const qsizetype present = objects.indexOf(object);
    // The index counts places in the list before the object is taken out. Moving A to 2 in [A, B,
    // C] leaves [B, C] and lowers the index to 1, giving [B, A, C]: A still lands in front of C.
    if (present >= 0) {
        objects.removeAt(present);
        if (present < index)
            --index;
    }
    // Clamped only after the removal, against the shortened list: with two objects left, -1
    // becomes 0 and 10 becomes 2.
    objects.insert(std::clamp<qsizetype>(index, 0, objects.size()), object);
    setObjectsForKey(objects, relationship);
}

void ManagedObject::addObjectForKey(ManagedObject* object, const QString& relationship)
{
    // An object already present keeps its place; going on to insertObjectForKey() would move it to
    // the end.
    if (!object || objectsForKey(relationship).contains(object))
        return;
    insertObjectForKey(object, objectsForKey(relationship).size(), relationship);
}

void ManagedObject::removeObjectForKey(ManagedObject* object, const QString& relationship)
{
    QList<ManagedObject*> objects = objectsForKey(relationship);
    // Nothing is sent to the context when the object was not in the list.
    if (objects.removeOne(object))
        setObjectsForKey(objects, relationship);
}

std::optional<long long> ManagedObject::integerValue(const QString& key) const
{
    const QVariant value = valueForKey(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Text that is not a number reads as 0, so nullopt stands for a missing value and not for a
    // failed conversion.
    return value.toLongLong();
}

std::optional<QString> ManagedObject::stringValue(const QString& key) const
{
    const QVariant value = valueForKey(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}
