// The TLX62 test tray over the real driver and a scripted link: positions, the service actions it
// puts between the tests while it runs, pauses and the busy flag.

#include "tlx60/actions/tests/ActionTestSupport.h"

#include "framework/ActionDescription.h"
#include "framework/IAction.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/FormulatedOilsMethod.h"
#include "kincore/ITestActionTray.h"
#include "kincore/IWaitingResults.h"
#include "kincore/IWaitingRowArchive.h"
#include "kincore/KVSample.h"
#include "kincore/KVSampleArchiveFilter.h"
#include "kincore/MockKVArchive.h"
#include "kincore/NullAction.h"
#include "kincore/PreheatTypes.h"
#include "platform/system/tests/BlockedThread.h"
#include "tlx60/actions/MeasureKVAction.h"
#include "tlx60/actions/TestActionTray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tlx60actiontest;

constexpr std::uint8_t kTube = 0;
// Empty positions pass quickly.
constexpr std::chrono::milliseconds kNullRunTime{1};

std::shared_ptr<ORVANTA_CMN::UINT16DataItem> preheatType(ORVANTA_CMN::IAction& action) {
    return std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(
        dynamic_cast<ORVANTA_CMN::IConfigurable&>(action).getConfigParameter(L"Preheat Type", 0));
}

std::size_t countOf(const std::vector<std::wstring>& trace, const std::wstring& entry) {
    return std::size_t(std::count(trace.begin(), trace.end(), entry));
}

// Index of the n-th (from 0) occurrence of the entry; the trace's size when there is none.
std::size_t indexOf(const std::vector<std::wstring>& trace, const std::wstring& entry, std::size_t n = 0) {
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] == entry && n-- == 0)
            return i;
    }
    return trace.size();
}

// Asks the tray for a pause after the current test as soon as the first action of the run begins
// (a service action), so that the pause must wait for the end of the first test.
class PausingWatcher : public LoggingActionWatcher {
public:
    PausingWatcher(EventLog& log, KV_COMMON::ITestActionTray& tray) : LoggingActionWatcher(log), m_tray(tray) {}

    void onActionBegin(const std::wstring& context) override {
        LoggingActionWatcher::onActionBegin(context);
        if (!m_asked.exchange(true))
            m_tray.pause(true);
    }

private:
    KV_COMMON::ITestActionTray& m_tray;
    std::atomic<bool> m_asked{false};
};

// The test archive as the core keeps rows while the database refuses them for now: each row waits,
// held in memory only while inMemoryOnly says so; each question whether one is held is logged.
class WaitingArchive : public KV_COMMON::MockKVArchive, public KV_COMMON::IWaitingRowArchive {
public:
    static constexpr const wchar_t* kWhy = L"waits to be stored: the disk of the database is full";
    explicit WaitingArchive(EventLog& log) : m_log(log) {}

    std::optional<Guid> storeRow(const ORVANTA_CMN::ArchiveDataBase& data) override {
        storeData(data);
        const Guid row = Guid::create();
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(row);
        return row;
    }
    std::wstring whyItWaits(const Guid& row) override { return waits(row) ? kWhy : L""; }
    bool waitsInMemoryOnly(const Guid& row) override {
        m_log.add(L"asked in memory");
        return inMemoryOnly && waits(row);
    }
    void notifyMonitors() override { m_log.add(L"monitors told"); }
    void storeWaiting() {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
    }
    std::atomic<bool> inMemoryOnly{true};

private:
    bool waits(const Guid& row) {
        std::lock_guard lock(m_mutex);
        return std::find(m_waiting.begin(), m_waiting.end(), row) != m_waiting.end();
    }
    EventLog& m_log;
    std::mutex m_mutex;
    std::vector<Guid> m_waiting;
};

class TestActionTrayTest : public ::testing::Test {
protected:
    void makeRig(double firmwareVersion, bool endOfTrayPause) {
        m_tray.reset();
        m_rig = std::make_unique<DriverRig>(m_log, firmwareVersion);
        TubeRecord tube;
        tube.endOfTrayPause = endOfTrayPause;
        m_rig->setTubes(tube, TubeRecord{});
        ASSERT_TRUE(m_rig->waitForStatus());
        Answer drain;
        drain.busyPolls = 2;
        drain.setsResult = true;
        drain.result = {300.0, 1};
        m_rig->link().always(L"SD", drain);
        m_tray = TLX60::TestActionTray::create(m_rig->driver(), kTube, kNullRunTime);
    }

