#pragma once
// Anything whose values can be read by key name (what predicates evaluate against).
#include <QString>
#include <QVariant>

class KeyValueCoding {
public:
    virtual ~KeyValueCoding() = default;
    // An invalid or null QVariant means "no value".
    virtual QVariant valueForKey(const QString& key) const = 0;

    // A value made from the value of `key` by `derive`, a function that always gives the same result for
    // the same value, that the object keeps until the key's value changes: reading it copies nothing.
    // None when the object keeps no such values; the caller then derives it from valueForKey().
    using Derivation = QVariant (*)(const QVariant& value);
    virtual const QVariant* keptDerivedValueForKey(const QString& /*key*/, Derivation /*derive*/) const { return nullptr; }
};
