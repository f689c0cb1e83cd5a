/*
 * Runs whole jobs through ActionThread and checks what its watchers are told, which actions run,
 * and how pause, abort, removal, insertion and failures change that. The worker, the link's output
 * thread and the test thread meet in an EventLog: a test waits there for an event that shows where
 * the worker stands, acts on the thread, then compares the log. A held firmware command keeps the
 * worker at a known action meanwhile. Failures reach one recording sink for the whole program,
 * which is emptied before each test.
 */
#include "framework/ActionThread.h"

#include "ActionTestSupport.h"

#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace ORVANTA_CMN;
using namespace ORVANTA_CMN::actiontest;

namespace {

// What worker threads hand to the process-wide logger.
class RecordingExceptionSink : public HVXCMN::IAppExceptionLogger {
public:
    struct Entry {
        std::string what;
        HVXCMN::HVXExceptionLevel level;
    };

    // An exception that carries no level tag is recorded as HVXLevel0, so a test cannot tell it
    // from one tagged with that level. The text is copied, since the exception is only lent for
    // the call.
    void logException(const HVXCMN::HVXException& exception) override {
        const auto* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(exception);
        std::lock_guard lock(m_mutex);
        m_entries.push_back({exception.what(), level ? *level : HVXCMN::HVXLevel0});
    }

    // Reads and empties the list under one lock: an entry logged by a worker meanwhile lands in
    // this result or in the next one, never in both.
    std::vector<Entry> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Installed before anything in this program asks for the logger.
const std::shared_ptr<RecordingExceptionSink> g_exceptionSink = [] {
    auto sink = std::make_shared<RecordingExceptionSink>();
    HVXCMN::InitializeAppExcptnLogger(sink);
    return sink;
}();

// An action without an instrument: runs its body between the watcher's begin and finish.
class StubAction : public IAction {
public:
    StubAction(std::wstring name, EventLog& log, std::function<void()> body = {})
        : m_name(std::move(name)), m_log(log), m_body(std::move(body)) {}

    void abort() override {}
    const ActionDescription& description() const override { return m_description; }
    bool disabled() const override { return false; }
    std::shared_ptr<ErrorInfo> error() const override { return nullptr; }
    std::wstring getContext() const override { return {}; }
    std::wstring getID() const override { return {}; }
    bool mustConfigure() const override { return false; }
    void refresh() override {}
    bool rerunAfterSignalPause() const override { return false; }
    // An exception from the body leaves before the finish call, so the watcher then has a begin
    // without a finish from here. The failure test relies on this: its counts match only if the
    // thread makes the outstanding call itself.
    void run(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) override {
        if (watcher)
            watcher->onActionBegin(context);
        m_log.add(L"run " + m_name);
        if (m_body)
            m_body();
        if (watcher)
            watcher->onActionFinish(context);
    }
    void setContext(const std::wstring&) override {}
    void setID(const std::wstring&) override {}
    bool signalPause() override { return false; }
    ActionStatus status() const override { return ActionNotStarted; }

private:
    const std::wstring m_name;
    EventLog& m_log;
    const std::function<void()> m_body;
    const ActionDescription m_description;
};

// An element that never reports the end of its operation, not even after it is told to abort. Logs
// "busy <name>" when the action first asks.
class NeverFinishingAction : public ScriptedAction {
public:
    NeverFinishingAction(std::wstring name, std::vector<std::wstring> codes, TestInstrument& instrument,
                         EventLog& log)
        : ScriptedAction(name, std::move(codes), instrument, log), m_name(name), m_log(log) {}

protected:
    // True means still busy, so the action keeps polling. The exchange returns the previous value,
    // which is false at the first poll alone; later polls log nothing and the test can wait for
    // one clear event.
    bool WaitForOperationFinish() override {
        if (!m_asked.exchange(true))
            m_log.add(L"busy " + m_name);
        return true;
    }

private:
    const std::wstring m_name;
    EventLog& m_log;
    std::atomic<bool> m_asked{false};
};

// An action that, once begun, waits at a gate before it loads its commands and clears its abort
// request: the moment in which a stop for the thread may reach it before its run has truly begun.
class GatedAction : public ScriptedAction {
public:
    GatedAction(std::wstring name, std::vector<std::wstring> codes, TestInstrument& instrument, EventLog& log)
        : ScriptedAction(name, std::move(codes), instrument, log), m_log(log) {}

