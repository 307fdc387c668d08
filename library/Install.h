#pragma once
// A record kind of the model that nothing creates, reads or writes.
#include "platform/objectstore/ManagedObject.h"

#include <optional>

class Install : public ManagedObject {
public:
    static constexpr const char* entityName() { return "Install"; }

    std::optional<long long> stamp() const { return integerValue(QStringLiteral("stamp")); }
    void setStamp(std::optional<long long> value);
};
