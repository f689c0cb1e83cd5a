#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// The editor a parameter gets, and with it the meaning of its acceptable values.
enum ConfigParameterUIType : std::uint32_t {
    // Free text; text items list the maximum length (empty: none) and the allowed characters (empty: any).
    UITypeText = 0,
    // A number between the first (lowest) and the last (highest) acceptable value.
    UITypeRange = 1,
    // One of the acceptable values, in the order shown.
    UITypeList = 2,
    // True or false; the acceptable values are the two names, false first.
    UITypeBool = 3,
};

} // namespace ORVANTA_CMN
