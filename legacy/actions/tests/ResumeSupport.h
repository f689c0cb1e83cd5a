#pragma once

// For the tests of an action interrupted while it stores its row, of both families: services that
// keep the rows in memory and hold one store until the test lets it go, the storing worker away
// from the test's clock meanwhile, so that virtual time moves on for the tray run and the
// instrument; a call that must return, where a deadlock would otherwise hang the test program; a
// tray paused at once during a held store, then resumed; and a tray paused at once at a given point
// of its run, then resumed, with what it reported and stored in order.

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
#include <random>
#include <set>
#include <string>
#include <vector>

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

// What a tray run reported, in order, with the rows stored named where they came (before the next
// report, or the next look at the list): "row A", "begun 1", "status 0 Clearing tube", "updated 0",
// "paused", "resumed", "finished" (sample positions from 0).
class TrayTimeline : public TrayWatcher {
public:
    explicit TrayTimeline(HeldStore<RecordingServices>& store) : m_store(store) {}
    void trayStarted(int) override {}
    void trayFinished(int) override { add(L"finished"); }
    void sampleFinished(int, int paused) override { add(paused ? L"paused" : L"resumed"); }
    void sampleStarted(int, int sample) override { add(L"begun " + std::to_wstring(sample)); }
    void sampleStatus(int, int sample, std::wstring text) override {
        add(L"status " + std::to_wstring(sample) + L" " + text);
    }
    void sampleUpdated(int, int sample) override { add(L"updated " + std::to_wstring(sample)); }
    std::vector<std::wstring> Events() {
        std::lock_guard lock(m_mutex);
        takeRows();
        return m_events;
    }
    // The events from the index on: a look at every step of virtual time copies only what is new.
    std::vector<std::wstring> EventsFrom(std::size_t first) {
        std::lock_guard lock(m_mutex);
        takeRows();
        if (first >= m_events.size())
            return {};
        return {m_events.begin() + std::ptrdiff_t(first), m_events.end()};
    }
    // Asked at every step of virtual time: it looks the event up instead of copying the timeline.
    bool Has(const std::wstring& event) {
        std::lock_guard lock(m_mutex);
        takeRows();
        return m_seen.count(event) != 0;
    }

private:
    // A status repeated at every step of a state machine is kept once while it lasts: the list stays
    // as long as the run has changes, not as long as it has steps.
    void add(std::wstring event) {
        std::lock_guard lock(m_mutex);
        takeRows();
        if (m_events.empty() || m_events.back() != event)
            push(std::move(event));
    }
    void takeRows() {
        const std::vector<std::wstring> rows = m_store.Rows();
        for (; m_rows < rows.size(); ++m_rows)
            push(L"row " + rows[m_rows]);
    }
    void push(std::wstring event) {
        m_seen.insert(event);
        m_events.push_back(std::move(event));
    }
    HeldStore<RecordingServices>& m_store;
    std::mutex m_mutex;
    std::vector<std::wstring> m_events;
    std::set<std::wstring> m_seen;
    std::size_t m_rows = 0;
};

// A status of the run, and which run of it (the second "status 0 IDLE" comes between the two
// determinations of the first sample).
struct PauseMoment {
    std::wstring event;
    int run = 1;
};

// The cycle of the sample at the position (from 0) with the identifier, from the cycle of the first
// sample "A": its events of position 0 ("begun 0", "status 0 ...", "updated 0") and its row "row A"
// made the position's; those of later positions left out.
inline std::vector<PauseMoment> CycleOfPosition(const std::vector<PauseMoment>& ofTheFirst, int position,
                                                const std::wstring& id) {
    std::vector<PauseMoment> cycle;
    for (const PauseMoment& moment : ofTheFirst) {
        const std::wstring& event = moment.event;
        const std::size_t space = event.find(L' ');
        if (event == L"row A") {
            cycle.push_back({L"row " + id, moment.run});
        } else if (space != std::wstring::npos && event.compare(space + 1, 1, L"0") == 0 &&
                   (event.size() == space + 2 || event[space + 2] == L' ')) {
            cycle.push_back({event.substr(0, space + 1) + std::to_wstring(position) + event.substr(space + 2), moment.run});
        }
    }
    return cycle;
}

// How many seeds the seeded runs take: ORVANTA_PAUSE_SEEDS, else a few.
inline int PauseSeeds(int fallback = 3) {
    const char* text = std::getenv("ORVANTA_PAUSE_SEEDS");
    const int seeds = text ? std::atoi(text) : 0;
    return seeds > 0 ? seeds : fallback;
}

// Where a seeded run pauses: a position and a status of its cycle (an index into the cycle).
struct DrawnStatus {
    int position;
    std::size_t status;
};

// The count of pauses of a seeded run drawn by status, not by time: every status of every position's
// cycle is as likely as any other, however long or short it lasts. In the order the run comes to
// them.
inline std::vector<DrawnStatus> DrawStatuses(std::mt19937& random, int count, int positions, std::size_t statuses) {
    std::uniform_int_distribution<std::size_t> any(0, std::size_t(positions) * statuses - 1);
    std::vector<DrawnStatus> drawn;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = any(random);
        drawn.push_back({int(at / statuses), at % statuses});
    }
    std::sort(drawn.begin(), drawn.end(), [](const DrawnStatus& a, const DrawnStatus& b) {
        return a.position != b.position ? a.position < b.position : a.status < b.status;
    });
    return drawn;
}

