#pragma once
// Anything whose values can be read by key name (what predicates evaluate against).
#include <QString>
#include <QVariant>

class KeyValueCoding {
public:
    virtual ~KeyValueCoding() = default;
    // An invalid or null QVariant means "no value".
    virtual QVariant valueForKey(const QString& key) const = 0;
};
