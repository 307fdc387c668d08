/*
 * Gathers, by entity, which records came or went and which properties changed, and answers
 * questions about them. The note functions write through entry(), which creates an entity's entry
 * on first use, while the queries treat an entity without one as unchanged. Creating an entry also
 * makes isEmpty() false, so entry() is for writing only.
 */
#include "ObjectChanges.h"

namespace {

// The position of a key among the entity's properties (attributes first), or -1.
int propertyIndex(const EntityDescription& entity, const QString& key)
{
    const int attribute = entity.attributeIndex(key);
    if (attribute >= 0)
        return attribute;
    const int relationship = entity.relationshipIndex(key);
    return relationship >= 0 ? int(entity.attributes.size()) + relationship : -1;
}

} // namespace

// The hash is keyed by the address of the description, while callers have the name, so the entries
// are searched one by one.
const ObjectChanges::Entity* ObjectChanges::find(const QString& entityName) const
{
    // A model has a handful of entities.
    for (auto it = entities_.cbegin(); it != entities_.cend(); ++it)
        if (it.key()->name == entityName)
            return &it.value();
    return nullptr;
}

ObjectChanges::Entity& ObjectChanges::entry(const EntityDescription& entity)
{
    Entity& found = entities_[&entity];
    // A fresh entry gets one cleared bit for each attribute and relationship; later calls keep the
    // bits already set.
    if (found.properties.isEmpty())
        found.properties.resize(entity.attributes.size() + entity.relationships.size());
    return found;
}

bool ObjectChanges::changesMembership(const QString& entityName) const
{
    const Entity* entity = find(entityName);
    return entity && (!entity->deleted.isEmpty() || entity->restores || !entity->inserted.isEmpty());
}

QList<ManagedObject*> ObjectChanges::deletedObjects(const QString& entityName) const
{
    const Entity* entity = find(entityName);
    return entity ? entity->deleted : QList<ManagedObject*>();
}

bool ObjectChanges::restores(const QString& entityName) const
{
    const Entity* entity = find(entityName);
    return entity && entity->restores;
}

QList<ManagedObject*> ObjectChanges::insertedObjects(const QString& entityName) const
{
    const Entity* entity = find(entityName);
    return entity ? entity->inserted : QList<ManagedObject*>();
}

bool ObjectChanges::changesKey(const QString& entityName, const QString& key) const
{
    for (auto it = entities_.cbegin(); it != entities_.cend(); ++it) {
        if (it.key()->name != entityName)
            continue;
        const int property = propertyIndex(*it.key(), key);
        // A key the entity does not have gives -1 and counts as unchanged.
        return property >= 0 && it.value().properties.testBit(property);
    }
    return false;
}

bool ObjectChanges::changesAnyKey(const QString& entityName, const QSet<QString>& keys) const
{
    for (const QString& key : keys)
        if (changesKey(entityName, key))
            return true;
    return false;
}

void ObjectChanges::noteInsertion(const EntityDescription& entity, ManagedObject* object)
{
    entry(entity).inserted.append(object);
}

void ObjectChanges::noteDeletion(const EntityDescription& entity, ManagedObject* object)
{
    // Nothing is taken out on restoration, so a record deleted, brought back and deleted again
    // within one batch is listed twice.
    entry(entity).deleted.append(object);
}

void ObjectChanges::noteRestoration(const EntityDescription& entity)
{
    entry(entity).restores = true;
}

void ObjectChanges::noteProperty(const EntityDescription& entity, int property)
{
    entry(entity).properties.setBit(property);
}