    void abort() override {
        m_log.add(L"told to abort");
        ScriptedAction::abort();
    }
    void open() {
        {
            // The flag changes under the mutex, so the wake-up cannot fall between the other
            // side's check and its wait. It is not set back: a second run would pass straight
            // through.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

protected:
    void LoadCommandVector() override {
        m_log.add(L"at the gate");
        {
            std::unique_lock lock(m_mutex);
            // The condition is checked before the first wait, so a gate opened between the log
            // entry above and this line does not leave the action waiting. The block ends the lock
            // before the commands are loaded.
            m_opened.wait(lock, [this] { return m_open; });
        }
        ScriptedAction::LoadCommandVector();
    }

private:
    EventLog& m_log;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class ActionThreadTest : public ::testing::Test {
protected:
    void SetUp() override { g_exceptionSink->take(); }

    std::shared_ptr<ScriptedAction> scripted(const std::wstring& name, std::vector<std::wstring> codes,
                                             bool rerunAfterSignalPause = true) {
        return std::make_shared<ScriptedAction>(name, std::move(codes), m_instrument, m_log, rerunAfterSignalPause);
    }

    // A thread over the actions, started with the logging watchers and the context "0,5".
    std::shared_ptr<IActionThread> startThread(const std::vector<std::shared_ptr<IAction>>& actions) {
        // Each action is appended, so its place in the vector is the index seen in the events. The
        // checks are EXPECT and not ASSERT because the fatal macros do not work in a function that
        // returns a value.
        auto thread = ActionThread::create();
        for (const auto& action : actions)
            EXPECT_TRUE(thread->addAction(action, IActionThread::kNoIndex, false));
        EXPECT_TRUE(thread->start(m_actionWatcher, L"0,5", m_threadWatcher));
        return thread;
    }

    // Declared first and so destroyed last: the instrument, the watchers and the scripted actions
    // keep references to it, and the link's output thread may still log while the instrument is
    // being taken down.
    EventLog m_log;
    TestInstrument m_instrument{m_log};
    std::shared_ptr<LoggingActionWatcher> m_actionWatcher = std::make_shared<LoggingActionWatcher>(m_log);
    std::shared_ptr<LoggingThreadWatcher> m_threadWatcher = std::make_shared<LoggingThreadWatcher>(m_log);
};

} // namespace

TEST_F(ActionThreadTest, CallsWatchersInOrderAndIsUsedForOneJob) {
    auto first = scripted(L"A", {L"A01"});
    auto second = scripted(L"B", {L"B01"});
    auto thread = startThread({first, second});
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));

    // Status texts are left out: whether one comes before or after its reply depends on timing.
    std::vector<std::wstring> events = m_log.events();
    std::erase_if(events, [](const std::wstring& event) { return event.rfind(L"status ", 0) == 0; });
    // The worker announces index 2, one past the last action, before it finishes. For code A01 the
    // line "/0A01\r" goes out, the firmware answers "-0A0100\r", and the action is handed "A0100",
    // the code followed by 00.
    EXPECT_EQ(events, (std::vector<std::wstring>{
                          L"thread begin",
                          L"pre 0", L"begin 0,5", L"run A", L"firmware A01", L"reply A A0100", L"finish 0,5", L"post 0",
                          L"pre 1", L"begin 0,5", L"run B", L"firmware B01", L"reply B B0100", L"finish 0,5", L"post 1",
                          L"pre 2", L"thread finish"}));
    EXPECT_EQ(first->status(), ActionCompleted);
    EXPECT_EQ(thread->actionStatus(1), ActionCompleted);
    EXPECT_EQ(thread->actionStatus(2), ActionNoAction);
    EXPECT_EQ(first->commands()[0]->appliedContext(), L"0,5");
    // The wait above ends the moment the finish is logged, so the worker has to give up its
    // running state before it tells the watcher; the other order would make this check fail now
    // and then.
    EXPECT_FALSE(thread->running());

