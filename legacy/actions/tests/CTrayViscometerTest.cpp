// The tray layer against a scripted instrument behind a simulated serial port, in virtual time:
// tray runs with advances, pauses, resumes and aborts, the text record, and the action menus.

#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/TrayWatcher.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CAdvanceTrayStateMachine.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/CTestStateMachine.h"
#include "legacy/actions/CWashStateMachine.h"
#include "legacy/actions/GroupArchive.h"
#include "platform/system/Resources.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/RecordText.h"
#include "utilities/ManualClock.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <list>

namespace LX_41 {
namespace {

using namespace test;

// Records the tray reports as text, in order.
class RecordingTrayWatcher final : public TrayWatcher {
public:
    void trayStarted(int tray) override { add("started " + std::to_string(tray)); }
    void trayFinished(int tray) override { add("finished " + std::to_string(tray)); }
    void sampleFinished(int tray, int paused) override { add((paused ? "paused " : "resumed ") + std::to_string(tray)); }
    void sampleStarted(int, int sample) override { add("sample " + std::to_string(sample)); }
    void sampleStatus(int, int sample, std::wstring status) override {
        std::lock_guard lock(m_mutex);
        m_statuses.push_back(std::to_wstring(sample) + L" " + status);
    }
    void sampleUpdated(int, int sample) override { add("updated " + std::to_string(sample)); }
    // "<sample> <text>" for each status told, in order.
    std::vector<std::wstring> statuses() {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }

    bool has(const std::string& event) {
        std::lock_guard lock(m_mutex);
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::wstring> m_statuses;
};

// A sample action that completes as soon as it begins.
class InstantAction : public CNullAction {
public:
    std::wstring getName() override { return L"Measure Viscosity Action"; }
};

// A measurement that counts its begins in a count that outlives it (the tray deletes its actions
// at the end of a run). It finishes at once unless told to hang (a determination under way), until
// aborted; its result stays below 1 until it has finished by itself.
class CountingAction : public CNullAction {
public:
    using Begins = std::shared_ptr<std::atomic<int>>;
    CountingAction(Begins begins, bool hang) : m_begins(std::move(begins)), m_hang(hang) {}
    // Deleted while it runs, as an abort of the tray deletes it, it ends as an action does.
    ~CountingAction() override { abort(); }
    std::wstring getName() override { return L"Measure Viscosity Action"; }
    void begin(ActionWatcher* watcher, std::wstring context) override {
        ++*m_begins;
        watcher->actionBegun(context);
        if (m_hang) {
            std::lock_guard lock(m_mutex);
            m_watcher = watcher, m_context = context;
            return;
        }
        m_finished = true;
        watcher->actionFinished(context);
    }
    void abort() override {
        ActionWatcher* watcher = nullptr;
        {
            std::lock_guard lock(m_mutex);
            watcher = std::exchange(m_watcher, nullptr);
        }
        if (watcher)
            watcher->actionFinished(m_context);
    }
    int runResult() override { return m_finished ? 1 : 0; }

private:
    const Begins m_begins;
    const bool m_hang;
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    ActionWatcher* m_watcher = nullptr;
    std::wstring m_context;
};

// A measurement that completes as soon as it begins, its row waiting to be stored and held in memory
// only while `held` says so.
class HeldResultAction : public InstantAction {
public:
    explicit HeldResultAction(std::shared_ptr<std::atomic<bool>> held) : m_held(std::move(held)) {}
    std::wstring WhyResultWaits() override { return *m_held ? RecordingServices::kWhyRowsWait : L""; }
    bool ResultInMemoryOnly() override { return *m_held; }

private:
    const std::shared_ptr<std::atomic<bool>> m_held;
};

// A measurement whose begin refuses the sample, as one whose reference cannot be had: at level 1,
// which ends the tray.
class RefusingAction : public CountingAction {
public:
    RefusingAction() : CountingAction(std::make_shared<std::atomic<int>>(0), false) {}
    void begin(ActionWatcher*, std::wstring) override {
        ExceptionInfo info;
        info.reason = L"The reference of this sample cannot be had.";
        info.sampleID = getSampleID();
        info.level = 1;
        throw ActionException(info);
    }
    int runResult() override { return -1; } // never begun
};

// An action that only bears a name.
class NamedAction : public CNullAction {
public:
    explicit NamedAction(std::wstring name) : m_name(std::move(name)) {}
    std::wstring getName() override { return m_name; }

private:
    std::wstring m_name;
};

class CTrayViscometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sLXT" + std::to_wstring(++port);
        m_driver = CTrayViscometer::Create(ScriptedSetup(m_port, m_peer, m_services, m_clock));
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        m_peer->stopReplying();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // Virtual time from one event to the next until `done` holds: the simulated ports run on the
    // test's clock, so a command or its reply crossing them holds the time still.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60000ms) {
        return RunVirtualTime(*m_clock, limit, done);
    }
    void fill(int tray, int positions) {
        TrayOfSampleActions& actions = m_driver->Tray(tray);
        std::lock_guard lock(actions.Lock());
        for (int i = 0; i < positions; ++i)
            actions.Replace(i, std::make_unique<InstantAction>());
    }
    std::size_t sent(const std::string& code) {
        std::size_t count = 0;
        for (const std::string& line : m_peer->lines())
            count += line.rfind("/3" + code, 0) == 0;
        return count;
    }
    std::size_t advances() { return sent("CAT"); }
    bool runFor(std::chrono::milliseconds span) { return RunVirtualTime(*m_clock, span); }
    void setPositions(int positions) {
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().samplesPerTray = positions;
        }
        m_driver->loadTray(ViscometerData::kRestoreSamples, m_driver->saveTray()); // resizes the trays
    }
    // The placed action's count of begins.
    CountingAction::Begins place(int tray, int position, bool hang = false) {
        auto begins = std::make_shared<std::atomic<int>>(0);
        TrayOfSampleActions& actions = m_driver->Tray(tray);
        std::lock_guard lock(actions.Lock());
        actions.Replace(position, std::make_unique<CountingAction>(begins, hang));
        return begins;
    }
    void changeTube(int tray, const std::function<void(ViscometerSettings&)>& change) {
        m_driver->SetTubeFlags(tray, change);
    }
    std::vector<ExceptionInfo> reportsOf(const std::wstring& reason) {
        std::vector<ExceptionInfo> found;
        for (const ExceptionInfo& info : m_services->reports())
            if (info.reason == reason)
                found.push_back(info);
        return found;
    }
    // Tray 0 of three positions: the first holds its row in memory only while the answer says so,
    // the second counts its begins. The run (group tray 2) has begun and holds.
    std::pair<std::shared_ptr<std::atomic<bool>>, CountingAction::Begins> runHeldTray() {
        auto held = std::make_shared<std::atomic<bool>>(true);
        fill(0, 3);
        {
            TrayOfSampleActions& actions = m_driver->Tray(0);
            std::lock_guard lock(actions.Lock());
            auto first = std::make_unique<HeldResultAction>(held);
            first->setSampleID(L"OIL-1");
            actions.Replace(0, std::move(first));
        }
        const auto next = place(0, 1);
        m_driver->executeTray(2, &m_watcher);
        EXPECT_TRUE(runUntil([&] { return !reportsOf(kHeldReason).empty(); })) << "the hold is not told";
        return {held, next};
    }
    static constexpr const wchar_t* kHeldReason =
        L"The result of sample 1 (OIL-1) waits to be stored: the disk of the database is full. It is held in "
        L"memory only, so the tray does not begin its next sample until it is on disk; the tray then goes on by "
        L"itself.";

