/*
 * Accepts whatever period is asked for and reports success, changing no state.
 */
#include "platform/system/TimerResolution.h"

namespace platform::clock {

std::uint32_t beginTimerPeriod(std::uint32_t) {
    return kTimerNoError;
}

std::uint32_t endTimerPeriod(std::uint32_t) {
    return kTimerNoError;
}

} // namespace platform::clock
