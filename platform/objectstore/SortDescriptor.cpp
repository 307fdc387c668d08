#include "SortDescriptor.h"

#include "ManagedObject.h"

#include <QDateTime>

#include <algorithm>

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isWhole(const QVariant& value)
{
    return value.typeId() != QMetaType::Float && value.typeId() != QMetaType::Double;
}

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int SortDescriptor::compareValues(const QVariant& a, const QVariant& b)
{
    const bool aNone = !a.isValid() || a.isNull();
    const bool bNone = !b.isValid() || b.isNull();
    if (aNone || bNone)
        return threeWay(!aNone, !bNone);
    if (isNumber(a) && isNumber(b)) {
        if (isWhole(a) && isWhole(b))
            return threeWay(a.toLongLong(), b.toLongLong());
        return threeWay(a.toDouble(), b.toDouble());
    }
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const int order = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return threeWay(order, 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return threeWay(a.toDateTime(), b.toDateTime());
    return threeWay(a.typeId(), b.typeId());
}

int SortDescriptor::compareObjects(const KeyValueCoding& a, const KeyValueCoding& b) const
{
    const int order = compareValues(a.valueForKey(key), b.valueForKey(key));
    return ascending ? order : -order;
}

void sortUsingDescriptors(QList<ManagedObject*>& objects, const QList<SortDescriptor>& descriptors)
{
    if (descriptors.isEmpty())
        return;
    // Each value is read once, not once per comparison.
    struct Entry {
        std::vector<QVariant> keys;
        ManagedObject* object;
    };
    std::vector<Entry> entries;
    entries.reserve(objects.size());
    for (ManagedObject* object : objects) {
        Entry entry {{}, object};
        for (const SortDescriptor& descriptor : descriptors)
            entry.keys.push_back(object->valueForKey(descriptor.key));
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        for (qsizetype i = 0; i < descriptors.size(); ++i) {
            const int order = SortDescriptor::compareValues(a.keys[i], b.keys[i]);
            if (order != 0)
                return descriptors[i].ascending ? order < 0 : order > 0;
        }
        return false;
    });
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = entries[i].object;
}
