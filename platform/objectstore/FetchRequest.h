#pragma once
// What to fetch: every live record of one entity, narrowed by the predicate, ordered by the sort
// descriptors (otherwise in the order of insertion), at most fetchLimit records (0: no limit).
#include "SortDescriptor.h"
#include "platform/foundation/Predicate.h"

#include <QList>
#include <QString>

#include <optional>

struct FetchRequest {
    QString entityName;
    std::optional<Predicate> predicate {};
    QList<SortDescriptor> sortDescriptors {};
    int fetchLimit = 0;
};
