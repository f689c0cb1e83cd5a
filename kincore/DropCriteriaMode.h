#pragma once

#include <cstdint>

namespace KV_COMMON {

// How determinations may be combined into a matched set. Plain enum: the value is stored in
// parameter items, method records and the instrument's method tables.
enum DropCriteriaMode : std::uint16_t {
    // Always run the maximum number of determinations, then take the last required ones.
    DCModeAlwaysMaximum = 0,
    // Only the last required determinations, run one after the other, may form the set.
    DCModeSuccessiveOnly = 1,
    // Any combination of the determinations run so far may form the set.
    DCModeAnyDeterminations = 2,
};

} // namespace KV_COMMON