    bool onlyPlaceholders(int tray) {
        TrayOfSampleActions& actions = m_driver->Tray(tray);
        std::lock_guard lock(actions.Lock());
        for (int i = 0; i < actions.GetSize(); ++i)
            if (actions.GetAt(i)->getName() != CNullAction::kName)
                return false;
        return true;
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedPeer> m_peer = std::make_shared<ScriptedPeer>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    CountingStatusClient m_status;
    std::unique_ptr<CTrayViscometer> m_driver;
    RecordingTrayWatcher m_watcher;
    std::list<RecordingTrayWatcher> m_watchers; // the cases' own, alive until the driver has gone
};

TEST_F(CTrayViscometerTest, RunsThePositionsWithAnAdvanceBetweenThemAndEndsAfterTheLastOne) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    fill(0, 3);
    m_driver->executeTray(2, &m_watcher); // group tray 2 is the instrument's tray 0
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("finished 2"); }));
    // The advance after a position reports itself as that position's work.
    EXPECT_EQ(m_watcher.events(),
              (std::vector<std::string>{"started 2", "sample 0", "updated 0", "sample 0", "sample 1", "updated 1",
                                        "sample 1", "sample 2", "updated 2", "finished 2"}));
    EXPECT_EQ(advances(), 4u) << "two CAT for each of the two advances, none after the last position";
    EXPECT_TRUE(onlyPlaceholders(0));
    EXPECT_FALSE(m_driver->trayAvailableToAbort(0));
}

// A sample refused at its begin (level 1) ends the tray: the record says so and names the samples
// not measured, which stay on the tray, the refused one too, so that the lab runs them again without
// typing them; the sample measured before goes as at a tray's end.
TEST_F(CTrayViscometerTest, ATrayEndedByARefusalNamesTheSamplesNotMeasuredAndKeepsThemOnTheTray) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    fill(0, 4);
    const auto after = place(0, 2);
    {
        TrayOfSampleActions& actions = m_driver->Tray(0);
        std::lock_guard lock(actions.Lock());
        actions.GetAt(0)->setSampleID(L"OIL-1");
        actions.Replace(1, std::make_unique<RefusingAction>());
        actions.GetAt(1)->setSampleID(L"OIL-2");
        actions.GetAt(2)->setSampleID(L"OIL-3");
        actions.Replace(3, std::make_unique<CNullAction>());
    }
    m_driver->executeTray(2, &m_watcher);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("finished 2"); }));
    EXPECT_EQ(after->load(), 0) << "the tray went on after the refusal";
    const auto ended = reportsOf(L"The reference of this sample cannot be had. The tray run was ended. Samples not "
                                 L"measured: 2 (OIL-2), 3 (OIL-3).");
    ASSERT_EQ(ended.size(), 1u) << testing::PrintToString(m_services->reports().size());
    EXPECT_EQ(ended[0].sampleID, L"OIL-2");
    EXPECT_EQ(ended[0].level, 1);

    TrayOfSampleActions& actions = m_driver->Tray(0);
    std::lock_guard lock(actions.Lock());
    EXPECT_EQ(actions.GetAt(0)->getName(), CNullAction::kName) << "the sample measured";
    EXPECT_EQ(actions.GetAt(1)->getSampleID(), L"OIL-2");
    EXPECT_EQ(actions.GetAt(2)->getSampleID(), L"OIL-3");
    EXPECT_NE(actions.GetAt(2)->getName(), CNullAction::kName);
    EXPECT_FALSE(m_driver->trayAvailableToAbort(0));
    EXPECT_TRUE(m_driver->trayAvailableToRun(0)) << "the lines left run again";
}

