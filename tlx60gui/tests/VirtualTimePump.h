#pragma once

#include "utilities/ManualClock.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace moduletest {

// Moves a manual clock on from deadline to deadline for as long as it lives, as fast as the threads
// that sleep on it let it: virtual time runs by itself. A clock whose threads do not come to rest
// ends the pump with the clock's exception (failure()).
class VirtualTimePump {
public:
    explicit VirtualTimePump(std::shared_ptr<HVXCMN::ManualClock> clock)
        : m_clock(std::move(clock)), m_thread([this] { run(); }) {}
    VirtualTimePump(const VirtualTimePump&) = delete;
    VirtualTimePump& operator=(const VirtualTimePump&) = delete;
    ~VirtualTimePump() {
        m_stop = true;
        m_thread.join();
    }
    std::exception_ptr failure() const { return m_failure; }

private:
    void run() {
        try {
            while (!m_stop) {
                const auto limit = m_clock->now() + std::chrono::seconds(1);
                if (m_clock->advanceToNextEvent(limit) >= limit)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    const std::shared_ptr<HVXCMN::ManualClock> m_clock;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace moduletest
