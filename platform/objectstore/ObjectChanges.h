#pragma once
// What changed among the records of a context between two of its change notifications, by entity:
// whether records came or went (inserted, deleted, or brought back by an undo), and which keys
// (attribute and relationship names) changed on records of the entity.
#include "ObjectModel.h"

#include <QBitArray>
#include <QHash>
#include <QSet>
#include <QString>

class ObjectChanges {
public:
    bool isEmpty() const { return entities_.isEmpty(); }

    // A record of the entity came, went or changed.
    bool touches(const QString& entityName) const { return find(entityName) != nullptr; }
    // A record of the entity came or went.
    bool changesMembership(const QString& entityName) const;
    bool changesKey(const QString& entityName, const QString& key) const;
    bool changesAnyKey(const QString& entityName, const QSet<QString>& keys) const;

    void noteMembership(const EntityDescription& entity);
    // `property` counts the attributes first, then the relationships.
    void noteProperty(const EntityDescription& entity, int property);

    // The context's change count before the first and after the last of these changes.
    quint64 changeCountBefore = 0;
    quint64 changeCountAfter = 0;

private:
    struct Entity {
        bool membership = false;
        QBitArray properties;
    };
    const Entity* find(const QString& entityName) const;
    Entity& entry(const EntityDescription& entity);

    QHash<const EntityDescription*, Entity> entities_;
};
