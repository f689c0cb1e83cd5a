#include "framework/CommonCommandAction.h"

#include "ActionTestSupport.h"

#include "framework/ActionContext.h"
#include "framework/HostClock.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ORVANTA_CMN;
using namespace ORVANTA_CMN::actiontest;

namespace {

class CommonCommandActionTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedAction> scripted(std::vector<std::wstring> codes) {
        return std::make_shared<ScriptedAction>(L"A", std::move(codes), m_instrument, m_log);
    }

    EventLog m_log;
    TestInstrument m_instrument{m_log};
    std::shared_ptr<LoggingActionWatcher> m_watcher = std::make_shared<LoggingActionWatcher>(m_log);
};

// Runs the action on a thread of the test's own, as an action thread would.
class BackgroundRun {
public:
    BackgroundRun(std::shared_ptr<IAction> action, std::shared_ptr<IActionWatcher> watcher, std::wstring context)
        : m_thread([=] { action->run(watcher, context); }) {}
    ~BackgroundRun() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

TEST(ActionContextTest, ParsesElementAndSampleKeepingTheLow8Bits) {
    struct Case {
        const wchar_t* text;
        std::vector<std::uint8_t> numbers;
    } const cases[] = {
        {L"", {}},
        {L"0,5", {0, 5}},
        {L"2", {2}},
        {L"300,1", {44, 1}},
        {L" 7,x,3", {7, ActionContext::kNone, 3}},
        {L"4,", {4, ActionContext::kNone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ActionContext::parse(c.text), c.numbers);
    }
    EXPECT_EQ(ActionContext::make(1, 12), L"1,12");
}

TEST_F(CommonCommandActionTest, ErrorRecordsCarryTrayAndSampleOfTheFirstContext) {
    struct Case {
        const wchar_t* context;
        std::uint8_t element, sample;
        std::uint8_t tray, sampleNumber;
    } const cases[] = {
        {L"x", 0xFF, 0xFF, 0, 0},
        {L"2", 2, 0xFF, 3, 0},
        {L"300,1", 44, 1, 45, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.context)));
        auto action = scripted({});
        auto logger = std::make_shared<RecordingErrorLogger>();
        action->SetErrorLogger(logger);
        action->ParseContext(c.context);
        EXPECT_EQ(action->ElementIndex(), c.element);
        EXPECT_EQ(action->SampleIndex(), c.sample);

        EXPECT_TRUE(action->ReportError(L"Tube not found", "sensor 2 silent", HVXCMN::HVXLevel0, false));
        ASSERT_EQ(logger->errors().size(), 1u);
        const auto record = logger->errors()[0];
        EXPECT_EQ(action->error(), record);
        EXPECT_EQ(record->message, L"Tube not found");
        EXPECT_EQ(record->developerMessage, "sensor 2 silent");
        EXPECT_EQ(record->tray, c.tray);
        EXPECT_EQ(record->sample, c.sampleNumber);
        EXPECT_EQ(record->instrumentID, L"TLX62 unit 7");
        EXPECT_EQ(record->instrumentType, L"TLX62");
        EXPECT_FALSE(record->timeStamp.is_not_a_date_time());

        // Already logged: kept as the action's error, not passed on.
        EXPECT_FALSE(action->ReportError(L"Second", "", HVXCMN::HVXLevel0, true));
        EXPECT_EQ(logger->errors().size(), 1u);
        EXPECT_EQ(action->error()->message, L"Second");
    }
}

TEST_F(CommonCommandActionTest, KeepsTheElementAndSampleOfTheFirstContext) {
    auto action = scripted({});
    EXPECT_FALSE(action->ValidElementIndex());
    action->ParseContext(L"");
    action->ParseContext(L"3,4");
    action->ParseContext(L"7,8");
    EXPECT_TRUE(action->ValidSampleIndex());
    EXPECT_EQ(action->ElementIndex(), 3);
    EXPECT_EQ(action->SampleIndex(), 4);
}

