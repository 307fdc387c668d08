#pragma once
// One sort key. Numbers compare as numbers, texts character by character (case-sensitive, not by
// locale), dates by time; no value sorts before every value.
#include "platform/foundation/KeyValueCoding.h"

#include <QList>
#include <QString>
#include <QVariant>

class ManagedObject;

struct SortDescriptor {
    QString key;
    bool ascending = true;

    // <0, 0 or >0 as a comes before, with or after b under this key and direction.
    int compareObjects(const KeyValueCoding& a, const KeyValueCoding& b) const;
    // Ascending comparison of two values.
    static int compareValues(const QVariant& a, const QVariant& b);
};

// Stable sort of `objects` by the descriptors, the first one deciding first; with a `limit`, only that
// many first objects are kept.
void sortUsingDescriptors(QList<ManagedObject*>& objects, const QList<SortDescriptor>& descriptors, qsizetype limit = 0);