// A result held in memory only would be lost with the program: the tray does not begin its next
// sample (nor advance to it) until the row is on disk, says why on the error monitor and its status
// line, and goes on by itself once the row is safe, with no pause the user must resume.
TEST_F(CTrayViscometerTest, AResultHeldInMemoryOnlyHoldsTheNextSampleUntilItIsOnDisk) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    const auto [held, next] = runHeldTray();
    const auto reports = reportsOf(kHeldReason);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].tray, 1);
    EXPECT_EQ(reports[0].sample, 1);
    EXPECT_EQ(reports[0].sampleID, L"OIL-1");
    EXPECT_TRUE(reports[0].archived);
    const auto statuses = m_watcher.statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        L"0 Held until the last result is on disk"),
              statuses.end())
        << testing::PrintToString(statuses);

    ASSERT_TRUE(runFor(10min));
    EXPECT_EQ(next->load(), 0) << "the next sample began while the result was in memory only";
    EXPECT_EQ(advances(), 0u) << "the tray moved on while the result was in memory only";
    EXPECT_TRUE(m_driver->trayAvailableToAbort(0));

    *held = false; // the row reached the disk
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("finished 2"); }));
    EXPECT_EQ(next->load(), 1);
    EXPECT_FALSE(m_watcher.has("paused 2")) << "the hold is no pause";
    EXPECT_EQ(reportsOf(kHeldReason).size(), 1u) << "told once";
}

// The hold does not hang the tray: a pause meanwhile pauses it (the hold goes on after the resume),
// and an abort ends the run at once, as the program's end does.
TEST_F(CTrayViscometerTest, AHeldTrayPausesAndAborts) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    const auto [held, next] = runHeldTray();
    m_driver->pauseTray(0, true);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("paused 2"); }));
    m_driver->resumeTray(0);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("resumed 2"); }));
    ASSERT_TRUE(runFor(1min));
    EXPECT_EQ(next->load(), 0) << "still held after the resume";

    m_driver->abortTray(0);
    EXPECT_TRUE(m_watcher.has("finished 2"));
    EXPECT_TRUE(onlyPlaceholders(0));
    ASSERT_TRUE(runFor(1min));
    EXPECT_EQ(next->load(), 0);
    const auto events = m_watcher.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished 2"), 1) << "told of the end once";
    fill(0, 1);
    EXPECT_NO_THROW(m_driver->executeTray(2, nullptr)) << "the run has ended: the tray runs again";
}

TEST_F(CTrayViscometerTest, PausesAfterThePositionResumesAndAborts) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(1); }));
    fill(1, 3);
    m_driver->executeTray(1, &m_watcher);
    try {
        m_driver->executeTray(1, &m_watcher);
        ADD_FAILURE() << "a second run of a running tray";
    } catch (const ActionException& error) {
        EXPECT_EQ(error.getInfo().reason, L"Tray 2 is already in use.");
    }
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("sample 0"); }));
    m_driver->pauseTray(1, false);
    EXPECT_TRUE(m_driver->getTubeFlag(1));
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("paused 1"); }));
    EXPECT_FALSE(m_driver->getTubeFlag(1));
    EXPECT_FALSE(m_watcher.has("sample 1")) << "the pause comes after the position and its advance";
    EXPECT_EQ(advances(), 2u);

    m_driver->resumeTray(1);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("sample 1"); }));
    EXPECT_TRUE(m_watcher.has("resumed 1"));
    m_driver->abortTray(1);
    EXPECT_TRUE(m_watcher.has("finished 1"));
    EXPECT_TRUE(onlyPlaceholders(1));
    ASSERT_TRUE(runUntil([&] {
        const auto lines = m_peer->lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("/3CAB", 0) == 0; });
    })) << "the abort goes to the instrument";
    const auto events = m_watcher.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished 1"), 1) << "told of the end once";
    // The tray can run again at once.
    fill(1, 1);
    EXPECT_NO_THROW(m_driver->executeTray(1, nullptr));
}

// The program's record of a tray it aborts names the sample under way: the position the run has
// come to and its sample ID, until the abort has emptied the tray.
TEST_F(CTrayViscometerTest, TheRunTellsTheSampleUnderWayUntilItIsAborted) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(1); }));
    fill(1, 3);
    const auto begins = place(1, 1, true);
    {
        TrayOfSampleActions& actions = m_driver->Tray(1);
        std::lock_guard lock(actions.Lock());
        actions.GetAt(1)->setSampleID(L"OIL-2");
    }
    const auto described = [&] {
        ExceptionInfo record;
        TrayRunCut cut;
        m_driver->describeTrayRun(1, record, cut);
        return std::make_pair(record.sample, record.sampleID);
    };
    EXPECT_EQ(described(), std::make_pair(0, std::wstring())) << "no run";
    m_driver->executeTray(1, &m_watcher);
    ASSERT_TRUE(runUntil([&] { return begins->load() == 1; }));
    EXPECT_EQ(described(), std::make_pair(2, std::wstring(L"OIL-2")));
    m_driver->abortTray(1);
    EXPECT_EQ(described(), std::make_pair(0, std::wstring())) << "the run has gone";
}

