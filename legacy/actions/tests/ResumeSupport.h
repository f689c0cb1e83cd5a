#pragma once

// For the tests of an action interrupted while it stores its row, of both families: services that
// keep the rows in memory and hold one store until the test lets it go, the storing worker away
// from the test's clock meanwhile, so that virtual time moves on for the tray run and the
// instrument; a call that must return, where a deadlock would otherwise hang the test program; and
// a tray paused at once during a held store, then resumed.

#include "appcore/database/Sample.h"
#include "appcore/instruments/TrayWatcher.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>

namespace LX_41::test {

template <class Base> class HeldStore : public Base {
public:
    // archive: each row also goes to Base's store (the test samples.mdb).
    explicit HeldStore(HVXCMN::ManualClock& clock, bool archive = false) : m_clock(clock), m_archive(archive) {}

    void storeSample(Sample& sample) override {
        std::unique_lock lock(m_mutex);
        if (std::exchange(m_holdNext, false)) {
            m_inside = true;
            m_changed.notify_all();
            HVXCMN::ManualClock::Away away(m_clock);
            m_changed.wait(lock, [&] { return !m_inside; });
        }
        m_rows.push_back(sample.description);
        lock.unlock();
        if (m_archive)
            Base::storeSample(sample);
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
    const bool m_archive;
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

// The tray's reports but the sample starts (the advances report theirs too), in order.
class TrayReports : public TrayWatcher {
public:
    void trayStarted(int) override {}
    void trayFinished(int) override { add("finished"); }
    void sampleFinished(int, int paused) override { add(paused ? "paused" : "resumed"); }
    void sampleStarted(int, int) override {}
    void sampleStatus(int, int, std::wstring) override {}
    void sampleUpdated(int, int sample) override { add("updated " + std::to_string(sample)); }
    bool Has(const std::string& report) {
        std::lock_guard lock(m_mutex);
        return std::find(m_reports.begin(), m_reports.end(), report) != m_reports.end();
    }
    std::vector<std::string> Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    void add(std::string report) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_reports;
};

// Runs the tray (index 0) until its first row is held, pauses it at once and resumes it; the run,
// back at the interrupted position while the row is still held, must leave the tray's lock free,
// which the windows take at every refresh. Then lets the row go and runs the tray to its end.
template <class Driver>
void PauseNowDuringAStoreThenResume(Driver& driver, TrayOfSampleActions& tray, HeldStore<RecordingServices>& store,
                                    HVXCMN::ManualClock& clock, TrayReports& reports) {
    using namespace std::chrono_literals;
    store.HoldNextStore();
    driver.executeTray(0, &reports);
    ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return store.Inside(); }));
    driver.pauseTray(0, true);
    ASSERT_TRUE(RunVirtualTime(clock, 600s, [&] { return reports.Has("paused") && driver.trayAvailableToResume(0); }));
    driver.resumeTray(0);
    // Past the wait before the position: the run is at its begin.
    MustReturn("the resumed run before its begin", [&] { RunVirtualTime(clock, 30s); });
    EXPECT_TRUE(reports.Has("resumed"));
    {
        std::unique_lock lock(tray.Lock(), std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock()) << "the tray stays locked while the old worker stores";
    }
    EXPECT_TRUE(store.Inside());
    store.Release();
    MustReturn("the rest of the run",
               [&] { ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return reports.Has("finished"); })); });
}

} // namespace LX_41::test