// Looks out on the timeline for a moment of the position, from the point the lookout is made on (the
// runs of the status are counted from there, so that a position begun again after a resume counts
// afresh): reached once it shows; passed once a later position has begun or the tray has finished
// without it (a resumed position leaves out what it had done). Each look reads only what is new.
class MomentLookout {
public:
    enum class Seen { notYet, reached, passed };

    MomentLookout(TrayTimeline& timeline, PauseMoment moment, int position)
        : m_timeline(timeline), m_moment(std::move(moment)), m_later(L"begun " + std::to_wstring(position + 1)),
          m_from(timeline.Events().size()) {}

    Seen Look() {
        if (m_seen != Seen::notYet)
            return m_seen;
        for (const std::wstring& event : m_timeline.EventsFrom(m_from)) {
            ++m_from;
            const bool in = event.rfind(m_moment.event, 0) == 0;
            if (in && !m_in && ++m_runs == m_moment.run)
                return m_seen = Seen::reached;
            m_in = in;
            if (event == m_later || event == L"finished")
                return m_seen = Seen::passed;
        }
        return Seen::notYet;
    }
    const PauseMoment& Moment() const { return m_moment; }

private:
    TrayTimeline& m_timeline;
    const PauseMoment m_moment;
    const std::wstring m_later;
    std::size_t m_from;
    bool m_in = false;
    int m_runs = 0;
    Seen m_seen = Seen::notYet;
};

// The events one a line, a repeated one once, for a failure's message.
inline std::string Listed(const std::vector<std::wstring>& events) {
    std::string text;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && events[i] == events[i - 1])
            continue;
        for (wchar_t c : events[i])
            text += c < 0x80 ? char(c) : '?';
        text += '\n';
    }
    return text;
}

inline std::string Reasons(const std::vector<ExceptionInfo>& reports) {
    std::string text;
    for (const ExceptionInfo& report : reports) {
        for (wchar_t c : report.reason)
            text += c < 0x80 ? char(c) : '?';
        text += '\n';
    }
    return text;
}

// Whether the tube was washed between the store of the row and the last start of the next position:
// after the row, a wash of the position reached its last step ("Final Air Dry") and the position
// then ended ("updated") with no pause between them.
inline ::testing::AssertionResult WashedBefore(const std::vector<std::wstring>& events, const std::wstring& row,
                                               int position, int next) {
    const auto at = [&](const std::wstring& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    const std::ptrdiff_t stored = at(L"row " + row);
    const std::ptrdiff_t ended = at(L"updated " + std::to_wstring(position));
    const auto last = std::find(events.rbegin(), events.rend(), L"begun " + std::to_wstring(next));
    const std::ptrdiff_t begun = events.rend() - last - 1;
    const std::ptrdiff_t size = std::ptrdiff_t(events.size());
    if (stored >= size || ended >= size || last == events.rend() || !(stored < ended && ended < begun))
        return ::testing::AssertionFailure() << "no row, end of the position and next start in that order";
    const std::wstring dry = L"status " + std::to_wstring(position) + L" Final Air Dry";
    for (std::ptrdiff_t i = ended - 1; i > stored; --i) {
        if (events[std::size_t(i)] == L"paused")
            return ::testing::AssertionFailure() << "paused at " << i << " before the wash reached its end";
        if (events[std::size_t(i)] == dry)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no wash to its end after the row";
}

// Runs the tray (index 0) of two samples "A" and "B" until the timeline holds the event, pauses it
// at once, resumes it two minutes after it paused and runs it to its end. Each sample is stored once, in
// order, and the second measured in a tube washed after the first. The run's timeline goes to `ran`
// when given.
template <class Driver>
void PauseNowAtThenResume(Driver& driver, HeldStore<RecordingServices>& store, HVXCMN::ManualClock& clock,
                          const std::wstring& event, std::vector<std::wstring>* ran = nullptr) {
    using namespace std::chrono_literals;
    SCOPED_TRACE(std::string(event.begin(), event.end()));
    TrayTimeline timeline(store);
    driver.executeTray(0, &timeline);
    // A run that failed the test still reports to the timeline until it is aborted.
    struct AbortAtEnd {
        Driver& driver;
        ~AbortAtEnd() { driver.abortTray(0); }
    } abortAtEnd{driver};
    ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return timeline.Has(event); }))
        << Listed(timeline.Events());
    driver.pauseTray(0, true);
    ASSERT_TRUE(RunVirtualTime(clock, 600s, [&] { return timeline.Has(L"paused") && driver.trayAvailableToResume(0); }));
    // Resumed a while later, as a user does: an instrument stopped in a motion takes a moment to
    // take commands again.
    RunVirtualTime(clock, 120s);
    driver.resumeTray(0);
    ASSERT_TRUE(RunVirtualTime(clock, 7200s, [&] { return timeline.Has(L"finished"); }))
        << Listed(timeline.Events()) << Reasons(store.reports());
    EXPECT_EQ(store.Rows(), (std::vector<std::wstring>{L"A", L"B"}));
    const std::vector<std::wstring> events = timeline.Events();
    EXPECT_TRUE(WashedBefore(events, L"A", 0, 1)) << Listed(events);
    if (ran)
        *ran = events;
}

} // namespace LX_41::test