// Aborting a wash stops the tube, tells the watcher once and leaves the tray's positions alone.
TEST_F(CTrayViscometerTest, AWashAbortedUnderWayEndsOnceAndKeepsTheTray) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(1); }));
    const auto waiting = place(1, 0);
    m_driver->washTray(1, &m_watcher);
    EXPECT_THROW(m_driver->washTray(1, &m_watcher), ActionException);
    bool washing = false;
    ASSERT_TRUE(runUntil([&] {
        changeTube(1, [&](ViscometerSettings& tube) { washing = tube.washing; });
        return washing && sent("CSW") > 0;
    }));
    ASSERT_TRUE(m_driver->trayAvailableToAbort(1));
    const std::size_t aborts = sent("CAB");
    m_driver->abortTray(1);
    EXPECT_TRUE(m_watcher.has("finished 1"));
    changeTube(1, [&](ViscometerSettings& tube) { washing = tube.washing; });
    EXPECT_FALSE(washing);
    EXPECT_FALSE(m_driver->trayAvailableToAbort(1));
    ASSERT_TRUE(runUntil([&] { return sent("CAB") > aborts; })) << "the instrument stops the wash";
    ASSERT_TRUE(runFor(5s));
    const auto events = m_watcher.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished 1"), 1) << "told of the end once";
    EXPECT_EQ(waiting->load(), 0);
    EXPECT_FALSE(onlyPlaceholders(1)) << "no tray run: its positions stay";
    EXPECT_NO_THROW(m_driver->washTray(1, nullptr)) << "the tube can be washed again";
    m_driver->abortTray(1);
}

TEST_F(CTrayViscometerTest, LinkLossDuringAnAdvanceFailsItAndPausesTheTray) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    fill(0, 2);
    m_driver->executeTray(0, &m_watcher);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("updated 0"); }));
    m_peer->setSilent(true);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("paused 0"); }));
    bool advanceFailed = false;
    for (const ExceptionInfo& info : m_services->reports())
        advanceFailed |= info.tray == 1 && info.sample == 1 && info.archived;
    const auto lossReported = [&] {
        const auto reports = m_services->reports();
        return std::any_of(reports.begin(), reports.end(), [](const ExceptionInfo& info) { return info.level == 1; });
    };
    EXPECT_TRUE(runUntil(lossReported)) << "the lost link is reported";
    EXPECT_TRUE(advanceFailed) << "the advance ends with an error, never waits on";
    EXPECT_FALSE(m_watcher.has("sample 1")) << "no measurement at a position never reached";
    m_driver->abortTray(0);
    EXPECT_TRUE(m_watcher.has("finished 0"));
}

TEST_F(CTrayViscometerTest, TheTrayAdvancesFirstOnFiftyPositionsAndTwiceOnTen) {
    struct Case {
        int positions;
        std::size_t commands; // two CAT an advance
    };
    // Three positions filled: advances after the first two, none after the last.
    for (const Case& c : {Case{50, 2 * (1 + 2)}, Case{10, 2 * (2 + 2)}, Case{13, 2 * 2}, Case{20, 2 * 2}}) {
        SCOPED_TRACE(c.positions);
        setPositions(c.positions);
        ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
        const std::size_t before = advances();
        RecordingTrayWatcher& watcher = m_watchers.emplace_back();
        const auto first = place(0, 0);
        place(0, 1);
        place(0, 2);
        m_driver->executeTray(0, &watcher);
        if (c.positions == 50) {
            ASSERT_TRUE(runUntil([&] { return advances() > before; }));
            EXPECT_EQ(first->load(), 0) << "the tray is brought to its first position before it";
        }
        ASSERT_TRUE(runUntil([&] { return watcher.has("finished 0"); }, 120000ms))
            << testing::PrintToString(watcher.events()) << " after " << advances() - before << " CAT; "
            << (m_services->reports().empty() ? std::wstring() : m_services->reports().back().reason);
        EXPECT_EQ(advances() - before, c.commands);
        EXPECT_EQ(first->load(), 1);
    }
}

TEST_F(CTrayViscometerTest, AStartDelayHoldsTheFirstPositionAndStartsAgainAfterAPause) {
    ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
    changeTube(0, [](ViscometerSettings& tube) { tube.startDelay = 3; });
    const auto action = place(0, 0);
    m_driver->executeTray(0, &m_watcher);
    bool delayed = false;
    ASSERT_TRUE(runUntil([&] {
        changeTube(0, [&](ViscometerSettings& tube) { delayed = tube.delayed; });
        return delayed;
    }));
    ASSERT_TRUE(runFor(2min));
    EXPECT_EQ(action->load(), 0);
    m_driver->pauseTray(0, true);
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("paused 0"); }));
    ASSERT_TRUE(runFor(5min)) << "a paused delay does not run out";
    EXPECT_EQ(action->load(), 0);
    m_driver->resumeTray(0);
    const auto resumed = m_clock->now();
    ASSERT_TRUE(runUntil([&] { return action->load() > 0; }, 240000ms));
    EXPECT_GE(m_clock->now() - resumed, 3min) << "the whole delay again after the resume";
    ASSERT_TRUE(runUntil([&] { return m_watcher.has("finished 0"); }));
    changeTube(0, [&](ViscometerSettings& tube) { delayed = tube.delayed; });
    EXPECT_FALSE(delayed);
}

