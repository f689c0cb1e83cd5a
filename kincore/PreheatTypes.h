#pragma once

#include <cstdint>

namespace KV_COMMON {

// How a sample is preheated before its test. Plain enum: the value is stored in parameter items and
// sent to the instrument.
enum PreheatTypes : std::uint16_t {
    NoPreheat = 0,
    PreheatMinimumTimeOnly = 1,
    SerializePreheat = 2,
    PreheatForMaximumTime = 3,
};

} // namespace KV_COMMON