TEST_F(CommonCommandActionTest, AnErrorOfLevel1AbortsAndSignalsOnePause) {
    auto action = scripted({});
    auto client = action->ErrorClientFromThis();

    EXPECT_FALSE(client->processError(L"Warning only", HVXCMN::HVXLevel0, false)); // no logger set
    EXPECT_FALSE(action->signalPause());
    EXPECT_FALSE(action->CheckForAbort());

    client->processError(L"Bath fault", HVXCMN::HVXLevel1, false);
    EXPECT_TRUE(action->CheckForAbort());
    EXPECT_TRUE(action->signalPause());
    EXPECT_FALSE(action->signalPause());
    EXPECT_EQ(action->error()->message, L"Bath fault");
    EXPECT_EQ(action->error()->level, HVXCMN::HVXLevel1);
}

TEST_F(CommonCommandActionTest, RepliesAndErrorsForAnActionThatIsGoneAreDropped) {
    auto action = scripted({});
    action->ParseContext(L"1");
    const auto commandClient = action->CommandClientFromThis();
    const auto errorClient = action->ErrorClientFromThis();
    EXPECT_EQ(action->CommandClientFromThis(), commandClient);
    EXPECT_EQ(errorClient->elementIndex(), 1);

    action.reset();
    commandClient->notify(L"A0100", false);
    EXPECT_EQ(errorClient->elementIndex(), ActionContext::kNone);
    EXPECT_FALSE(errorClient->processError(L"Late", HVXCMN::HVXLevel1, false));
    EXPECT_EQ(m_log.count(L"reply A A0100"), 0u);
}

TEST_F(CommonCommandActionTest, AnAbortWhileAReplyIsAwaitedEndsTheCommandAndAbortsTheElement) {
    m_instrument.firmware().holdFirst(L"HLD");
    auto action = scripted({L"HLD", L"A02"});
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));
        EXPECT_EQ(action->status(), ActionRunning);
        action->abort();
        ASSERT_TRUE(m_log.waitFor(L"finish 1,0"));
    }
    EXPECT_EQ(action->status(), ActionAborted);
    EXPECT_EQ(action->error(), nullptr);
    EXPECT_EQ(m_log.count(L"instrument abort 1"), 1u);
    EXPECT_EQ(m_log.count(L"firmware A02"), 0u);
}

// The end of an operation shows only in the instrument's status: the action listens for statuses
// while it waits for that end, and a status that reaches it after it is gone touches nothing.
TEST_F(CommonCommandActionTest, ListensForTheInstrumentsStatusWhileAnOperationsEndIsAwaited) {
    m_instrument.setStatusQueryInterval(1);
    auto action = scripted({L"A01", L"A02"});
    action->setBusyPolls(3);
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done)
            m_instrument.refreshStatusClients();
    });
    // Stopped however the test ends: it calls the instrument, which the fixture owns.
    struct Stop {
        std::atomic<bool>& done;
        std::thread& driver;
        ~Stop() {
            done = true;
            if (driver.joinable())
                driver.join();
        }
    } stop{done, driver};
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        ASSERT_TRUE(m_log.waitFor(L"finish 1,0"));
    }
    done = true;
    driver.join();
    EXPECT_EQ(action->status(), ActionCompleted);
    EXPECT_EQ(m_instrument.statusClientsAdded(), 2);
    EXPECT_EQ(m_instrument.statusClientsRemoved(), 2);

    action.reset();
    m_instrument.refreshStatusClients(true);
}

