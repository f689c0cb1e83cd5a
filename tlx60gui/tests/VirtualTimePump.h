#pragma once

#include "utilities/HVXException.h"
#include "utilities/ManualClock.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace moduletest {

// Moves a manual clock on from deadline to deadline for as long as it lives, as fast as the threads
// that sleep on it let it: virtual time runs by itself. A clock whose threads do not come to rest
// within kLongestStall of real time ends the pump with the clock's exception (failure()); a loaded
// machine may hold a thread in its file writes for longer than the clock's own rest time-out.
class VirtualTimePump {
public:
    static constexpr std::chrono::seconds kLongestStall{240};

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
        std::optional<std::chrono::steady_clock::time_point> stalledSince;
        while (!m_stop) {
            try {
                const auto limit = m_clock->now() + std::chrono::seconds(1);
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
                m_failure = std::current_exception();
                return;
            } catch (...) {
                m_failure = std::current_exception();
                return;
            }
        }
    }

    const std::shared_ptr<HVXCMN::ManualClock> m_clock;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace moduletest
