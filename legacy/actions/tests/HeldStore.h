#pragma once

// For the tests of an action interrupted while it stores its row: services that keep the rows in
// memory and hold one store until the test lets it go, the storing worker away from the test's
// clock meanwhile, so that virtual time moves on for the tray run and the instrument; and a call
// that must return, where a deadlock would otherwise hang the test program.

#include "appcore/database/Sample.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>

namespace LX_41::test {

template <class Base> class HeldStore : public Base {
public:
    explicit HeldStore(HVXCMN::ManualClock& clock) : m_clock(clock) {}

    void storeSample(Sample& sample) override {
        std::unique_lock lock(m_mutex);
        if (std::exchange(m_holdNext, false)) {
            m_inside = true;
            m_changed.notify_all();
            HVXCMN::ManualClock::Away away(m_clock);
            m_changed.wait(lock, [&] { return !m_inside; });
        }
        m_rows.push_back(sample.description);
    }
    // The next store waits inside until Release.
    void HoldNextStore() {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    bool Inside() {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_inside = false;
        m_changed.notify_all();
    }
    // The sample identifiers of the rows stored, in order.
    std::vector<std::wstring> Rows() {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }

private:
    HVXCMN::ManualClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdNext = false, m_inside = false;
    std::vector<std::wstring> m_rows;
};

// Runs the call on a thread of its own and waits for it. A call that neither returns nor throws
// within a minute (or a virtual-time run whose threads never come to rest) has deadlocked: the
// program cannot clean up after it, so it says so and ends.
inline void MustReturn(const char* what, const std::function<void()>& call) {
    auto done = std::async(std::launch::async, call);
    std::string failure;
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        failure = "did not return";
    } else {
        try {
            done.get();
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    ADD_FAILURE() << what << ": " << failure;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace LX_41::test
