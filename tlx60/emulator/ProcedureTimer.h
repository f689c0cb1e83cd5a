#pragma once

#include "tlx60/emulator/IClock.h"

#include <cstdint>

namespace E_TLX60 {
class IStateController;
}

namespace E_TLX62 {

// A duration and a start instant, in microseconds of the emulator's clock. Setting the duration
// restarts the timer only when the duration changes, as the firmware does.
//
// With a stepper, a timer found not expired asks the stepper to be stepped again at its deadline,
// so that the emulator's loop sleeps until then.
class ORVANTA_EXPORT ProcedureTimer {
public:
    explicit ProcedureTimer(const IClock& clock, E_TLX60::IStateController* stepper = nullptr);

    void restart();
    // Microseconds since the start.
    std::int64_t elapsed() const;
    void setDurationMs(std::int64_t milliseconds);
    void setDuration(std::int64_t microseconds);
    std::int64_t duration() const { return m_duration; }
    // elapsed() >= duration().
    bool expired() const;

    IClock::TimePoint startTime() const { return m_start; }
    IClock::TimePoint deadline() const;
    // Moves the start later by whole periods, as if the timer had been restarted at each expiry.
    void skipPeriods(std::int64_t periods);

    bool operator==(const ProcedureTimer& other) const {
        return m_duration == other.m_duration && m_start == other.m_start;
    }

private:
    const IClock* m_clock;
    E_TLX60::IStateController* m_stepper;
    std::int64_t m_duration = 0;
    IClock::TimePoint m_start;
};

} // namespace E_TLX62
