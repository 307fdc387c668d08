/*
 * Orders values, and lists of objects by several keys. compareValues sets the ordering;
 * compareObjects applies it to one key of two objects and turns it round for a descending key.
 * sortUsingDescriptors reads the keys into SortKey values, sorts positions instead of objects and
 * then rebuilds the list. SortKey::compare repeats the rules of compareValues in a faster form, so
 * a change to one needs the same change in the other.
 */
#include "SortDescriptor.h"

#include "ManagedObject.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>
#include <vector>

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

// Meaningful for numbers alone: a text would also give true, so callers test isNumber first.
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
    // false sorts before true, so a missing value gives -1 against a present one, and two missing
    // ones give 0.
    if (aNone || bNone)
        return threeWay(!aNone, !bNone);
    if (isNumber(a) && isNumber(b)) {
        // Whole numbers are not compared as doubles, which hold integers exactly only up to 2^53:
        // 9007199254740993 and 9007199254740992 would come out equal.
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

namespace {

// A sort value read once and classified once, so that comparing two of them needs no look-up of their
// types: compares exactly as SortDescriptor::compareValues.
struct SortKey {
    // The members are initialised in the order of their declaration, and later ones use earlier
    // ones, so the fields below must stay in this order.
    explicit SortKey(QVariant v)
        : value(std::move(v))
        , none(!value.isValid() || value.isNull())
        , number(!none && isNumber(value))
        , whole(number && isWhole(value))
        , integer(whole ? value.toLongLong() : 0)
        , real(number && !whole ? value.toDouble() : 0)
    {
    }
    int compare(const SortKey& other) const
    {
        // whole implies a present number, so this test may come before the one for missing values.
        if (whole && other.whole)
            return threeWay(integer, other.integer);
        if (none || other.none)
            return threeWay(!none, !other.none);
        if (number && other.number)
            return threeWay(whole ? double(integer) : real, other.whole ? double(other.integer) : other.real);
        return SortDescriptor::compareValues(value, other.value);
    }

    QVariant value;
    bool none;
    bool number;
    bool whole;
    qlonglong integer;
    double real;
};

} // namespace

void sortUsingDescriptors(QList<ManagedObject*>& objects, const QList<SortDescriptor>& descriptors, qsizetype limit)
{
    // A limit of 0, or one not below the list's size, keeps the whole list.
    const bool limited = limit > 0 && limit < objects.size();
    if (descriptors.isEmpty()) {
        if (limited)
            objects.resize(limit);
        return;
    }
    // Each value is read once, not once per comparison.
    const qsizetype count = objects.size();
    const qsizetype width = descriptors.size();
    // One flat table with a row per object: with two descriptors, the second key of the object at
    // position 3 lies at 3 * 2 + 1 = 7.
    std::vector<SortKey> keys;
    keys.reserve(size_t(count * width));
    for (ManagedObject* object : std::as_const(objects))
        for (const SortDescriptor& descriptor : descriptors)
            keys.emplace_back(object->valueForKey(descriptor.key));
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Equal keys keep the objects' order: the position decides last.
    const auto before = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = 0; i < width; ++i) {
            const int result = keys[size_t(a * width + i)].compare(keys[size_t(b * width + i)]);
            if (result != 0)
                return descriptors[i].ascending ? result < 0 : result > 0;
        }
        return a < b;
    };
    // A few first ones (the highest number, say) need no order among the rest.
    if (limited)
        std::partial_sort(order.begin(), order.begin() + limit, order.end(), before);
    else
        std::sort(order.begin(), order.end(), before);
    // Keeps the old order to read from, since writing in place would overwrite pointers still
    // needed.
    const QList<ManagedObject*> unsorted = objects;
    objects.resize(limited ? limit : count);
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] = unsorted[order[size_t(i)]];
}