    // Finished: the worker has passed the end, so there is nothing to start or to add to.
    EXPECT_FALSE(thread->start(m_actionWatcher, L"0,5", m_threadWatcher));
    EXPECT_FALSE(thread->addAction(scripted(L"C", {L"C01"}), 2, false));
    EXPECT_EQ(m_log.count(L"thread begin"), 1u);
}

TEST_F(ActionThreadTest, StartWithoutActionsCallsNoWatcher) {
    auto thread = ActionThread::create();
    EXPECT_FALSE(thread->start(m_actionWatcher, L"", m_threadWatcher));
    EXPECT_FALSE(thread->running());
    EXPECT_TRUE(m_log.events().empty());
}

TEST_F(ActionThreadTest, InstantPauseAbortsTheRunningActionAndRunsItAgainAfterResume) {
    // The firmware forgets the code once it has held it, so HLD waits in the first run of B and is
    // answered at once in the second, which then gets on to B02.
    m_instrument.firmware().holdFirst(L"HLD");
    auto first = scripted(L"A", {L"A01"});
    auto held = scripted(L"B", {L"HLD", L"B02"});
    auto last = scripted(L"C", {L"C01"});
    auto thread = startThread({first, held, last});
    ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));

    thread->pause(false);
    ASSERT_TRUE(m_log.waitFor(L"pause 1"));
    EXPECT_TRUE(thread->paused());
    EXPECT_EQ(held->status(), ActionAborted);
    EXPECT_EQ(m_log.count(L"instrument abort 0"), 1u);
    EXPECT_EQ(m_log.count(L"firmware B02"), 0u);
    // The aborted command's late reply has reached the action before the rerun is allowed.
    ASSERT_TRUE(m_log.waitFor(L"reply B HLD00"));

    thread->resume();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.eventsStartingWith(L"run "), (std::vector<std::wstring>{L"run A", L"run B", L"run B", L"run C"}));
    // The prefix takes in pre, post and pause but not resume, which is counted below. Index 1 is
    // left with post 1, paused at and then announced again, because the worker does not move on
    // from an action it has to repeat.
    EXPECT_EQ(m_log.eventsStartingWith(L"p"),
              (std::vector<std::wstring>{L"pre 0", L"post 0", L"pre 1", L"post 1", L"pause 1", L"pre 1", L"post 1",
                                         L"pre 2", L"post 2", L"pre 3"}));
    EXPECT_EQ(m_log.count(L"resume 1"), 1u);
    EXPECT_EQ(held->status(), ActionCompleted);
    EXPECT_FALSE(thread->paused());
}

TEST_F(ActionThreadTest, PauseAfterCurrentLetsTheActionFinishFirst) {
    m_instrument.firmware().holdFirst(L"HLD");
    auto held = scripted(L"A", {L"HLD"});
    auto next = scripted(L"B", {L"B01"});
    auto thread = startThread({held, next});
    ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));

    // Nothing is interrupted here: the request stays pending while HLD is held, and turns into a
    // pause after the release lets A complete. The pause is then reported with index 1, the action
    // to come, since A at 0 is done.
    thread->pause(true);
    EXPECT_TRUE(thread->pausePending());
    EXPECT_FALSE(thread->paused());
    m_instrument.firmware().release();
    ASSERT_TRUE(m_log.waitFor(L"pause 1"));
    EXPECT_EQ(held->status(), ActionCompleted);
    EXPECT_EQ(next->status(), ActionNotStarted);
    EXPECT_TRUE(thread->paused());
    EXPECT_FALSE(thread->pausePending());
    EXPECT_EQ(m_log.count(L"instrument abort 0"), 0u);

    thread->resume();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.eventsStartingWith(L"run "), (std::vector<std::wstring>{L"run A", L"run B"}));
    EXPECT_EQ(m_log.eventsStartingWith(L"resume "), std::vector<std::wstring>{L"resume 1"});
    EXPECT_EQ(next->status(), ActionCompleted);
}

TEST_F(ActionThreadTest, AnInstrumentErrorPausesAtOnceAndRerunsAnActionThatAsksForIt) {
    // The error comes ahead of the answer to ER1, on the link's output thread, and the firmware
    // drops the entry after one use. The first run thus ends at ER1 and never sends E02; the run
    // after resume gets through both commands.
    m_instrument.firmware().failFirst(L"ER1", HVXCMN::HVXLevel1);
    auto failing = scripted(L"E", {L"ER1", L"E02"}, true);
    auto next = scripted(L"N", {L"N01"});
    auto thread = startThread({failing, next});
    ASSERT_TRUE(m_log.waitFor(L"pause 0"));
    EXPECT_TRUE(thread->paused());
    EXPECT_EQ(failing->status(), ActionEndedWithError);
    ASSERT_NE(failing->error(), nullptr);
    EXPECT_EQ(failing->error()->message, L"Bath temperature out of range");
    EXPECT_EQ(m_log.count(L"firmware E02"), 0u);

    thread->resume();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.eventsStartingWith(L"run "), (std::vector<std::wstring>{L"run E", L"run E", L"run N"}));
    EXPECT_EQ(m_log.eventsStartingWith(L"resume "), std::vector<std::wstring>{L"resume 0"});
    EXPECT_EQ(failing->status(), ActionCompleted);
    EXPECT_EQ(m_instrument.logger()->errors().size(), 1u);
}

