#pragma once

#include "platform/system/Export.h"

#include <chrono>
#include <memory>

namespace E_TLX62 {

class IClockSleeper;

// The emulator's time source. The instrument runs on the steady clock; tests hand it a ManualClock
// and run the simulated hardware in virtual time. Every emulator thread waits through a sleeper of
// its clock, so that a manual clock can tell when all of them are at rest.
class ORVANTA_EXPORT IClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A deadline that never comes: the sleeper waits for a wake-up only.
    static constexpr TimePoint kNever = TimePoint::max();

    virtual ~IClock() = default;

    virtual TimePoint now() const = 0;
    // A sleeper for one thread. It may outlive the clock.
    virtual std::unique_ptr<IClockSleeper> makeSleeper() = 0;
};

} // namespace E_TLX62
