#pragma once
// What changed among the records of a context between two of its change notifications, by entity:
// the records inserted since (new ones, in the order of their insertion), whether records were deleted
// or brought back by an undo, and which keys (attribute and relationship names) changed on the records
// that were there before (a new record's own values are new with it).
#include "ObjectModel.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class ManagedObject;

class ObjectChanges {
public:
    bool isEmpty() const { return entities_.isEmpty(); }

    // A record of the entity came, went or changed.
    bool touches(const QString& entityName) const { return find(entityName) != nullptr; }
    // A record of the entity came or went.
    bool changesMembership(const QString& entityName) const;
    // A record of the entity was deleted, or a deleted one came back (by an undo).
    bool deletes(const QString& entityName) const { return !deletedObjects(entityName).isEmpty(); }
    bool restores(const QString& entityName) const;
    // The records of the entity deleted (some may have come back since).
    QList<ManagedObject*> deletedObjects(const QString& entityName) const;
    // The new records of the entity, in the order they were inserted (some may be deleted again).
    QList<ManagedObject*> insertedObjects(const QString& entityName) const;
    template<typename Function>
    void forEachInsertedObject(Function function) const
    {
        for (const Entity& entity : entities_)
            for (ManagedObject* object : entity.inserted)
                function(object);
    }
    bool changesKey(const QString& entityName, const QString& key) const;
    bool changesAnyKey(const QString& entityName, const QSet<QString>& keys) const;

    void noteInsertion(const EntityDescription& entity, ManagedObject* object);
    void noteDeletion(const EntityDescription& entity, ManagedObject* object);
    void noteRestoration(const EntityDescription& entity);
    // `property` counts the attributes first, then the relationships.
    void noteProperty(const EntityDescription& entity, int property);

    // The context's change count before the first and after the last of these changes.
    quint64 changeCountBefore = 0;
    quint64 changeCountAfter = 0;

private:
    struct Entity {
        QList<ManagedObject*> inserted;
        QList<ManagedObject*> deleted;
        bool restores = false;
        QBitArray properties;
    };
    const Entity* find(const QString& entityName) const;
    Entity& entry(const EntityDescription& entity);

    QHash<const EntityDescription*, Entity> entities_;
};