    void SetUp() override { makeRig(kFirmware116, true); }

    void TearDown() override {
        m_tray.reset();
        m_rig.reset();
    }

    std::shared_ptr<ORVANTA_CMN::IAction> makeTest(const ORVANTA_CMN::ActionDescription& method, std::uint16_t type,
                                                   const std::wstring& id,
                                                   std::shared_ptr<ORVANTA_CMN::IArchive> archive = nullptr) {
        const auto action = TLX60::MeasureKVAction::create(m_rig->driver(), m_rig->driver().getTestMethodCopy(method, kTube),
                                                           archive ? archive : m_archive, kTube, std::wstring());
        const auto item = preheatType(*action);
        EXPECT_TRUE(item);
        if (item)
            item->setDataValue(type);
        // Within the instrument's range, as the method parameters read from an instrument are.
        dynamic_cast<ORVANTA_CMN::IConfigurable&>(*action).getConfigParameter(L"Preheat Temperature", 0)->setValue(
            L"60", false);
        action->setID(id);
        return action;
    }

    std::vector<std::shared_ptr<KV_COMMON::KVSample>> archived() {
        ORVANTA_CMN::ArchiveDataList records;
        m_archive->retrieveData(records, KV_COMMON::KVSampleArchiveFilter());
        std::vector<std::shared_ptr<KV_COMMON::KVSample>> samples;
        for (const auto& record : records)
            samples.push_back(std::dynamic_pointer_cast<KV_COMMON::KVSample>(record));
        return samples;
    }

    EventLog m_log;
    std::unique_ptr<DriverRig> m_rig;
    std::shared_ptr<KV_COMMON::MockKVArchive> m_archive = std::make_shared<KV_COMMON::MockKVArchive>();
    std::shared_ptr<KV_COMMON::ITestActionTray> m_tray;
};

TEST_F(TestActionTrayTest, PositionsAreEditedByTestIndex) {
    EXPECT_EQ(m_tray->getTraySize(), 14);
    EXPECT_EQ(m_tray->actionStatus(13), ORVANTA_CMN::ActionNotStarted);
    EXPECT_EQ(m_tray->currentRunningIndex(), KV_COMMON::ITestActionTray::INVALID_INDEX);

    const auto first = makeTest(KV_COMMON::BaseOilsMethod::methodDescription(), KV_COMMON::SerializePreheat, L"A");
    const auto second = makeTest(KV_COMMON::DieselFuelsMethod::methodDescription(), KV_COMMON::NoPreheat, L"B");
    EXPECT_FALSE(m_tray->insertAction(first, 14, false));
    ASSERT_TRUE(m_tray->insertAction(first, 2, false));
    EXPECT_EQ(m_tray->getAction(2), first);
    EXPECT_EQ(first->getContext(), L"0,2,255");

    // Inserted before position 1: the test at 2 moves on to 3 and is renumbered.
    ASSERT_TRUE(m_tray->insertAction(second, 1, true));
    EXPECT_EQ(m_tray->getAction(1), second);
    EXPECT_EQ(m_tray->getAction(3), first);
    EXPECT_EQ(first->getContext(), L"0,3,255");
    ASSERT_TRUE(m_tray->removeAction(1, true));
    EXPECT_EQ(m_tray->getAction(2), first);
    EXPECT_EQ(first->getContext(), L"0,2,255");
    EXPECT_FALSE(m_tray->removeAction(14, false));

    auto& preheat = dynamic_cast<KV_COMMON::IPreheatableCollection&>(*m_tray);
    EXPECT_FALSE(preheat.preheatEnabled(2));
    preheat.enablePreheatAll();
    EXPECT_TRUE(preheat.preheatEnabled(2));
    EXPECT_FALSE(preheat.preheatEnabled(0));
    preheat.disablePreheat(2);
    EXPECT_FALSE(preheat.preheatEnabled(2));
    EXPECT_TRUE(m_tray->modifiablePosition(2));
}

