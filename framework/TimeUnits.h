#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// Each unit is 60 times the one before it.
enum TimeUnits : std::uint32_t {
    TimeSeconds = 0,
    TimeMinutes = 1,
    TimeHours = 2,
};

} // namespace ORVANTA_CMN