TEST_F(ActionThreadTest, AnInstrumentErrorPausesBeforeTheNextActionWhenNoRerunIsWanted) {
    m_instrument.firmware().failFirst(L"ER1", HVXCMN::HVXLevel1);
    // With the last argument false the same error lets the worker step past E before it pauses: it
    // reports index 1 where the rerun case reports 0, and E keeps its error status to the end of
    // the job.
    auto failing = scripted(L"E", {L"ER1", L"E02"}, false);
    auto next = scripted(L"N", {L"N01"});
    auto thread = startThread({failing, next});
    ASSERT_TRUE(m_log.waitFor(L"pause 1"));
    EXPECT_EQ(failing->status(), ActionEndedWithError);
    EXPECT_EQ(next->status(), ActionNotStarted);

    thread->resume();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.eventsStartingWith(L"run "), (std::vector<std::wstring>{L"run E", L"run N"}));
    EXPECT_EQ(failing->status(), ActionEndedWithError);
    EXPECT_EQ(next->status(), ActionCompleted);
}

TEST_F(ActionThreadTest, AbortStopsTheWorkerInTheMiddleOfACommand) {
    m_instrument.firmware().holdFirst(L"HLD");
    auto held = scripted(L"A", {L"HLD", L"A02"});
    auto next = scripted(L"B", {L"B01"});
    auto thread = startThread({held, next});
    ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));

    // Called from outside the worker, abort returns after the worker has ended, so the checks
    // below need no waiting and the finish must already be in the log.
    thread->abort();
    EXPECT_FALSE(thread->running());
    EXPECT_EQ(m_log.count(L"thread finish"), 1u);
    EXPECT_EQ(m_log.count(L"instrument abort 0"), 1u);
    EXPECT_EQ(held->status(), ActionAborted);
    EXPECT_EQ(m_log.count(L"run B"), 0u);
    EXPECT_EQ(m_log.count(L"firmware A02"), 0u);
    EXPECT_EQ(thread->currentRunningIndex(), IActionThread::kNoIndex);
    // Stopped, not finished: the list still takes actions.
    EXPECT_TRUE(thread->addAction(scripted(L"C", {L"C01"}), 2, false));
}

TEST_F(ActionThreadTest, AbortIsNotHeldUpByAnElementThatNeverFinishes) {
    auto action =
        std::make_shared<NeverFinishingAction>(L"A", std::vector<std::wstring>{L"A01"}, m_instrument, m_log);
    auto thread = startThread({action});
    ASSERT_TRUE(m_log.waitFor(L"busy A"));

    // Returns only once the worker has ended: the action's wait for the element ends with the thread.
    thread->abort();
    EXPECT_FALSE(thread->running());
    EXPECT_EQ(m_log.count(L"thread finish"), 1u);
    // None is accepted as well as one, but the polling must not pass the same stop on again and
    // again.
    EXPECT_LE(m_log.count(L"instrument abort 0"), 1u);
}

// A stop that reaches the action just before its run clears its abort request must still end it: the
// window that aborts the thread (a service page closing) would otherwise wait for ever.
TEST_F(ActionThreadTest, AbortEndsAnActionThatItReachedBeforeTheActionsRunBegan) {
    m_instrument.firmware().holdFirst(L"HLD");
    auto gated = std::make_shared<GatedAction>(L"A", std::vector<std::wstring>{L"HLD"}, m_instrument, m_log);
    auto thread = startThread({gated});
    ASSERT_TRUE(m_log.waitFor(L"at the gate"));

    // The abort blocks until the worker has ended, and the worker stands at a gate that this test
    // opens, so the call needs a thread of its own.
    auto aborted = std::async(std::launch::async, [&] { thread->abort(); });
    ASSERT_TRUE(m_log.waitFor(L"told to abort"));
    gated->open(); // the action clears its abort request and sends a command that is never answered
    const bool ended = aborted.wait_for(kEventDeadline) == std::future_status::ready;
    // The outcome is kept in a variable first, because after this rescue the abort returns in
    // either case. The qualified call goes past the override, so the log gets no second request.
    if (!ended)
        gated->ScriptedAction::abort(); // lets the worker go, so that the case can end
    aborted.get();
    EXPECT_TRUE(ended) << "the abort still waits for a worker whose action never heard of it";
    EXPECT_FALSE(thread->running());
    EXPECT_EQ(m_log.count(L"thread finish"), 1u);
    EXPECT_EQ(gated->status(), ActionAborted);
}

