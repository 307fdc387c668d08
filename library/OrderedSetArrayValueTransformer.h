#pragma once
// Shows an ordered record list to a list controller as a plain array, and turns an edited array back
// into an ordered list (each element once, at its first place). Values are QVariants holding
// QList<ManagedObject*>; no value gives no value.
#include <QMetaType>
#include <QVariant>

class OrderedSetArrayValueTransformer {
public:
    // The type of transformed values: an array of records.
    static QMetaType transformedValueClass();
    static bool allowsReverseTransformation() { return true; }

    QVariant transformedValue(const QVariant& orderedList) const;
    QVariant reverseTransformedValue(const QVariant& array) const;
};
