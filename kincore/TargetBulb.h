#pragma once

#include <cstdint>

namespace KV_COMMON {

// The bulb a determination times. Plain enum: the value is stored in parameter items and sent to the
// instrument.
enum TargetBulb : std::uint16_t {
    NoBulb = 0,
    Bulb1 = 1,
    Bulb2 = 2,
    Bulb3 = 3,
    AutoBulb = 4,
    LastBulb = 5,
};

} // namespace KV_COMMON
