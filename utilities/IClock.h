#pragma once

#include "platform/system/Export.h"

#include <chrono>
#include <memory>

namespace HVXCMN {

class IClockSleeper;

// A time source for waits: the emulator's simulated hardware and the host side's status intervals.
// Products run on the steady clock; tests hand in a manual clock and run in virtual time. Every
// thread waits through a sleeper of its clock, so that a manual clock can tell when all of them are
// at rest.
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

} // namespace HVXCMN