TEST_F(TestActionTrayTest, TrayRunsEndToEndWithServiceActionsAndPauses) {
    const auto noPreheat = makeTest(KV_COMMON::BaseOilsMethod::methodDescription(), KV_COMMON::NoPreheat, L"S0");
    const auto serialized = makeTest(KV_COMMON::DieselFuelsMethod::methodDescription(), KV_COMMON::SerializePreheat, L"S1");
    const auto maximum =
        makeTest(KV_COMMON::FormulatedOilsMethod::methodDescription(), KV_COMMON::PreheatForMaximumTime, L"S3");
    ASSERT_TRUE(m_tray->insertAction(noPreheat, 0, false));
    ASSERT_TRUE(m_tray->insertAction(serialized, 1, false));
    ASSERT_TRUE(m_tray->insertAction(maximum, 3, false));

    ASSERT_TRUE(m_tray->start(std::make_shared<PausingWatcher>(m_log, *m_tray),
                              std::make_shared<LoggingThreadWatcher>(m_log)));
    EXPECT_FALSE(m_tray->start(nullptr, nullptr));

    // The pause asked for while the first service action ran comes after the first test.
    ASSERT_TRUE(m_log.waitFor(L"pause 1"));
    std::vector<std::wstring> trace = m_rig->link().trace();
    EXPECT_EQ(trace, (std::vector<std::wstring>{L"HM", L"PP", L"PP", L"SM", L"SP", L"TS", L"AT", L"SD", L"SP", L"TS",
                                                L"AT", L"SD", L"SW", L"WP"}));
    EXPECT_FALSE(m_tray->pausePending());
    EXPECT_TRUE(m_tray->paused());
    EXPECT_FALSE(m_rig->driver().busy(kTube));
    const std::vector<std::wstring> begins = m_log.eventsStartingWith(L"begin ");
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins.front(), L"begin 0,0,255");

    m_tray->resume();
    // Firmware above 1.12 with "End Of Tray Pause" set pauses after the last position.
    ASSERT_TRUE(m_log.waitFor(L"pause 14"));
    EXPECT_FALSE(m_rig->driver().busy(kTube));
    m_tray->resume();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_FALSE(m_rig->driver().busy(kTube));
    EXPECT_EQ(m_log.count(L"busy 1 0"), 3u);

    trace = m_rig->link().trace();
    EXPECT_EQ(countOf(trace, L"HM"), 1u);
    EXPECT_EQ(countOf(trace, L"SM"), 3u);
    // The serialized preheat of the second test starts after the first test; the empty position
    // before the third test moves the tray there and starts that test's preheat, now serialized.
    EXPECT_EQ(countOf(trace, L"PH"), 2u);
    EXPECT_GT(indexOf(trace, L"PH"), indexOf(trace, L"WP"));
    EXPECT_LT(indexOf(trace, L"PH"), indexOf(trace, L"SM", 1));
    EXPECT_EQ(countOf(trace, L"PM"), 1u);
    EXPECT_GT(indexOf(trace, L"PM"), indexOf(trace, L"WP", 1));
    EXPECT_LT(indexOf(trace, L"PH", 1), indexOf(trace, L"SM", 2));
    std::wstring move;
    for (const std::wstring& line : m_rig->link().sent()) {
        if (traceEntry(line, 1) == L"PM")
            move = line;
    }
    EXPECT_EQ(move, L"/0CPM000200\r");
    EXPECT_EQ(preheatType(*maximum)->getValue(), KV_COMMON::SerializePreheat);
    // Each position's preheat parameters go ahead of it, the first test's at the start.
    EXPECT_EQ(countOf(trace, L"PP"), 15u);

    std::vector<std::uint8_t> positions;
    for (const auto& sample : archived())
        positions.push_back(sample->sampleIndex());
    EXPECT_EQ(positions, (std::vector<std::uint8_t>{0, 1, 3}));
    // The list is reset for the next run.
    EXPECT_EQ(m_tray->actionStatus(0), ORVANTA_CMN::ActionNotStarted);
    EXPECT_NE(m_tray->getAction(0), noPreheat);
}

