/*
 * Converts between the two forms of a record list, which share one C++ type, so only the way back
 * has work to do: it drops repeated records.
 */
#include "OrderedSetArrayValueTransformer.h"

#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QSet>

QMetaType OrderedSetArrayValueTransformer::transformedValueClass()
{
    return QMetaType::fromType<QList<ManagedObject*>>();
}

QVariant OrderedSetArrayValueTransformer::transformedValue(const QVariant& orderedList) const
{
    if (!orderedList.isValid() || orderedList.isNull())
        return {};
    // An empty list comes out as an empty list, not as no value.
    return QVariant::fromValue(orderedList.value<QList<ManagedObject*>>());
}

QVariant OrderedSetArrayValueTransformer::reverseTransformedValue(const QVariant& array) const
{
    if (!array.isValid() || array.isNull())
        return {};
    QList<ManagedObject*> ordered;
    QSet<ManagedObject*> seen;
    // Records are compared by pointer, so two records with equal contents both stay. For A, B, A
    // the result is A, B: the set answers membership and the list keeps the order.
    for (ManagedObject* object : array.value<QList<ManagedObject*>>())
        if (!seen.contains(object)) {
            seen.insert(object);
            ordered.append(object);
        }
    return QVariant::fromValue(ordered);
}
