#pragma once
// Filters parsed from a format string, e.g. "(title contains[cd] $searchString)", "path == %@",
// "name=nil OR name=''".
//
// Grammar: comparisons  ==  =  !=  <>  <  <=  =<  >  >=  =>  CONTAINS  BEGINSWITH  ENDSWITH  (keywords in
// any case) with the options [c] (case), [d] (diacritics) or [cd]; AND / &&, OR / ||, NOT / !,
// parentheses. Operands: key names, nil / NULL, quoted strings ('...' or "..." with backslash escapes),
// numbers, $variables and format arguments (%@ and also %d %i %ld %lld %u %f %g %s %K, %% is a literal %).
// Arguments and variables are values, never syntax; %K takes a key name.
//
// Evaluation: a comparison with nil is true for == exactly when the value is missing (null/invalid).
// Numbers (integers, doubles, booleans) compare by value; texts compare as Unicode text, [c] folding
// case and [d] dropping diacritics. Mismatched kinds are unequal and unordered. A variable left
// unsubstituted reads as nil. A text constant is put in comparable form once, when the predicate is made;
// a key's text is asked of the object in that form (derivedValueForKey), which it may keep.
#include "KeyValueCoding.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class Predicate {
public:
    struct Node;

    // The predicate, or nullopt with a message in *error when the format does not parse.
    static std::optional<Predicate> fromFormat(const QString& format, const QVariantList& arguments = {},
        QString* error = nullptr);

    // A copy in which every $name with an entry in `variables` is that value.
    Predicate withSubstitutionVariables(const QVariantMap& variables) const;
    bool evaluate(const KeyValueCoding& object) const;
    // The keys whose values the predicate reads.
    QSet<QString> keys() const;

private:
    explicit Predicate(std::shared_ptr<const Node> root)
        : root_(std::move(root))
    {
    }
    std::shared_ptr<const Node> root_;
};
