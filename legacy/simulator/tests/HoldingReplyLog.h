#pragma once

// The host's side of a simulated instrument in a test: collects the reply frames, and may hold the
// simulator thread, which delivers them, away from the clock: a thread a busy machine runs late.

#include "legacy/simulator/ISimulatorHost.h"
#include "utilities/ManualClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace LX_41::test {

class HoldingReplyLog : public ISimulatorHost {
public:
    HoldingReplyLog(char address, HVXCMN::ManualClock& clock) : m_address(address), m_clock(clock) {}
    char GetSimulatorAddress() override { return m_address; }
    void OnSimulatorReply(const std::wstring& frame) override {
        std::unique_lock lock(m_mutex);
        m_frames.emplace_back(frame.begin(), frame.end());
        if (m_hold != Hold::next)
            return;
        {
            HVXCMN::ManualClock::Away away(m_clock);
            m_hold = Hold::held;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_hold == Hold::releasing; });
        }
        // Back with the clock before the test moves on, which then waits for this thread again.
        m_hold = Hold::none;
        m_changed.notify_all();
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_frames, {});
    }
    // The next reply holds its thread until Release; WaitHeld waits until it does.
    void HoldNext() {
        std::lock_guard lock(m_mutex);
        m_hold = Hold::next;
    }
    bool WaitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_hold == Hold::held; });
    }
    void Release() {
        std::unique_lock lock(m_mutex);
        m_hold = Hold::releasing;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_hold == Hold::none; });
    }

private:
    enum class Hold { none, next, held, releasing };
    const char m_address;
    HVXCMN::ManualClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_frames;
    Hold m_hold = Hold::none;
};

} // namespace LX_41::test