// A test whose result waits in memory only (neither the database nor the file beside it took it)
// holds the tray: the next test does not begin until the row is on disk, the error monitor says why,
// the test's line says that its result waits, and the program's record of an abort names it; the
// tray goes on by itself once the row is safe. An abort ends the hold at once; a pause at once
// pauses the tray in the hold, which goes on after the resume.
TEST_F(TestActionTrayTest, AResultHeldInMemoryOnlyHoldsTheNextTestUntilItIsOnDisk) {
    enum class InTheHold { released, pausedAtOnce, aborted };
    for (const InTheHold mode : {InTheHold::released, InTheHold::pausedAtOnce, InTheHold::aborted}) {
        SCOPED_TRACE(mode == InTheHold::aborted        ? "aborted in the hold"
                     : mode == InTheHold::pausedAtOnce ? "paused at once in the hold"
                                                       : "released");
        makeRig(kFirmware116, false);
        const auto archive = std::make_shared<WaitingArchive>(m_log);
        const std::size_t asked = m_log.count(L"asked in memory"), finishes = m_log.count(L"thread finish");
        const auto first = makeTest(KV_COMMON::BaseOilsMethod::methodDescription(), KV_COMMON::NoPreheat, L"A", archive);
        const auto second = makeTest(KV_COMMON::BaseOilsMethod::methodDescription(), KV_COMMON::NoPreheat, L"B", archive);
        ASSERT_TRUE(m_tray->insertAction(first, 0, false));
        ASSERT_TRUE(m_tray->insertAction(second, 1, false));
        ASSERT_TRUE(m_tray->start(nullptr, std::make_shared<LoggingThreadWatcher>(m_log)));

        // Asked again after the first answer: the tray's thread is in the hold.
        ASSERT_TRUE(m_log.waitFor(L"asked in memory", asked + 2));
        EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 1u) << "the next test began";
        const auto errors = m_rig->logger()->errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back()->sampleID, L"A");
        EXPECT_EQ(errors.back()->sample, 1);
        EXPECT_EQ(errors.back()->message,
                  L"The result of sample 1 (A) waits to be stored: the disk of the database is full. It is held in "
                  L"memory only, so the tray does not begin its next sample until it is on disk; the tray then "
                  L"goes on by itself.");
        EXPECT_EQ(first->status(), ORVANTA_CMN::ActionCompleted) << "a held result is no error of the test";
        auto& results = dynamic_cast<KV_COMMON::IWaitingResults&>(*first);
        EXPECT_EQ(results.waitingLine(L"3.000 cSt"), std::wstring(L"3.000 cSt \u2014 ") + WaitingArchive::kWhy);
        EXPECT_GE(m_log.count(L"monitors told"), 1u) << "the line is shown again as soon as the row waits";
        TLX60::TestActionTray::RunProgress progress;
        ASSERT_TRUE(TLX60::TestActionTray::runProgressOn(m_rig->driver(), kTube, progress));
        ASSERT_EQ(progress.waiting.size(), 1u);
        EXPECT_EQ(progress.waiting[0].index, 0);
        EXPECT_EQ(progress.waiting[0].sampleID, L"A");

        if (mode == InTheHold::pausedAtOnce) {
            const std::size_t pauses = m_log.count(L"pause 1"), resumes = m_log.count(L"resume 1");
            m_tray->pause(false);
            ASSERT_TRUE(m_log.waitFor(L"pause 1", pauses + 1)) << "not paused while the result is held";
            EXPECT_FALSE(m_rig->driver().busy(kTube));
            m_tray->resume();
            ASSERT_TRUE(m_log.waitFor(L"resume 1", resumes + 1));
            // Held still: asked again once resumed.
            ASSERT_TRUE(m_log.waitFor(L"asked in memory", m_log.count(L"asked in memory") + 1));
            EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 1u) << "the next test began while the result was held";
            archive->inMemoryOnly = false;
            ASSERT_TRUE(m_log.waitFor(L"thread finish", finishes + 1));
            EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 2u);
            EXPECT_EQ(m_log.count(L"pause 1"), pauses + 1) << "paused twice";
            continue;
        }
        if (mode == InTheHold::aborted) {
            m_tray->abort();
            ASSERT_TRUE(m_log.waitFor(L"thread finish", finishes + 1));
            EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 1u);
            EXPECT_FALSE(m_tray->running());
            continue;
        }
        // A pause after the current test asked for in the hold comes before the next test.
        const std::size_t pauses = m_log.count(L"pause 1");
        m_tray->pause(true);
        archive->inMemoryOnly = false; // the row is in the file beside the database
        ASSERT_TRUE(m_log.waitFor(L"pause 1", pauses + 1)) << testing::PrintToString(m_log.events());
        EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 1u);
        m_tray->resume();
        ASSERT_TRUE(m_log.waitFor(L"thread finish", finishes + 1));
        EXPECT_EQ(countOf(m_rig->link().trace(), L"SM"), 2u);
        EXPECT_EQ(second->status(), ORVANTA_CMN::ActionCompleted);
        archive->storeWaiting();
        EXPECT_EQ(results.waitingLine(L"3.000 cSt"), L"3.000 cSt");
    }
}