// The pauses after a command's reply and after its operation last two status intervals of the host
// clock: with half a minute's interval the action ends as soon as a manual host clock has moved on.
TEST_F(CommonCommandActionTest, StatusPausesRunOnTheHostClock) {
    const auto clock = std::make_shared<HVXCMN::ManualClock>();
    setHostClock(clock);
    m_instrument.setStatusQueryInterval(30'000);
    auto action = scripted({L"A01"});
    std::atomic<bool> done{false};
    // Moves host time to the end of the pause under way, a minute at a time when none is.
    std::thread pump([&] {
        while (!done) {
            const auto limit = clock->now() + std::chrono::minutes(1);
            if (clock->advanceToNextEvent(limit) == limit)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    bool finished = false;
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        finished = m_log.waitFor(L"finish 1,0");
        done = true;
        pump.join();
        if (!finished)
            action->abort();
    }
    setHostClock(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(action->status(), ActionCompleted);
}

// Another thread cuts a pause short by waking it once its condition holds (an abort, say); a wake
// without it, or time standing still, leaves the pause going on.
TEST(HostPauseTest, AWakeEndsThePauseOnlyWhenItsConditionHolds) {
    const auto clock = std::make_shared<HVXCMN::ManualClock>();
    setHostClock(clock);
    const auto start = clock->now();
    HostPause pause;
    std::atomic<bool> cut{false};
    std::atomic<bool> ended{false};
    std::thread sleeper([&] {
        pause.sleepFor(std::chrono::hours(1), [&] { return cut.load(); });
        ended = true;
    });
    clock->settle(); // the pause sleeps
    pause.wake();
    clock->settle(); // and sleeps again
    EXPECT_FALSE(ended);
    cut = true;
    pause.wake();
    sleeper.join();
    setHostClock(nullptr);
    EXPECT_EQ(clock->now(), start);
}

TEST_F(CommonCommandActionTest, TheLateReplyOfAnAbortedCommandIsNotTakenForTheNextOne) {
    m_instrument.firmware().holdFirst(L"HLD");
    m_instrument.setReleaseOnAbort(false);
    auto action = scripted({L"HLD", L"A02"});
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));
        action->abort();
        ASSERT_TRUE(m_log.waitFor(L"finish 1,0"));
    }
    EXPECT_EQ(action->status(), ActionAborted);

    // Run again while the first command still waits for its answer, then let it come.
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        ASSERT_TRUE(m_log.waitFor(L"run A", 2));
        m_instrument.firmware().release();
        ASSERT_TRUE(m_log.waitFor(L"finish 1,0", 2));
    }
    EXPECT_EQ(action->status(), ActionCompleted);
    EXPECT_EQ(m_log.eventsStartingWith(L"reply "),
              (std::vector<std::wstring>{L"reply A HLD00", L"reply A HLD00", L"reply A A0200"}));
    // The run ended only after the reply of its own last command.
    const auto events = m_log.events();
    const auto reply = std::find(events.begin(), events.end(), L"reply A A0200");
    const auto finish = std::find(events.rbegin(), events.rend(), L"finish 1,0");
    ASSERT_NE(reply, events.end());
    ASSERT_NE(finish, events.rend());
    EXPECT_LT(reply - events.begin(), events.rend() - finish - 1);
}

// A command whose line cannot be made is never sent: the action ends with the refusal's own message
// as its error, not with a missing reply, and sends nothing after it.
TEST_F(CommonCommandActionTest, ACommandThatCannotBeMadeEndsTheActionWithTheRefusalsMessage) {
    auto action = scripted({L"A01", L"!02", L"A03"});
    {
        BackgroundRun run(action, m_watcher, L"1,0");
        ASSERT_TRUE(m_log.waitFor(L"finish 1,0"));
    }
    EXPECT_EQ(action->status(), ActionEndedWithError);
    ASSERT_NE(action->error(), nullptr);
    EXPECT_EQ(action->error()->message, L"The value of !02 is out of range.");
    EXPECT_EQ(action->error()->level, HVXCMN::HVXLevel1);
    EXPECT_EQ(m_log.eventsStartingWith(L"firmware "), std::vector<std::wstring>{L"firmware A01"});
    EXPECT_EQ(m_log.eventsStartingWith(L"reply "), std::vector<std::wstring>{L"reply A A0100"});
}

TEST_F(CommonCommandActionTest, WatchersSeeOnlyChangesOfTheOperationStatus) {
    auto action = scripted({L"A01", L"A01", L"B01"});
    action->setBusyPolls(3); // the instrument stays busy a while after each reply
    m_instrument.setStatusQueryInterval(1);
    action->run(m_watcher, L"0");
    EXPECT_EQ(action->status(), ActionCompleted);
    EXPECT_EQ(m_log.eventsStartingWith(L"status "), (std::vector<std::wstring>{L"status 0 A01", L"status 0 B01"}));
    EXPECT_EQ(m_log.eventsStartingWith(L"firmware "),
              (std::vector<std::wstring>{L"firmware A01", L"firmware A01", L"firmware B01"}));
}
