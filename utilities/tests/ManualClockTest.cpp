#include "utilities/ManualClock.h"
#include "utilities/IClockSleeper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace HVXCMN;
using namespace std::chrono_literals;

// A thread held outside the clock lets time move on for the others; once back, the clock waits for
// it again as for any thread of its own.
TEST(ManualClockTest, AThreadAwayFromTheClockLetsTimeMoveOnUntilItIsBack) {
    ManualClock clock;
    const auto start = clock.now();
    std::unique_ptr<IClockSleeper> sleeper = clock.makeSleeper();
    std::mutex mutex;
    std::condition_variable changed;
    bool back = false, returned = false;
    IClock::TimePoint wokenAt{};
    std::thread worker([&] {
        sleeper->sleepUntil(start + 1s); // the sleeper is this thread's from here on
        {
            std::unique_lock lock(mutex);
            ManualClock::Away away(clock);
            changed.wait(lock, [&] { return back; });
        }
        {
            std::lock_guard lock(mutex);
            returned = true;
            changed.notify_all();
        }
        sleeper->sleepUntil(clock.now() + 5s);
        wokenAt = clock.now();
        sleeper->stop(); // this thread's end
    });
    // The worker wakes at 1 s and goes away: without that the clock would wait for it.
    clock.advance(11s);
    EXPECT_EQ(clock.now(), start + 11s);
    {
        std::unique_lock lock(mutex);
        back = true;
        changed.notify_all();
        changed.wait(lock, [&] { return returned; });
    }
    // Back, it sleeps 5 s from 11 s; the clock waits for that sleep before it moves on.
    clock.advance(10s);
    worker.join();
    EXPECT_EQ(wokenAt, start + 16s);
}

} // namespace
