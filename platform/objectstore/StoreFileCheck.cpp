/*
 * Checks the records of a store against the model and against each other. The constructor works
 * out the destination of each relationship; addLastKey and addRecord then judge single items, with
 * addRecord also collecting keys and references, and finish does the checks that need the complete
 * set. A record may therefore name another that is added later. The first problem found is kept,
 * and it makes finish fail even if the caller passed over an earlier false. Entities are known by
 * their position in the model, which indexes the per-entity lists.
 */
#include "StoreFileCheck.h"

#include "PersistentStoreCoordinator.h"

#include <algorithm>

namespace {

int entityPosition(const ObjectModel& model, const QString& name)
{
    const QList<EntityDescription>& entities = model.entities();
    for (int e = 0; e < entities.size(); ++e)
        if (entities[e].name == name)
            return e;
    return -1;
}

bool validKey(qint64 key)
{
    return key >= 1 && key <= LargestStoreKey;
}

} // namespace

bool StoreFileCheck::Link::operator<(const Link& other) const
{
    // checkMirroredLinks sorts and searches by this order, so it must take in all three fields:
    // two different links must not count as equal.
    return std::tie(relationship, owner, target) < std::tie(other.relationship, other.owner, other.target);
}

StoreFileCheck::StoreFileCheck(const ObjectModel& model)
    : model_(model)
    , keys_(model.entities().size())
    , referenced_(model.entities().size())
{
    const QList<EntityDescription>& entities = model.entities();
    relationships_.resize(entities.size());
    for (int e = 0; e < entities.size(); ++e)
        for (int r = 0; r < entities[e].relationships.size(); ++r) {
            const RelationshipDescription& relationship = entities[e].relationships[r];
            RelationshipFacts facts;
            // Neither this look-up nor the one for the inverse is tested for -1: the model must
            // have matching inverses, as ObjectModel::fromJson ensures.
            facts.destination = entityPosition(model, relationship.destinationEntity);
            const EntityDescription& destination = entities[facts.destination];
            // Pairs of the same kind on both sides, one-to-one or many-to-many, are noted for the
            // check that each side names the other. Both directions pass this test or neither
            // does, so the inverse of a noted relationship is noted too.
            if (destination.relationships[destination.relationshipIndex(relationship.inverseName)].toMany == relationship.toMany) {
                facts.mirrored = int(mirrored_.size());
                mirrored_.emplace_back(e, r);
            }
            relationships_[e].push_back(facts);
        }
}

bool StoreFileCheck::fail(const QString& problem)
{
    if (problem_.isEmpty())
        problem_ = problem;
    return false;
}

bool StoreFileCheck::addLastKey(const QString& entityName, qint64 key)
{
    if (entityPosition(model_, entityName) < 0)
        return fail(QStringLiteral("Unknown entity %1 in the last keys.").arg(entityName));
    if (!validKey(key))
        return fail(QStringLiteral("The last key %1 of %2 leaves no room for new records.").arg(key).arg(entityName));
    return true;
}

bool StoreFileCheck::addRecord(const StoredRecord& record)
{
    const int e = entityPosition(model_, record.entityName);
    if (e < 0)
        return fail(QStringLiteral("Unknown entity %1.").arg(record.entityName));
    const EntityDescription& entity = model_.entities()[e];
    if (!validKey(record.key))
        return fail(QStringLiteral("Bad key %1 of %2.").arg(record.key).arg(entity.name));
    // The loop below indexes the record's relationships by the model's positions, so the sizes
    // must agree first.
    if (record.attributes.size() != size_t(entity.attributes.size())
        || record.relationships.size() != size_t(entity.relationships.size()))
        return fail(QStringLiteral("A record of %1 does not fit its entity.").arg(entity.name));
    keys_[e].push_back(record.key);
    for (int r = 0; r < entity.relationships.size(); ++r) {
        const RelationshipDescription& relationship = entity.relationships[r];
        const QList<qint64>& related = record.relationships[r];
        if (!relationship.toMany && related.size() > 1)
            return fail(QStringLiteral("%1.%2 names more than one record.").arg(entity.name, relationship.name));
        const RelationshipFacts& facts = relationships_[e][r];
        for (qint64 key : related) {
            if (!validKey(key))
                return fail(QStringLiteral("Bad key %1 in %2.%3.").arg(key).arg(entity.name, relationship.name));
            referenced_[facts.destination].push_back(key);
            if (facts.mirrored >= 0)
                links_.push_back({record.key, key, facts.mirrored});
        }
        if (related.size() > 1) {
            // Sorts a copy, because the order of the keys in the record carries meaning: 6 4 6
            // becomes 4 6 6, where the repeated keys are neighbours.
            QList<qint64> sorted = related;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                return fail(QStringLiteral("A relationship of %1 names a record twice.").arg(entity.name));
        }
    }
    return true;
}

bool StoreFileCheck::finish()
{
    // The order matters: checkKeys leaves the key lists sorted, which std::includes in
    // checkReferences requires.
    return problem_.isEmpty() && checkKeys() && checkReferences() && checkMirroredLinks();
}

bool StoreFileCheck::checkKeys()
{
    for (size_t e = 0; e < keys_.size(); ++e) {
        std::vector<qint64>& keys = keys_[e];
        std::sort(keys.begin(), keys.end());
        if (const auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
            return fail(QStringLiteral("Key %1 of %2 is used twice.").arg(*twice).arg(model_.entities()[int(e)].name));
    }
    return true;
}

bool StoreFileCheck::checkReferences()
{
    for (size_t e = 0; e < referenced_.size(); ++e) {
        std::vector<qint64>& referenced = referenced_[e];
        std::sort(referenced.begin(), referenced.end());
        // std::includes counts repeats: key 5 referenced twice but held once would be reported as
        // missing, so repeats are dropped first.
        referenced.erase(std::unique(referenced.begin(), referenced.end()), referenced.end());
        if (!std::includes(keys_[e].begin(), keys_[e].end(), referenced.begin(), referenced.end()))
            return fail(QStringLiteral("A relationship names a missing record of %1.").arg(model_.entities()[int(e)].name));
    }
    return true;
}

bool StoreFileCheck::checkMirroredLinks()
{
    std::sort(links_.begin(), links_.end());
    for (const Link& link : links_) {
        const auto [e, r] = mirrored_[link.relationship];
        const RelationshipDescription& relationship = model_.entities()[e].relationships[r];
        const int d = relationships_[e][r].destination;
        const int inverse = model_.entities()[d].relationshipIndex(relationship.inverseName);
        // The mirror swaps the ends and takes the inverse's number: if record 3 names 7 under
        // relationship 0, whose inverse is number 1, then 7 naming 3 under 1 must be in the list.
        const Link mirror {link.target, link.owner, relationships_[d][inverse].mirrored};
        if (!std::binary_search(links_.begin(), links_.end(), mirror))
            return fail(QStringLiteral("%1 %2 names %3 %4 in %5, which does not name it back.")
                    .arg(model_.entities()[e].name)
                    .arg(link.owner)
                    .arg(relationship.destinationEntity)
                    .arg(link.target)
                    .arg(relationship.name));
    }
    return true;
}
