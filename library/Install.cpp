/*
 * Writes the optional stamp, passing an invalid QVariant for none.
 */
#include "Install.h"

void Install::setStamp(std::optional<long long> value)
{
    setValueForKey(value ? QVariant(qlonglong(*value)) : QVariant(), QStringLiteral("stamp"));
}