// A stop asked for before the worker hands the next action its run (here by a watcher as that action
// comes up) reaches no action: the worker stops there, and the action runs at the next start.
TEST_F(ActionThreadTest, AnAbortBeforeTheNextActionIsHandedItsRunStopsTheWorkerThere) {
    class AbortingWatcher : public LoggingThreadWatcher {
    public:
        using LoggingThreadWatcher::LoggingThreadWatcher;
        // Runs on the worker, so the abort made here cannot wait for that thread to end and merely
        // asks it to stop. The index is tested first, which leaves the flag untouched at index 0;
        // once set, it lets index 1 pass at the second start.
        void onPreAction(std::uint8_t index) override {
            LoggingThreadWatcher::onPreAction(index);
            if (index == 1 && !m_aborted.exchange(true))
                if (const auto thread = m_thread.lock())
                    thread->abort();
        }
        // Weak, so that the watcher does not keep alive a thread that may hold the watcher in
        // turn. It is set before the start, as the worker reads it without a lock.
        std::weak_ptr<IActionThread> m_thread;

    private:
        std::atomic<bool> m_aborted{false};
    };
    const auto watcher = std::make_shared<AbortingWatcher>(m_log);
    const auto thread = ActionThread::create();
    watcher->m_thread = thread;
    ASSERT_TRUE(thread->addAction(std::make_shared<StubAction>(L"A", m_log), IActionThread::kNoIndex, false));
    ASSERT_TRUE(thread->addAction(std::make_shared<StubAction>(L"B", m_log), IActionThread::kNoIndex, false));
    ASSERT_TRUE(thread->start(m_actionWatcher, L"0,5", watcher));
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.count(L"run A"), 1u);
    EXPECT_EQ(m_log.count(L"run B"), 0u);

    ASSERT_TRUE(thread->start(m_actionWatcher, L"0,5", watcher));
    // The first finish is still in the log, so the wait asks for the second.
    ASSERT_TRUE(m_log.waitFor(L"thread finish", 2));
    EXPECT_EQ(m_log.count(L"run A"), 1u);
    EXPECT_EQ(m_log.count(L"run B"), 1u);
}

// An abort asked of an action that no run was handed to (a window stopping one that has ended) does
// not stop a later run of it, whether an action thread runs it or a caller directly.
TEST_F(ActionThreadTest, AnAbortAskedOfAnIdleActionDoesNotStopItsNextRun) {
    // Either way is over when its function returns: one waits for the thread's finish, the other
    // runs the action on the test thread. The log is not cleared in between, so a further entry
    // waiting for the same event would be let through by the first.
    const std::vector<std::pair<std::wstring, std::function<void(const std::shared_ptr<IAction>&)>>> runs{
        {L"on a thread",
         [&](const std::shared_ptr<IAction>& action) {
             const auto thread = startThread({action});
             EXPECT_TRUE(m_log.waitFor(L"thread finish"));
         }},
        {L"directly", [&](const std::shared_ptr<IAction>& action) { action->run(m_actionWatcher, L"0,5"); }},
    };
    for (const auto& [how, run] : runs) {
        SCOPED_TRACE(how);
        const auto action = scripted(L"A", {L"A01"});
        action->abort();
        run(action);
        EXPECT_EQ(action->status(), ActionCompleted);
    }
}

TEST_F(ActionThreadTest, DroppingARunningThreadAbortsAndJoinsIt) {
    m_instrument.firmware().holdFirst(L"HLD");
    auto held = scripted(L"A", {L"HLD"});
    auto thread = startThread({held});
    ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));
    thread.reset();
    EXPECT_EQ(m_log.count(L"thread finish"), 1u);
    EXPECT_EQ(held->status(), ActionAborted);
}

