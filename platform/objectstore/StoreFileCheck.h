#pragma once
// What every store file holds, checked record by record while a file is read and while one is
// written, so that the writer never writes a file that the reader refuses:
// - keys from 1 to LargestStoreKey, each used once within its entity; last keys in the same range;
// - every record of a known entity with a value slot per attribute and a list per relationship;
// - relationship lists without repeats, to-one relationships with at most one key, and every related
//   key naming a record of the file;
// - both sides of a one-to-one or many-to-many relationship agreeing. The two sides of a one-to-many
//   relationship are made to agree by the reader (StoreFileReader), from the to-many side.
#include "ObjectModel.h"

#include <QString>

#include <vector>

struct StoredRecord;

// Keys count up from 1 and stop here: beyond the reach of any library (a billion new records a second
// for a century), and far enough below the largest 64-bit number that counting on from any key that
// the reader accepts can never overflow.
inline constexpr qint64 LargestStoreKey = qint64(1) << 62;

// The largest store file that is read, and so the largest that is written: several times a very large
// library (100,000 songs with three messages each take about 80 MB), and small enough that reading it
// never runs out of memory.
inline constexpr qint64 LargestStoreFileSize = qint64(256) << 20;

class StoreFileCheck {
public:
    explicit StoreFileCheck(const ObjectModel& model);

    // Each is false, with problem() telling why, when the file may not hold it.
    bool addLastKey(const QString& entityName, qint64 key);
    bool addRecord(const StoredRecord& record);
    // The checks that need every record.
    bool finish();

    QString problem() const { return problem_; }

private:
    struct Link {
        qint64 owner;
        qint64 target;
        int relationship; // position in mirrored_
        bool operator<(const Link& other) const;
        bool operator==(const Link& other) const = default;
    };
    // Where each relationship leads, and its position in mirrored_ when both its sides must agree.
    struct RelationshipFacts {
        int destination = -1;
        int mirrored = -1;
    };
    bool fail(const QString& problem);
    bool checkKeys();
    bool checkReferences();
    bool checkMirroredLinks();

    const ObjectModel& model_;
    std::vector<std::vector<qint64>> keys_;       // by entity position
    std::vector<std::vector<qint64>> referenced_; // by position of the entity referred to
    std::vector<std::vector<RelationshipFacts>> relationships_; // by entity and relationship position
    // Relationships whose sides must agree as they stand, as (entity, relationship) positions; their
    // links are kept for finish().
    std::vector<std::pair<int, int>> mirrored_;
    std::vector<Link> links_;
    QString problem_;
};