// Before each position the run asks for a ready instrument without an instrument error or an error
// of the tray's own tube; otherwise it pauses at once, says so in the Errors table, and runs the
// position after the resume.
TEST_F(CTrayViscometerTest, APositionTheInstrumentIsNotReadyForPausesTheTrayAndRunsAfterTheResume) {
    struct Case {
        int tray;
        std::uint8_t flags, error;
        bool pauses;
    };
    const Case cases[] = {
        {0, 0x00, 0x00, true},  // not ready
        {0, 0x02, 0x80, true},  // instrument error
        {0, 0x02, 0x45, true},  // its own tube's error
        {1, 0x02, 0x25, true},
        {0, 0x02, 0x25, false}, // the other tube's error
    };
    const std::wstring notReady = LoadLegacyString(kStrNotReadyPaused);
    // The instrument keeps its error in every reply, also in that to the clear-error request the
    // driver sends for it: each exchange takes the time of a real line, or the requests would follow
    // each other without end in no time at all.
    m_peer->setReplyTime(m_clock, 20ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << " flags " << int(c.flags) << " error " << int(c.error));
        ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(c.tray); }));
        const std::size_t reported = reportsOf(notReady).size();
        m_peer->setStatusFlags(c.flags);
        m_peer->setShaper([&c](const std::string&, std::string& data) { data[kTlx41Status.acknowledgement] = char(c.error); });
        ASSERT_TRUE(runUntil([&] { return m_driver->GetStatusFlags() == c.flags && m_driver->GetErrorCode() == c.error; }));
        RecordingTrayWatcher& watcher = m_watchers.emplace_back();
        const auto action = place(c.tray, 0);
        m_driver->executeTray(c.tray, &watcher);
        if (c.pauses) {
            ASSERT_TRUE(runUntil([&] { return watcher.has("paused " + std::to_string(c.tray)); }));
            EXPECT_EQ(action->load(), 0);
            const auto reports = reportsOf(notReady);
            ASSERT_EQ(reports.size(), reported + 1);
            EXPECT_EQ(reports.back().tray, c.tray + 1);
            EXPECT_EQ(reports.back().sample, 1);
            EXPECT_TRUE(reports.back().archived);
            m_peer->setShaper({});
            m_peer->setStatusFlags(0x02);
            ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToResume(c.tray); }));
            m_driver->resumeTray(c.tray);
        }
        ASSERT_TRUE(runUntil([&] { return watcher.has("finished " + std::to_string(c.tray)); }));
        EXPECT_EQ(action->load(), 1) << "the position runs once the instrument is ready";
        EXPECT_EQ(reportsOf(notReady).size(), reported + (c.pauses ? 1 : 0));
        m_peer->setShaper({});
        m_peer->setStatusFlags(0x02);
    }
}

TEST_F(CTrayViscometerTest, ARunRemindsOfADueCheckStandardAndGoesOn) {
    const OleDateTime now = OleDateTime::now();
    const OleDateTime eightDaysAgo(now.value() - 8), sixDaysAgo(now.value() - 6);
    struct Case {
        bool bySamples;
        int samples;
        bool byDays;
        OleDateTime last;
        std::wstring reason; // none when empty
    };
    const Case cases[] = {
        {true, 25, false, now, L"A check standard is due on tray 1 ( 25 samples have been run)."},
        {true, 24, false, eightDaysAgo, L""},
        {true, 10000, false, now, L"A check standard is due on tray 1 (one has never been run)."},
        {true, 24, true, eightDaysAgo, L"A check standard is due on tray 1 (last was on " + FormatDate(eightDaysAgo) + L")."},
        {false, 30, true, sixDaysAgo, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().promptBySamples = c.bySamples;
            m_driver->Data().checkStandardSamples = 25;
            m_driver->Data().promptByDays = c.byDays;
            m_driver->Data().checkStandardDays = 7;
        }
        changeTube(0, [&](ViscometerSettings& tube) {
            tube.samplesSinceCheck = c.samples;
            tube.checkStandardDate = c.last;
        });
        ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
        const std::size_t before = m_services->reports().size();
        RecordingTrayWatcher& watcher = m_watchers.emplace_back();
        const auto action = place(0, 0);
        m_driver->executeTray(0, &watcher);
        ASSERT_TRUE(runUntil([&] { return watcher.has("finished 0"); }));
        EXPECT_EQ(action->load(), 1) << "the run goes on";
        const auto reports = m_services->reports();
        ASSERT_EQ(reports.size(), before + (c.reason.empty() ? 0 : 1));
        if (c.reason.empty())
            continue;
        const ExceptionInfo& info = reports.back();
        EXPECT_EQ(info.reason, c.reason);
        EXPECT_EQ(info.level, 0);
        EXPECT_EQ(info.tray, 1);
        EXPECT_EQ(info.sample, 0);
        EXPECT_FALSE(info.archived) << "a reminder is not stored";
    }
}