TEST_F(ActionThreadTest, HoldsAtMost254Actions) {
    auto thread = ActionThread::create();
    // 254 actions take indexes 0 to 253. Index 254, one past the end, would still fit the eight
    // bits in which the watchers receive an index.
    for (int i = 0; i < 254; ++i)
        ASSERT_TRUE(thread->addAction(std::make_shared<StubAction>(L"S", m_log), IActionThread::kNoIndex, true)) << i;
    EXPECT_FALSE(thread->addAction(std::make_shared<StubAction>(L"S", m_log), IActionThread::kNoIndex, true));
    EXPECT_FALSE(thread->addAction(nullptr, 0, true));
    EXPECT_NE(thread->getAction(253), nullptr);
    EXPECT_EQ(thread->getAction(254), nullptr);

    // Room again after a removal; a position inside the list inserts there.
    ASSERT_TRUE(thread->removeAction(0, false));
    auto inserted = std::make_shared<StubAction>(L"I", m_log);
    EXPECT_TRUE(thread->addAction(inserted, 5, true));
    EXPECT_EQ(thread->getAction(5), inserted);
    EXPECT_TRUE(thread->removeAll());
    EXPECT_EQ(thread->getAction(0), nullptr);
}

TEST_F(ActionThreadTest, RemovingWhileRunningKeepsTheWorkerOnItsAction) {
    m_instrument.firmware().holdFirst(L"HLD");
    std::vector<std::shared_ptr<ScriptedAction>> actions;
    // Four actions send their name plus 01, such as A01, and D sends HLD. The worker therefore
    // stands at index 3 with three entries behind it and one ahead. The name is compared as a
    // wstring, because two literals would be compared by address.
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"})
        actions.push_back(scripted(name, {name == std::wstring(L"D") ? L"HLD" : std::wstring(name) + L"01"}));
    auto thread = startThread({actions.begin(), actions.end()});
    ASSERT_TRUE(m_log.waitFor(L"firmware HLD"));
    EXPECT_EQ(thread->currentRunningIndex(), 3);
    EXPECT_EQ(thread->currentAction(), actions[3]);

    // The flag decides about entries behind the worker: false refuses them and true, used at index
    // 2 further down, removes them. It does not help for the running entry.
    EXPECT_FALSE(thread->removeAction(2, false)); // already run
    EXPECT_FALSE(thread->removeAction(3, true));  // running
    EXPECT_FALSE(thread->removeAll());
    EXPECT_FALSE(thread->addAction(scripted(L"X", {L"X01"}), 3, false)); // at the running index
    EXPECT_TRUE(thread->removeAction(2, true));
    // A, B, D, E remain, so D has moved from 3 to 2 and the worker's index with it. Left at 3, the
    // worker would go on at 4, past the end, and E would never run.
    EXPECT_EQ(thread->currentRunningIndex(), 2);
    EXPECT_EQ(thread->currentAction(), actions[3]);

    m_instrument.firmware().release();
    ASSERT_TRUE(m_log.waitFor(L"thread finish"));
    EXPECT_EQ(m_log.eventsStartingWith(L"run "),
              (std::vector<std::wstring>{L"run A", L"run B", L"run C", L"run D", L"run E"}));
    EXPECT_EQ(actions[4]->status(), ActionCompleted);
}

