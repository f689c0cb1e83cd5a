#pragma once

#include "kincore/MethodUserInfo.h"
#include "platform/system/Export.h"

#include <cstdint>

namespace KV_COMMON {

// Offered by an instrument that keeps the names users gave its test methods.
class ORVANTA_EXPORT IMethodUserInfoProvider {
public:
    virtual ~IMethodUserInfoProvider() = default;
    virtual MethodUserInfo getMethodUserInfo(std::uint8_t bath, std::uint16_t methodId) const = 0;
};

} // namespace KV_COMMON
