#pragma once

// The system timer resolution a program asks for while it runs, like timeBeginPeriod and
// timeEndPeriod. Timers and waits here already run at millisecond resolution, so both calls only
// answer success; they keep the suite's begin and end pairs in place.

#include "platform/system/Export.h"

#include <cstdint>

namespace platform::clock {

constexpr std::uint32_t kTimerNoError = 0; // TIMERR_NOERROR

ORVANTA_EXPORT std::uint32_t beginTimerPeriod(std::uint32_t milliseconds);
ORVANTA_EXPORT std::uint32_t endTimerPeriod(std::uint32_t milliseconds);

} // namespace platform::clock