// The error byte of an instrument error reaches every running machine of the instrument: a machine
// takes its own tube's error (a code from 11 on stops a determination without CAB but pauses the
// tray; the wash goes on), leaves the other tube's, and fails on an instrument-wide one while
// passing it on.
TEST_F(CTrayViscometerTest, TheStateMachinesAnswerTheErrorBytesOfTheirTube) {
    enum Machine { test, wash, advance };
    struct Case {
        Machine machine;
        std::uint8_t error;
        bool handled;
        std::wstring reason; // the failure; none when empty
        bool abortSent, trayPaused;
    };
    C_Viscometer& driver = *m_driver;
    const Case cases[] = {
        {test, 0x45, true, driver.GetErrorText(0x45), true, false},
        {test, 0x4B, true, driver.GetErrorText(0x4B), false, true},
        {test, 0x25, false, L"", false, false},
        {test, 0x80, false, LoadLegacyString(CTestStateMachine::kStrInstrumentError), true, false},
        {wash, 0x45, true, driver.GetErrorText(0x45), true, false},
        {wash, 0x4B, true, L"", false, false},
        {wash, 0x25, false, L"", false, false},
        {wash, 0x80, false, LoadLegacyString(CWashStateMachine::kStrInstrumentError), true, false},
        {advance, 0x45, true, driver.GetErrorText(0x45), true, false},
        {advance, 0x25, false, L"", false, false},
        {advance, 0xA0, false, L"", false, false}, // the other tube's, though with bit 7
        {advance, 0x80, false, LoadLegacyString(CAdvanceTrayStateMachine::kStrInstrumentError), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << " error " << int(c.error));
        ASSERT_TRUE(runUntil([&] { return m_driver->trayAvailableToRun(0); }));
        // A tray run on tube 0 whose measurement is under way, to see the machine pause it.
        RecordingTrayWatcher& watcher = m_watchers.emplace_back();
        place(0, 0, true);
        m_driver->executeTray(0, &watcher);
        ASSERT_TRUE(runUntil([&] { return watcher.has("sample 0"); }));
        const std::size_t reports = m_services->reports().size(), aborts = sent("CAB");

        ActionRunRecord record(*m_driver, nullptr, nullptr, L"0,0");
        std::unique_ptr<CTestStateMachine> testMachine;
        std::unique_ptr<CWashStateMachine> washMachine;
        std::unique_ptr<CAdvanceTrayStateMachine> advanceMachine;
        InstrErrorClient* machine = nullptr;
        std::function<bool()> step;
        if (c.machine == test) {
            machine = (testMachine = std::make_unique<CTestStateMachine>(record)).get();
            step = [&] { return testMachine->Step(); };
        } else if (c.machine == wash) {
            machine = (washMachine = std::make_unique<CWashStateMachine>(record)).get();
            step = [&] { return washMachine->Step(); };
        } else {
            machine = (advanceMachine = std::make_unique<CAdvanceTrayStateMachine>(record)).get();
            step = [&] { return advanceMachine->Step(); };
        }
        ASSERT_TRUE(step()) << "the command is sent";
        EXPECT_EQ(machine->onInstrumentError(c.error), c.handled);
        std::wstring failure;
        for (int i = 0; i < 3 && failure.empty(); ++i) {
            try {
                step();
            } catch (const ActionException& error) {
                failure = error.getInfo().reason;
                EXPECT_EQ(error.getInfo().tray, 1);
                EXPECT_EQ(error.getInfo().sample, 1);
            }
        }
        EXPECT_EQ(failure, c.reason);
        if (c.abortSent)
            EXPECT_TRUE(runUntil([&] { return sent("CAB") > aborts; }));
        else
            EXPECT_TRUE(runFor(2s));
        EXPECT_EQ(sent("CAB") > aborts, c.abortSent);
        EXPECT_EQ(watcher.has("paused 0"), c.trayPaused);
        if (c.machine == wash && c.error == 0x4B) {
            const auto all = m_services->reports();
            ASSERT_EQ(all.size(), reports + 1) << "the wash's own error is reported, and the wash goes on";
            EXPECT_EQ(all.back().reason, driver.GetErrorText(0x4B));
            EXPECT_EQ(all.back().level, 0);
            EXPECT_TRUE(all.back().archived);
        }
        testMachine.reset(), washMachine.reset(), advanceMachine.reset();
        m_driver->abortTray(0);
        ASSERT_TRUE(watcher.has("finished 0"));
    }
}

// Restored settings with a bulb constant C of 0 have no constants command: the other settings are
// sent, and the user is told that the constants were not.
TEST_F(CTrayViscometerTest, RestoredSettingsWhoseConstantsCannotBeSentSaySo) {
    {
        std::lock_guard lock(m_driver->Data());
        ViscometerSettings& tube = m_driver->Data().tubes[1];
        std::lock_guard tubeLock(tube);
        tube.c = {0.01, 0.0, 0.03};
    }
    std::unique_ptr<Action> restore(m_driver->createAction(6)); // Restore Instrument and Tray Settings
    m_services->chosen = 4; // instrument settings
    EXPECT_TRUE(restore->edit());
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason,
              L"The bulb constants were not sent to the instrument: a restored constant C is not above 0.");
    const auto sent = [&](const std::string& code) {
        const auto lines = m_peer->lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(code, 0) == 0; });
    };
    ASSERT_TRUE(runUntil([&] { return sent("/3CTE") > 0; })) << "the restored settings go on to the temperature";
    EXPECT_EQ(sent("/3CKV"), 0);
    EXPECT_EQ(sent("/3CPT"), 1);
}

