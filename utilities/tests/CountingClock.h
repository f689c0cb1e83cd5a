#pragma once

#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ManualClock.h"

#include <atomic>
#include <memory>

namespace HVXCMN {

// A manual clock's time, with sleepers that count how often their threads went to sleep: what a
// thread costs at rest is its wake-ups.
class CountingClock : public IClock {
public:
    explicit CountingClock(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>())
        : manual(std::move(clock)) {}

    TimePoint now() const override { return manual->now(); }
    std::unique_ptr<IClockSleeper> makeSleeper() override {
        class Sleeper : public IClockSleeper {
        public:
            Sleeper(std::unique_ptr<IClockSleeper> inner, std::atomic<int>& sleeps)
                : m_inner(std::move(inner)), m_sleeps(sleeps) {}
            bool sleepUntil(TimePoint deadline) override {
                ++m_sleeps;
                return m_inner->sleepUntil(deadline);
            }
            void wake() override { m_inner->wake(); }
            void stop() override { m_inner->stop(); }

        private:
            const std::unique_ptr<IClockSleeper> m_inner;
            std::atomic<int>& m_sleeps;
        };
        return std::make_unique<Sleeper>(manual->makeSleeper(), sleeps);
    }

    const std::shared_ptr<ManualClock> manual;
    std::atomic<int> sleeps{0};
};

} // namespace HVXCMN
