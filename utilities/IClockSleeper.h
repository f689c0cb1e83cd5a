#pragma once

#include "utilities/IClock.h"

namespace HVXCMN {

// How one thread waits for its next scheduled change. The owning thread alone sleeps; any
// thread may wake or stop it.
class ORVANTA_EXPORT IClockSleeper {
public:
    virtual ~IClockSleeper() = default;

    // Returns when the deadline has come, when wake() was called since the previous return (also
    // before this call), or at once after stop(). False once stopped: the thread then ends.
    virtual bool sleepUntil(IClock::TimePoint deadline) = 0;
    virtual void wake() = 0;
    // Final: every later sleepUntil returns false at once.
    virtual void stop() = 0;
};

} // namespace HVXCMN