// Services that count the archive's save and restore dialogs.
class UnreadSettingsServices : public RecordingServices {
public:
    void saveSettingsAs(ViscometerInstrument&) override { ++savesAs; }
    int chooseSettings(ViscometerInstrument& instrument) override {
        ++choices;
        return RecordingServices::chooseSettings(instrument);
    }
    std::atomic<int> savesAs{0}, choices{0};
};

// The group configuration's archive: what it was asked to store and load.
class GroupRecords : public InstrumentArchive {
public:
    void deleteState(std::wstring) override {}
    void loadSettings(std::wstring id, ViscometerInstrument*, int) override { calls.push_back(L"load " + id); }
    void loadSettings(std::wstring, int, int, int) override {}
    int chooseSettings(ViscometerInstrument*) override { return 0; }
    int chooseGroup(const int*) override { return -1; }
    void listStates(std::vector<std::wstring>&, std::wstring) override {}
    void saveGroupSettingsAs(const int*) override {}
    void saveSettingsAs(ViscometerInstrument*) override {}
    void saveSettingsAs(int, int) override {}
    void saveSettings(std::wstring, int, int) override {}
    void saveSettings(std::wstring id, ViscometerInstrument*) override { calls.push_back(L"save " + id); }
    std::vector<std::wstring> calls;
};

// While its stored settings could not be read, the instrument's settings are neither saved under a
// name nor restored from one, by its own commands or its group's: the defaults it holds would be
// saved, or what was restored replaced once the record is read. The user is told why. Once read,
// the commands work again.
TEST_F(CTrayViscometerTest, SettingsThatCouldNotBeReadAreNeitherSavedUnderANameNorRestored) {
    const auto services = std::make_shared<UnreadSettingsServices>();
    services->readFails = true;
    services->chosen = 15;
    const std::wstring port = m_port + L"U";
    std::unique_ptr<CTrayViscometer> unread =
        CTrayViscometer::Create(ScriptedSetup(port, std::make_shared<ScriptedPeer>(), services, m_clock));
    ASSERT_TRUE(unread->SettingsUnread());
    const std::wstring refusal = unread->UnreadSettingsRefusal();
    EXPECT_EQ(refusal, platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrSettingsCommandUnread),
                                                 unread->PortAndAddress()));
    unread->setSettingsName(L"lab");

    for (int id : {5, 6}) // Save and Restore Instrument and Tray Settings
        EXPECT_TRUE(std::unique_ptr<Action>(unread->createAction(id))->edit());
    EXPECT_EQ(services->savesAs, 0);
    EXPECT_EQ(services->choices, 0);
    EXPECT_EQ(services->told(), (std::vector<std::wstring>{refusal, refusal}));

    GroupRecords records;
    const std::vector<GroupArchive::Slot> slots{{unread.get(), L'3', true}};
    const std::wstring name = L"night";
    EXPECT_EQ(GroupArchive::Save(records, name, {}, slots, nullptr).failures, std::vector<std::wstring>{refusal});
    EXPECT_EQ(GroupArchive::Restore(records, &name, slots, nullptr).failures, std::vector<std::wstring>{refusal});
    EXPECT_TRUE(records.calls.empty());
    EXPECT_EQ(unread->getSettingsName(), L"lab");

    services->readFails = false;
    ASSERT_TRUE(runUntil([&] { return !unread->SettingsUnread(); })) << "the settings were not read again";
    EXPECT_TRUE(unread->UnreadSettingsRefusal().empty());
    EXPECT_TRUE(std::unique_ptr<Action>(unread->createAction(5))->edit());
    EXPECT_EQ(services->savesAs, 1);
    EXPECT_TRUE(GroupArchive::Save(records, name, {}, slots, nullptr).failures.empty());
    EXPECT_EQ(records.calls, std::vector<std::wstring>{L"save night:3.LX41"});
    unread.reset();
    ORVANTA_CMN::GetPortManager().closePort(port);
}