TEST_F(ActionThreadTest, NothingIsInsertedBehindTheWorker) {
    // When the worker reaches the event, an entry is offered before its place and one at the place it
    // goes on from: the first would never run and would bring A round again.
    const struct {
        const char* name;
        std::wstring event;
        std::uint8_t behind;
        std::uint8_t next;
    } cases[] = {
        {"A has run, the worker has not moved on", L"post 0", 0, 1},
        {"paused after A", L"pause 1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A log for each case, since an event left by the first case would end the waits of the
        // second too early.
        EventLog log;
        auto thread = ActionThread::create();
        std::vector<bool> accepted;
        // Logs each event and then calls the hook on the worker, inside the callback. The worker
        // thus stands still while the hook changes the list, which makes the position exact
        // without any timing.
        struct InsertingWatcher : LoggingThreadWatcher {
            InsertingWatcher(EventLog& log, std::function<void(const std::wstring&)> hook)
                : LoggingThreadWatcher(log), onEvent(std::move(hook)) {}
            void onPostAction(std::uint8_t index) override {
                LoggingThreadWatcher::onPostAction(index);
                onEvent(L"post " + std::to_wstring(index));
            }
            void onPauseThread(std::uint8_t index) override {
                LoggingThreadWatcher::onPauseThread(index);
                onEvent(L"pause " + std::to_wstring(index));
            }
            std::function<void(const std::wstring&)> onEvent;
        };
        const auto watcher = std::make_shared<InsertingWatcher>(log, [&](const std::wstring& event) {
            if (event != c.event)
                return;
            // The list is A, B with A done. Y at 1 makes it A, Y, B, and the worker goes on with
            // Y. X at 0 would have made it X, A, B, with A at 1 again. The results are written by
            // the worker and read after the finish is logged, so they need no lock of their own.
            accepted.push_back(thread->addAction(std::make_shared<StubAction>(L"X", log), c.behind, false));
            accepted.push_back(thread->addAction(std::make_shared<StubAction>(L"Y", log), c.next, false));
        });
        const bool pauseAfterFirst = c.event.rfind(L"pause", 0) == 0;
        ASSERT_TRUE(thread->addAction(std::make_shared<StubAction>(L"A", log,
                                                                   [&] {
                                                                       if (pauseAfterFirst)
                                                                           thread->pause(true);
                                                                   }),
                                      IActionThread::kNoIndex, false));
        ASSERT_TRUE(thread->addAction(std::make_shared<StubAction>(L"B", log), IActionThread::kNoIndex, false));
        ASSERT_TRUE(thread->start(nullptr, L"0,5", watcher));
        if (pauseAfterFirst) {
            ASSERT_TRUE(log.waitFor(L"pause 1"));
            thread->resume();
        }
        ASSERT_TRUE(log.waitFor(L"thread finish"));
        EXPECT_EQ(accepted, (std::vector<bool>{false, true}));
        EXPECT_EQ(log.eventsStartingWith(L"run "), (std::vector<std::wstring>{L"run A", L"run Y", L"run B"}));
    }
}

TEST_F(ActionThreadTest, EveryFailureOfAnActionIsLoggedAndEndsItWithItsCallbacks) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool goesOn;
        // What the log must receive, which can differ from what was thrown: the failure of level 2
        // is logged with level 1, as are a std::exception and a thrown int, which carry no level
        // at all.
        HVXCMN::HVXExceptionLevel loggedLevel;
        const char* loggedText;
    };
    const Case cases[] = {
        {"level 0", [] { BOOST_THROW_EXCEPTION(HVXCMN::HVXHardwareException("sensor read failed")
                                               << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel0)); },
         true, HVXCMN::HVXLevel0, "sensor read failed"},
        {"level 2", [] { BOOST_THROW_EXCEPTION(HVXCMN::HVXHardwareException("port lost")
                                               << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel2)); },
         false, HVXCMN::HVXLevel1, "port lost"},
        {"std::exception", [] { throw std::runtime_error("disk full"); }, false, HVXCMN::HVXLevel1,
         "ActionThread::WorkerThread() : action ended due to std::exception 'disk full'.\n"},
        {"anything", [] { throw 42; }, false, HVXCMN::HVXLevel1,
         "ActionThread::WorkerThread() : action ended due to an unknown exception.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        auto thread = ActionThread::create();
        thread->addAction(std::make_shared<StubAction>(L"F", log, c.fail), 0, false);
        thread->addAction(std::make_shared<StubAction>(L"N", log), 1, false);
        ASSERT_TRUE(thread->start(std::make_shared<LoggingActionWatcher>(log), L"1",
                                  std::make_shared<LoggingThreadWatcher>(log)));
        ASSERT_TRUE(log.waitFor(L"thread finish"));

        EXPECT_EQ(log.count(L"begin 1"), log.count(L"finish 1"));
        EXPECT_EQ(log.count(L"run N"), c.goesOn ? 1u : 0u);
        EXPECT_EQ(log.count(L"post 0"), c.goesOn ? 1u : 0u);
        const auto logged = g_exceptionSink->take();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].what, c.loggedText);
        EXPECT_EQ(logged[0].level, c.loggedLevel);
        EXPECT_FALSE(thread->running());
        // A worker ended by a failure is not finished: it starts again at the failed action.
        EXPECT_EQ(thread->start(nullptr, L"1", nullptr), !c.goesOn);
        // In three cases the start above put the worker to work again on F, which may fail once
        // more before the abort. Stopping it and emptying the sink keeps that second entry out of
        // the next case's count.
        thread->abort();
        g_exceptionSink->take();
    }
}
