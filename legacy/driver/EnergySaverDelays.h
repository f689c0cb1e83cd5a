#pragma once

// When the instrument should sleep and wake, from the weekday schedules: the delays the energy-saver
// command (CES) carries, in eighths of a second.

#include "legacy/record/EnergySaverSchedule.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <array>
#include <cstdint>

namespace LX_41 {

// Warm-up minutes of a bath to a target T: a T^2 + b T + c, rounded; each build has its bath's.
struct WarmUpCurve {
    double a, b, c;
};
constexpr WarmUpCurve kTlx41WarmUp{0.00205017, 0.191498, -4.04348};

struct EnergySaverDelays {
    std::int64_t sleepDelay = 0;
    std::int64_t wakeDelay = 0;
};

// schedules: copies, Sunday first. now: local time; today: its weekday (0 Sunday) or the weekday a
// stay-awake command remembered. targetCelsius: the bath target of the last status; the warm-up
// time it needs is taken off the wake delay. lastWakeDelay: kept by the caller between calls.
ORVANTA_EXPORT EnergySaverDelays ComputeEnergySaverDelays(const std::array<EnergySaverSchedule, 7>& schedules,
                                                          const boost::posix_time::ptime& now, int today,
                                                          double targetCelsius, std::int64_t& lastWakeDelay,
                                                          const WarmUpCurve& warmUp = kTlx41WarmUp);

} // namespace LX_41