TEST_F(CTrayViscometerTest, TheTextRecordRoundTripsTraysAndSecurityLevels) {
    struct Case {
        int positions;
    };
    for (const Case& c : {Case{13}, Case{50}}) {
        SCOPED_TRACE(c.positions);
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().samplesPerTray = c.positions;
        }
        m_driver->loadTray(ViscometerData::kRestoreSamples, m_driver->saveTray()); // resizes the trays
        {
            TrayOfSampleActions& tray = m_driver->Tray(1);
            std::lock_guard lock(tray.Lock());
            tray.Replace(c.positions - 1, std::unique_ptr<Action>(m_driver->createAction(1)));
            tray.GetAt(0)->setSampleID(L"S-7");
        }
        m_driver->GetActionSecurities(0)->SetLevel(L"Wash Configuration", 10);
        m_driver->GetActionSecurities(1)->SetLevel(L"LX41 Monitor Action", 100);
        const std::wstring text = m_driver->saveTray();
        EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 4 * c.positions + 20);

        m_driver->GetActionSecurities(0)->SetLevel(L"Wash Configuration", 50);
        m_driver->GetActionSecurities(1)->SetLevel(L"LX41 Monitor Action", 10);
        m_driver->loadTray(ViscometerData::kRestoreSamples, L"LX42\n" + text.substr(5));
        EXPECT_EQ(m_driver->GetActionSecurityLevel(L"Wash Configuration"), 50) << "another model's record";

        m_driver->loadTray(ViscometerData::kRestoreSamples, text);
        EXPECT_EQ(m_driver->GetActionSecurityLevel(L"Wash Configuration"), 10);
        EXPECT_EQ(m_driver->GetActionSecurities(1)->Level(L"LX41 Monitor Action"), 100);
        TrayOfSampleActions& tray = m_driver->Tray(1);
        std::lock_guard lock(tray.Lock());
        ASSERT_EQ(tray.GetSize(), c.positions);
        EXPECT_EQ(tray.GetAt(0)->getSampleID(), L"S-7");
        EXPECT_EQ(tray.GetAt(c.positions - 1)->getName(), L"Measure Viscosity Action");
        EXPECT_EQ(m_driver->saveTray(), text);
    }
}

TEST_F(CTrayViscometerTest, MenusFollowTheUserLevel) {
    struct Case {
        int level;
        int configEntries, serviceEntries;
    };
    auto count = [&](auto create) {
        int n = 0;
        try {
            for (;; ++n)
                std::unique_ptr<Action>(create(n));
        } catch (const InvalidException&) {
        }
        return n;
    };
    for (const Case& c : {Case{10, 11, 2}, Case{50, 11, 3}, Case{100, 12, 3}}) {
        SCOPED_TRACE(c.level);
        m_services->level = c.level;
        EXPECT_EQ(count([&](int i) { return m_driver->createConfigAction(i); }), c.configEntries);
        EXPECT_EQ(count([&](int i) { return m_driver->createServiceAction(i); }), c.serviceEntries);
    }
    EXPECT_THROW(m_driver->createServiceAction(-1), InvalidException);
    EXPECT_THROW(m_driver->createAction(20), InvalidException);
    EXPECT_THROW(m_driver->createActionByName(L"No action"), InvalidException);
    // The empty position's text is the user's language's; its name stays.
    platform::resources::setLanguageOverride("ru");
    EXPECT_EQ(CNullAction().getDescription(), L"Нет действия");
    platform::resources::setLanguageOverride("");
    EXPECT_EQ(CNullAction().getDescription(), L"No action");
    std::unique_ptr<Action> settings(m_driver->createActionByName(L"LX41 Instrument Settings"));
    EXPECT_EQ(settings->getDescription(), L"Save Instrument and Tray Settings");
    EXPECT_EQ(m_driver->GetActionSecurityLevel(L"Wash Configuration"), 50);

    // Applying a configuration action checks the level again, and a user below it hears why nothing opens.
    std::unique_ptr<Action> general(m_driver->createConfigAction(4));
    m_services->level = 10;
    EXPECT_FALSE(general->edit());
    ASSERT_EQ(m_services->told().size(), 1u);
    EXPECT_EQ(m_services->told()[0],
              L"\"" + general->getDescription() + L"\" needs a user of a higher level: log in as such a user first.");
    m_services->level = 50;
    EXPECT_TRUE(general->edit());
    EXPECT_EQ(m_services->told().size(), 1u);
}

TEST_F(CTrayViscometerTest, EachModelOpensTheWindowsItsModuleRegistered) {
    // Another build of the driver beside the TLX-41, as a variant module makes one.
    LegacyProfile variant = Tlx41Profile();
    variant.model = L"LX4V";
    const std::wstring port = m_port + L"V";
    ViscometerSetup setup = ScriptedSetup(port, std::make_shared<ScriptedPeer>(), m_services, m_clock);
    setup.profile = &variant;
    std::unique_ptr<CTrayViscometer> other = CTrayViscometer::Create(setup);
    const auto maker = [](std::wstring name) {
        return [name](CTrayViscometer&) -> std::unique_ptr<Action> { return std::make_unique<NamedAction>(name); };
    };
    struct Unregister {
        ~Unregister() {
            for (const wchar_t* model : {L"LX41", L"LX4V"})
                for (int id : {7, 8})
                    RegisterCatalogueAction(model, id, {});
        }
    } unregister;
    RegisterCatalogueAction(L"LX41", 7, maker(L"TLX-41 page"));
    RegisterCatalogueAction(L"LX4V", 7, maker(L"variant page"));
    RegisterCatalogueAction(L"LX41", 8, maker(L"TLX-41 tube page"));

    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(7))->getName(), L"TLX-41 page");
    EXPECT_EQ(std::unique_ptr<Action>(other->createAction(7))->getName(), L"variant page");
    // What a model's module did not register stays the catalogue's stand-in, never another model's.
    EXPECT_EQ(std::unique_ptr<Action>(m_driver->createAction(8))->getName(), L"TLX-41 tube page");
    EXPECT_EQ(std::unique_ptr<Action>(other->createAction(8))->getName(), L"Tube Configuration");
    other.reset();
    ORVANTA_CMN::GetPortManager().closePort(port);
}

} // namespace
} // namespace LX_41