TEST_F(TestActionTrayTest, EndOfTrayPauseFollowsFirmwareAndSetting) {
    struct Case {
        double firmware;
        bool setting;
        bool pauses;
    };
    for (const Case& c : {Case{1.12, false, true}, Case{1.16, false, false}, Case{1.16, true, true}}) {
        SCOPED_TRACE(std::to_string(c.firmware) + (c.setting ? " pause set" : " pause not set"));
        makeRig(c.firmware, c.setting);
        const std::size_t finishes = m_log.count(L"thread finish");
        const std::size_t pauses = m_log.count(L"pause 14");
        ASSERT_TRUE(m_tray->start(nullptr, std::make_shared<LoggingThreadWatcher>(m_log)));
        if (c.pauses) {
            ASSERT_TRUE(m_log.waitFor(L"pause 14", pauses + 1));
            m_tray->resume();
        }
        ASSERT_TRUE(m_log.waitFor(L"thread finish", finishes + 1));
        EXPECT_EQ(m_log.count(L"pause 14"), pauses + (c.pauses ? 1 : 0));
        const auto trace = m_rig->link().trace();
        EXPECT_EQ(countOf(trace, L"HM"), 1u);
        EXPECT_EQ(countOf(trace, L"SM"), 0u);
    }
}

} // namespace

namespace {

TEST_F(TestActionTrayTest, ARestartWhileTheLastRunEndsKeepsWhatItPutIn) {
    makeRig(kFirmware116, false);
    // Holds the end of the first run between the stop of its thread and the reset of the list.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        bool held = false;
    };
    const auto gate = std::make_shared<Gate>();
    m_rig->driver().onBusyFlag([gate](bool busy, std::uint8_t) {
        std::unique_lock lock(gate->mutex);
        if (busy || std::exchange(gate->held, true))
            return;
        gate->opened.notify_all();
        gate->opened.wait(lock, [&] { return gate->open; });
    });
    const auto openGate = [gate] {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
    };
    // The thread's end must go on however the test ends.
    const std::shared_ptr<void> opener(nullptr, [openGate](void*) { openGate(); });
    const auto threadWatcher = std::make_shared<LoggingThreadWatcher>(m_log);
    ASSERT_TRUE(m_tray->start(nullptr, threadWatcher));
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->opened.wait_for(lock, kEventDeadline, [&] { return gate->held; }));
    }

    const auto next = std::make_shared<KV_COMMON::NullAction>(kNullRunTime);
    std::promise<pid_t> restarterId;
    auto restart = std::async(std::launch::async, [&] {
        restarterId.set_value(threadtest::currentThreadId());
        // One after the other: as two arguments of one call they may come in either order, and an
        // insert behind the worker of a run already started is refused.
        const bool inserted = m_tray->insertAction(next, 0, false);
        return std::make_pair(inserted, m_tray->start(nullptr, threadWatcher));
    });
    // No return before the gate opens: the restart's future waits for the restart when it goes.
    const auto restarted = [&] { return restart.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    EXPECT_TRUE(threadtest::waitUntilBlockedOrDone(restarterId.get_future().get(), restarted, kEventDeadline));
    // A restart that does not wait for the end of the last run is over before that end goes on.
    EXPECT_FALSE(restarted());
    openGate();
    ASSERT_EQ(restart.wait_for(kEventDeadline), std::future_status::ready);
    EXPECT_EQ(restart.get(), std::make_pair(true, true));

    ASSERT_TRUE(m_log.waitFor(L"thread finish", 2));
    EXPECT_EQ(next->status(), ORVANTA_CMN::ActionCompleted);
    EXPECT_EQ(m_log.eventsStartingWith(L"busy "),
              (std::vector<std::wstring>{L"busy 1 0", L"busy 0 0", L"busy 1 0", L"busy 0 0"}));
}

} // namespace
