#pragma once

#include "utilities/HVXException.h"
#include "utilities/ManualClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace moduletest {

// Moves a manual clock on from deadline to deadline, as fast as the threads that sleep on it let it:
// virtual time runs by itself while the pump runs. Held, it leaves the clock where it stands, so that
// a test acting on a window between its waits takes none of the instrument's time. A clock whose
// threads do not come to rest within kLongestStall of real time ends the pump with the clock's
// exception (failure()); a loaded machine may hold a thread in its file writes for longer than the
// clock's own rest time-out.
class VirtualTimePump {
public:
    static constexpr std::chrono::seconds kLongestStall{240};

    explicit VirtualTimePump(std::shared_ptr<HVXCMN::ManualClock> clock, bool running = true)
        : m_clock(std::move(clock)), m_held(!running), m_thread([this] { run(); }) {}
    VirtualTimePump(const VirtualTimePump&) = delete;
    VirtualTimePump& operator=(const VirtualTimePump&) = delete;
    ~VirtualTimePump() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    std::exception_ptr failure() const {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

    const HVXCMN::ManualClock& clock() const { return *m_clock; }

    // While it lives, the pump takes the clock no further than `until` (nor past an outer bound):
    // a wait within a span of the instrument's time stops the instrument at the span's end.
    class Bound {
    public:
        Bound(VirtualTimePump& pump, HVXCMN::IClock::TimePoint until) : m_pump(pump) {
            std::lock_guard lock(m_pump.m_mutex);
            m_outer = m_pump.m_bound;
            m_pump.m_bound = m_outer ? std::min(*m_outer, until) : until;
        }
        ~Bound() {
            {
                std::lock_guard lock(m_pump.m_mutex);
                m_pump.m_bound = m_outer;
            }
            m_pump.m_changed.notify_all();
        }
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

        // Moves this bound, the innermost, to `until` (still within an outer one).
        void moveTo(HVXCMN::IClock::TimePoint until) {
            {
                std::lock_guard lock(m_pump.m_mutex);
                m_pump.m_bound = m_outer ? std::min(*m_outer, until) : until;
            }
            m_pump.m_changed.notify_all();
        }

    private:
        VirtualTimePump& m_pump;
        std::optional<HVXCMN::IClock::TimePoint> m_outer;
    };

    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }

    // Returns once the clock stands still. A step under way may need the calling thread (a GUI
    // thread that another thread sends a message to): `idle` runs on it until the step is over.
    template <class Idle> void hold(Idle idle) {
        std::unique_lock lock(m_mutex);
        m_held = true;
        while (m_stepping) {
            lock.unlock();
            idle();
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return !m_stepping; });
        }
    }
    void hold() {
        hold([] {});
    }

    // Runs the pump for as long as it lives, and holds it again at its end.
    class Running {
    public:
        Running(VirtualTimePump& pump, std::function<void()> idle) : m_pump(pump), m_idle(std::move(idle)) {
            m_pump.release();
        }
        ~Running() { m_pump.hold(m_idle); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        VirtualTimePump& m_pump;
        const std::function<void()> m_idle;
    };

private:
    void run() {
        std::optional<std::chrono::steady_clock::time_point> stalledSince;
        for (;;) {
            std::optional<HVXCMN::IClock::TimePoint> bound;
            {
                std::unique_lock lock(m_mutex);
                m_stepping = false;
                m_changed.notify_all();
                // Only this thread moves the clock: at the bound it stays there.
                m_changed.wait(lock, [this] { return m_stop || (!m_held && !atBound()); });
                if (m_stop)
                    return;
                m_stepping = true;
                bound = m_bound;
            }
            try {
                auto limit = m_clock->now() + std::chrono::seconds(1);
                if (bound)
                    limit = std::min(limit, *bound);
                if (m_clock->advanceToNextEvent(limit) >= limit)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                stalledSince.reset();
            } catch (const HVXCMN::HVXResourceException&) {
                // The threads did not come to rest within the clock's time-out.
                const auto now = std::chrono::steady_clock::now();
                if (!stalledSince)
                    stalledSince = now;
                if (now - *stalledSince < kLongestStall)
                    continue;
                fail();
                return;
            } catch (...) {
                fail();
                return;
            }
        }
    }

    bool atBound() const { return m_bound && m_clock->now() >= *m_bound; }

    void fail() {
        {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_stepping = false;
        }
        m_changed.notify_all();
    }

    const std::shared_ptr<HVXCMN::ManualClock> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held;
    std::optional<HVXCMN::IClock::TimePoint> m_bound;
    bool m_stepping = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace moduletest
