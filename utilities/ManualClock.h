#pragma once

#include "utilities/IClock.h"

#include <chrono>
#include <memory>

namespace HVXCMN {

// Virtual time for tests: time stands still until the test moves it. Moving it walks through the
// deadlines of the sleepers one at a time and lets the threads woken at each one run until every
// sleeper rests again, so a simulated procedure of minutes runs in milliseconds with the same
// sequence of events as in real time.
//
// A sleeper rests while it sleeps with no wake-up pending and a deadline still ahead, or while its
// thread is away (Away). A thread that never sleeps through its sleeper (blocked elsewhere) keeps
// the clock from resting; waiting for rest gives up after kRestTimeout of real time and raises
// HVXResourceException.
class ORVANTA_EXPORT ManualClock : public IClock {
    struct Core;
    class Sleeper;

public:
    static constexpr std::chrono::seconds kRestTimeout{30};

    explicit ManualClock(TimePoint start = TimePoint{} + std::chrono::hours(24));
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    ~ManualClock() override;

    TimePoint now() const override;
    std::unique_ptr<IClockSleeper> makeSleeper() override;

    // Waits until every sleeper rests, without moving time.
    void settle();
    // Moves time to `when` (never backwards), stopping at every sleeper deadline on the way.
    void advanceTo(TimePoint when);
    void advance(std::chrono::steady_clock::duration by);
    // Moves time to the earliest sleeper deadline, or to `limit` when that comes first, and settles.
    // Returns the new time.
    TimePoint advanceToNextEvent(TimePoint limit);

    // While it lives, the clock does not wait for the sleepers the constructing thread last slept
    // on: a test holds that thread outside the clock (inside a store it controls) and time moves on
    // for the others. Made and destroyed on that thread.
    class ORVANTA_EXPORT Away {
    public:
        explicit Away(ManualClock& clock);
        ~Away();
        Away(const Away&) = delete;
        Away& operator=(const Away&) = delete;

    private:
        std::shared_ptr<Core> m_core;
    };

private:
    std::shared_ptr<Core> m_core;
};

} // namespace HVXCMN
