/*
 * Supplies real time and sleepers that each wait on a condition variable of their own. wake and
 * stop set a flag under the sleeper's mutex before notifying, so a call made before the thread
 * sleeps is not lost.
 */
#include "utilities/SteadyClock.h"

#include "utilities/IClockSleeper.h"

#include <condition_variable>
#include <mutex>

namespace HVXCMN {

namespace {

class SteadySleeper : public IClockSleeper {
public:
    bool sleepUntil(IClock::TimePoint deadline) override {
        std::unique_lock lock(m_mutex);
        const auto due = [&] { return m_stopped || m_woken; };
        // kNever is the largest time point, and arithmetic on it inside a timed wait can overflow;
        // this branch waits for the flags alone.
        if (deadline == IClock::kNever)
            m_condition.wait(lock, due);
        else
            m_condition.wait_until(lock, deadline, due);
        // Several wake-ups before this point count as one; m_stopped is never cleared.
        m_woken = false;
        return !m_stopped;
    }

    void wake() override {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_condition.notify_one();
    }

    void stop() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_condition.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken = false;
    bool m_stopped = false;
};

} // namespace

std::shared_ptr<IClock> SteadyClock::instance() {
    static const std::shared_ptr<IClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

IClock::TimePoint SteadyClock::now() const {
    return std::chrono::steady_clock::now();
}

std::unique_ptr<IClockSleeper> SteadyClock::makeSleeper() {
    return std::make_unique<SteadySleeper>();
}

} // namespace HVXCMN
