/*
 * Checks a tray of queued test actions, first as an idle container whose positions are filled,
 * shifted, emptied and resized, then as a queue that runs on its own thread. The fixture supplies
 * a fresh tray, a fake instrument, a sample archive and recording watchers. To catch a run at a
 * known position, a test gives one action a gated script before start(), waits for its first
 * determination, acts on the tray and then opens the gate or aborts. Stored samples and action
 * statuses show what ran, and they are compared only after a watcher has reported the pause or
 * finish, or after abort() has returned.
 */
#include "kincore/TestActionTray.h"

#include "KVTestDoubles.h"

#include "framework/ActionThread.h"
#include "framework/IAction.h"
#include "framework/IActionThread.h"
#include "kincore/NullAction.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kvtest;
using namespace std::chrono_literals;
using KV_COMMON::ITestActionTray;
using KV_COMMON::TestActionTray;

// Valid positions are 0 to 13, so kSize itself serves throughout as the first position outside the
// tray.
constexpr std::uint8_t kSize = 14;
constexpr auto kShortNullRun = 1ms;

// Builds the context that the tray is expected to give the action at a position, for example
// "1,3,255" for position 3. The leading 1 has to agree with the tray index the fixture passes to
// create().
std::wstring contextAt(unsigned position) {
    return L"1," + std::to_wstring(position) + L",255";
}

// False for a null pointer, which keeps an empty position (it holds a null action) apart from one
// outside the tray (it holds nothing).
bool isNull(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    return action && action->description().name == L"Null Action";
}

// A service action of the model-specific tray, standing between the tests in the queue.
class ServiceStandIn : public KV_COMMON::NullAction {
public:
    // The member initializer has already copied the null action's description when this body runs,
    // so only the type changes. That type is what keeps the action out of the count of tests.
    ServiceStandIn() : NullAction(kShortNullRun) { m_description.actionType = ORVANTA_CMN::ActionDescription::kServiceType; }
    const ORVANTA_CMN::ActionDescription& description() const override { return m_description; }

private:
    // An own copy is needed because a plain null action describes itself as a test, as
    // NullActionTest checks.
    ORVANTA_CMN::ActionDescription m_description = KV_COMMON::NullAction::actionDescription();
};

// Opens the protected index mapping for the tests.
class ExposedTray : public TestActionTray {
public:
    ExposedTray() : TestActionTray(kTube, kSize, kShortNullRun) {}
    using TestActionTray::DetermineRealIndex;
    using TestActionTray::DetermineTestIndex;
    using TestActionTray::IsNullAction;
    using TestActionTray::TrayThread;
};

// Each test gets a new fixture, so the archive, the watchers' counts and the sample numbers start
// afresh.
class TestActionTrayTest : public ::testing::Test {
protected:
    // Names count from 1 in order of creation: when fill() is the first to make tests, position p
    // holds "Sample p+1".
    std::shared_ptr<FakeKVTestAction> makeTest(TestScript script = {}) {
        auto action = std::make_shared<FakeKVTestAction>(instrument, kTube, archive, std::move(script));
        action->setID(L"Sample " + std::to_wstring(++m_made));
        return action;
    }

    // Fills every position with a test; returns the tests by position.
    std::vector<std::shared_ptr<FakeKVTestAction>> fill(ITestActionTray& tray) {
        std::vector<std::shared_ptr<FakeKVTestAction>> tests;
        for (std::uint8_t p = 0; p < tray.getTraySize(); ++p) {
            tests.push_back(makeTest());
            // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
            // this function returns the tests.
            EXPECT_TRUE(tray.insertAction(tests.back(), p, false));
        }
        return tests;
    }

    // A set hides duplicates, so a test stored twice would not show here; where that matters the
    // tests also compare the number of samples.
    std::set<unsigned> storedPositions() {
        std::set<unsigned> positions;
        for (const KV_COMMON::KVSample& sample : archive->samples())
            positions.insert(sample.sampleIndex());
        return positions;
    }

    // Declared before the tray and so destroyed after it, since the actions in the tray were built
    // with this instrument.
    FakeInstrument instrument;
    std::shared_ptr<FakeSampleArchive> archive = std::make_shared<FakeSampleArchive>();
    std::shared_ptr<RecordingActionWatcher> actionWatcher = std::make_shared<RecordingActionWatcher>();
    std::shared_ptr<RecordingThreadWatcher> threadWatcher = std::make_shared<RecordingThreadWatcher>();
    std::shared_ptr<ITestActionTray> tray = TestActionTray::create(kTube, kSize, kShortNullRun);

private:
    unsigned m_made = 0;
};

TEST_F(TestActionTrayTest, NewTrayHoldsNullActions) {
    EXPECT_EQ(tray->getTraySize(), kSize);
    for (std::uint8_t p = 0; p < kSize; ++p) {
        // The cast makes a failure print a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_TRUE(isNull(tray->getAction(p))) << int(p);
        EXPECT_TRUE(tray->modifiablePosition(p));
    }
    // One past the end the tray answers with nullptr and a status of its own and does not throw.
    EXPECT_EQ(tray->getAction(kSize), nullptr);
    EXPECT_EQ(tray->actionStatus(kSize), ORVANTA_CMN::ActionNoAction);
    EXPECT_EQ(tray->currentRunningIndex(), ITestActionTray::INVALID_INDEX);
    EXPECT_FALSE(tray->running());
}

TEST_F(TestActionTrayTest, InsertWithShiftMovesTheFollowingTestsOn) {
    const auto tests = fill(*tray);
    auto added = makeTest();

    ASSERT_TRUE(tray->insertAction(added, 3, true));

    EXPECT_EQ(tray->getAction(3), added);
    EXPECT_EQ(added->getContext(), contextAt(3));
    // The tests from 3 to 12 now stand at 4 to 13. Their contexts must follow, because a context
    // names the position.
    for (unsigned p = 4; p < kSize; ++p) {
        EXPECT_EQ(tray->getAction(static_cast<std::uint8_t>(p)), tests[p - 1]) << p;
        EXPECT_EQ(tests[p - 1]->getContext(), contextAt(p));
    }
    EXPECT_EQ(tray->getAction(kSize), nullptr); // the last test fell off

    // At the last position a shift has nothing to move: the entry is replaced.
    auto last = makeTest();
    ASSERT_TRUE(tray->insertAction(last, kSize - 1, true));
    EXPECT_EQ(tray->getAction(kSize - 1), last);
    // Position 12 got tests[11] from the first insertion. Finding it still there shows that the
    // second one moved nothing towards the front.
    EXPECT_EQ(tray->getAction(kSize - 2), tests[11]);
    EXPECT_EQ(tray->getAction(kSize), nullptr);
}

TEST_F(TestActionTrayTest, InsertIsRefusedOutsideTheTrayOrOverAStartedTest) {
    EXPECT_FALSE(tray->insertAction(makeTest(), kSize, false));
    EXPECT_FALSE(tray->insertAction(nullptr, 0, false));

    auto done = makeTest();
    ASSERT_TRUE(tray->insertAction(done, 2, false));
    done->run(nullptr, L""); // has run: no longer constructed
    EXPECT_FALSE(tray->insertAction(makeTest(), 2, false));
    // A shift would have to move the started test, so it is refused just like a replacement.
    EXPECT_FALSE(tray->insertAction(makeTest(), 2, true));
    EXPECT_FALSE(tray->modifiablePosition(2));
    EXPECT_EQ(tray->getAction(2), done);
}

TEST_F(TestActionTrayTest, RemoveCompactsOrEmptiesInPlace) {
    const auto tests = fill(*tray);

    ASSERT_TRUE(tray->removeAction(5, true));
    // The tests from 6 to 13 close up to 5 to 12, and a null action takes the freed last position,
    // so the tray keeps its size.
    for (unsigned p = 5; p < kSize - 1; ++p) {
        EXPECT_EQ(tray->getAction(static_cast<std::uint8_t>(p)), tests[p + 1]) << p;
        EXPECT_EQ(tests[p + 1]->getContext(), contextAt(p));
    }
    EXPECT_TRUE(isNull(tray->getAction(kSize - 1)));

    // Positions 2 and 3 lie before the earlier removal and still hold their original tests.
    // Without compaction only position 2 changes.
    ASSERT_TRUE(tray->removeAction(2, false));
    EXPECT_TRUE(isNull(tray->getAction(2)));
    EXPECT_EQ(tray->getAction(3), tests[3]);
    EXPECT_EQ(tests[3]->getContext(), contextAt(3));
    EXPECT_EQ(tray->getAction(kSize), nullptr);

    EXPECT_FALSE(tray->removeAction(kSize, false));
}

TEST_F(TestActionTrayTest, SizeChangesWhileIdle) {
    // Shrinking cuts positions off the end; growing afterwards fills the new ones with null
    // actions. This works only on an idle tray: InsertAndRemoveWhileRunning expects a refusal.
    ASSERT_TRUE(tray->setTraySize(10));
    EXPECT_EQ(tray->getTraySize(), 10);
    EXPECT_NE(tray->getAction(9), nullptr);
    EXPECT_EQ(tray->getAction(10), nullptr);

    ASSERT_TRUE(tray->setTraySize(16));
    EXPECT_TRUE(isNull(tray->getAction(15)));
    EXPECT_EQ(tray->getAction(16), nullptr);
}

TEST_F(TestActionTrayTest, ContextsAndIndexMapping) {
    // A cast to a reference throws std::bad_cast on a mismatch, so no null check is needed.
    TestActionTray& plain = dynamic_cast<TestActionTray&>(*tray);
    EXPECT_EQ(plain.FormatContext(0, 3, 255), L"0,3,255");
    // Missing fields read as 255 and fields after the second are ignored. A number too large for
    // eight bits wraps: 300 - 256 = 44.
    const struct {
        std::wstring text;
        std::uint8_t first, second;
    } cases[] = {{L"2,7,255", 2, 7}, {L"", 255, 255}, {L"4", 4, 255}, {L"300,1", 44, 1}};
    for (const auto& c : cases) {
        // Starting from 0 shows that the 255 for a missing field is written by ParseContext().
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        plain.ParseContext(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }

    ExposedTray mapped;
    // Put straight into the thread's queue at real index 0, the service action pushes the tests
    // back by one: test 0 is at real index 1 and test 5 at 6. DetermineTestIndex() goes the other
    // way.
    ASSERT_TRUE(mapped.TrayThread()->addAction(std::make_shared<ServiceStandIn>(), 0, false));
    EXPECT_EQ(mapped.DetermineRealIndex(0), 1);
    EXPECT_EQ(mapped.DetermineRealIndex(5), 6);
    EXPECT_EQ(mapped.DetermineTestIndex(1), 0);
    EXPECT_EQ(mapped.DetermineTestIndex(0), 0); // not a test: unchanged
    EXPECT_TRUE(mapped.IsNullAction(1));
}

TEST_F(TestActionTrayTest, ParametersOfAPosition) {
    auto test = makeTest();
    ASSERT_TRUE(tray->insertAction(test, 4, false));

    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> parameters;
    tray->getActionParameters(4, parameters);
    std::vector<std::wstring> keys;
    for (const auto& parameter : parameters) {
        ASSERT_NE(parameter, nullptr);
        keys.push_back(parameter->itemDescription().key);
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), L"Max Determinations"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), L"Test Temp 1"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), L"Sample Comment"), keys.end()); // level 3

    // Emptied first, or the check below would see the parameters of position 4.
    parameters.clear();
    tray->getActionParameters(0, parameters); // the null action has none
    EXPECT_TRUE(parameters.empty());
}

TEST_F(TestActionTrayTest, EveryTestOfAFullTrayFillsAndStoresItsSample) {
    const auto tests = fill(*tray);
    ASSERT_TRUE(tray->start(actionWatcher, threadWatcher));
    ASSERT_TRUE(threadWatcher->waitForFinishes(1));

    const std::vector<KV_COMMON::KVSample> stored = archive->samples();
    // Fatal, because the loop below indexes the stored samples up to kSize - 1.
    ASSERT_EQ(stored.size(), kSize);
    for (unsigned p = 0; p < kSize; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(stored[p].sampleIndex(), p); // in tray order
        EXPECT_EQ(stored[p].trayIndex(), kTube);
        EXPECT_EQ(stored[p].name(), L"Sample " + std::to_wstring(p + 1));
        EXPECT_TRUE(stored[p].valid());
        EXPECT_EQ(tray->actionStatus(static_cast<std::uint8_t>(p)), ORVANTA_CMN::ActionCompleted);
        EXPECT_FALSE(tray->modifiablePosition(static_cast<std::uint8_t>(p)));
    }
    EXPECT_EQ(actionWatcher->calls().front(), L"begin " + contextAt(0));
    EXPECT_EQ(actionWatcher->calls().back(), L"finish " + contextAt(kSize - 1));
    EXPECT_FALSE(tray->running());
    // No test may stay registered with the instrument once it has ended.
    EXPECT_EQ(instrument.registeredClients(), 0);
}

TEST_F(TestActionTrayTest, PauseAndResumeMidTray) {
    auto tests = fill(*tray);
    TestScript gated;
    // The gate holds the run at position 3, so the tray cannot move on while the test pauses it.
    gated.gated = true;
    tests[3]->setScript(gated);

    ASSERT_TRUE(tray->start(actionWatcher, threadWatcher));
    ASSERT_TRUE(tests[3]->waitForDetermination(1));
    EXPECT_EQ(tray->currentRunningIndex(), 3);
    EXPECT_FALSE(tray->modifiablePosition(3));

    tray->pause(false); // stops the running test now
    EXPECT_TRUE(tray->paused());
    ASSERT_TRUE(threadWatcher->waitForPauses(1));
    // Position 3 is absent: a test stopped halfway stores no sample. It is aborted but not
    // disabled, which lets resume() run it again.
    EXPECT_EQ(storedPositions(), (std::set<unsigned>{0, 1, 2}));
    EXPECT_EQ(tests[3]->status(), ORVANTA_CMN::ActionAborted);
    EXPECT_FALSE(tests[3]->disabled());

    // Opened before the resume so that the repeated run is not held up.
    tests[3]->openGate();
    tray->resume(); // the stopped test runs again
    EXPECT_FALSE(tray->paused());
    ASSERT_TRUE(threadWatcher->waitForFinishes(1));
    // Comparing the count and not the set also shows that the stopped test was stored just once.
    EXPECT_EQ(archive->samples().size(), kSize);
    EXPECT_EQ(tests[3]->status(), ORVANTA_CMN::ActionCompleted);
}

TEST_F(TestActionTrayTest, PauseAfterTheCurrentTest) {
    auto tests = fill(*tray);
    TestScript gated;
    gated.gated = true;
    tests[5]->setScript(gated);

    ASSERT_TRUE(tray->start(actionWatcher, threadWatcher));
    ASSERT_TRUE(tests[5]->waitForDetermination(1));
    // Requested while the gate is still closed; otherwise test 5 could finish and test 6 begin
    // before the request arrived. The pause stays pending until test 5 is done, which makes six
    // samples, from positions 0 to 5.
    tray->pause(true);
    EXPECT_TRUE(tray->pausePending());
    tests[5]->openGate();
    ASSERT_TRUE(threadWatcher->waitForPauses(1));
    EXPECT_EQ(archive->samples().size(), 6u); // the running test completed first
    EXPECT_EQ(tests[5]->status(), ORVANTA_CMN::ActionCompleted);

    tray->resume();
    ASSERT_TRUE(threadWatcher->waitForFinishes(1));
    EXPECT_EQ(archive->samples().size(), kSize);
}

TEST_F(TestActionTrayTest, AbortMidTrayRefillsItWithNullActions) {
    auto tests = fill(*tray);
    TestScript gated;
    gated.gated = true;
    tests[3]->setScript(gated);

    ASSERT_TRUE(tray->start(actionWatcher, threadWatcher));
    ASSERT_TRUE(tests[3]->waitForDetermination(1));
    tray->abort(); // returns once the thread has ended

    EXPECT_FALSE(tray->running());
    // The tray has let go of its tests by now; the local vector keeps them alive so that their
    // status can still be read.
    EXPECT_EQ(tests[3]->status(), ORVANTA_CMN::ActionAborted);
    EXPECT_EQ(storedPositions(), (std::set<unsigned>{0, 1, 2}));
    // Finished positions are refilled as well, not only those from 3 on, while their samples stay
    // in the archive.
    for (std::uint8_t p = 0; p < kSize; ++p)
        EXPECT_TRUE(isNull(tray->getAction(p))) << int(p);
    EXPECT_EQ(tray->getAction(kSize), nullptr);
    EXPECT_EQ(instrument.registeredClients(), 0);

    // The refilled tray takes new tests.
    auto again = makeTest();
    EXPECT_TRUE(tray->insertAction(again, 0, false));
}

// The action thread once kept the place where the aborted (or finished) run stopped, so a refilled
// tray skipped its first positions.
TEST_F(TestActionTrayTest, RefilledTrayRunsFromTheFirstPosition) {
    auto tests = fill(*tray);
    TestScript gated;
    gated.gated = true;
    tests[3]->setScript(gated);
    ASSERT_TRUE(tray->start(nullptr, threadWatcher));
    ASSERT_TRUE(tests[3]->waitForDetermination(1));
    tray->abort();

    auto again = makeTest();
    ASSERT_TRUE(tray->insertAction(again, 0, false));
    ASSERT_TRUE(tray->start(nullptr, threadWatcher));
    // The watcher is shared by both runs and the aborted one has already counted as a finish, so
    // waiting for one would return at once.
    ASSERT_TRUE(threadWatcher->waitForFinishes(2));
    EXPECT_EQ(again->status(), ORVANTA_CMN::ActionCompleted);
}

TEST_F(TestActionTrayTest, InsertAndRemoveWhileRunning) {
    auto tests = fill(*tray);
    TestScript gated;
    gated.gated = true;
    tests[2]->setScript(gated);

    ASSERT_TRUE(tray->start(actionWatcher, threadWatcher));
    ASSERT_TRUE(tests[2]->waitForDetermination(1));

    // The running and the finished positions stay as they are.
    EXPECT_FALSE(tray->insertAction(makeTest(), 2, false));
    EXPECT_FALSE(tray->insertAction(makeTest(), 1, true));
    EXPECT_FALSE(tray->removeAction(2, true));
    EXPECT_FALSE(tray->modifiablePosition(1));
    // Refused although positions 10 to 13 have not been reached yet: the size is fixed during a
    // run.
    EXPECT_FALSE(tray->setTraySize(10));
    EXPECT_TRUE(tray->modifiablePosition(6));

    // Positions ahead of the running test change.
    auto added = makeTest();
    // After this insertion 5 holds the added test, 6 to 13 hold tests[5] to tests[12], and
    // tests[13] is out. Removing position 8 then takes out tests[7], moves tests[8] to tests[12]
    // back to 8 to 12 and leaves a null action at 13.
    ASSERT_TRUE(tray->insertAction(added, 5, true)); // the test at 13 falls off
    EXPECT_EQ(added->getContext(), contextAt(5));
    EXPECT_EQ(tests[5]->getContext(), contextAt(6));
    ASSERT_TRUE(tray->removeAction(8, true)); // the test now at 8 was at 7
    EXPECT_EQ(tests[8]->getContext(), contextAt(8));
    EXPECT_TRUE(isNull(tray->getAction(kSize - 1)));

    tests[2]->openGate();
    ASSERT_TRUE(threadWatcher->waitForFinishes(1));

    // Thirteen tests remain, at positions 0 to 12; the null action at 13 runs but stores no
    // sample.
    std::set<unsigned> expected;
    for (unsigned p = 0; p < kSize - 1; ++p)
        expected.insert(p);
    EXPECT_EQ(storedPositions(), expected);
    EXPECT_EQ(archive->samples().size(), kSize - 1u);
    EXPECT_EQ(added->status(), ORVANTA_CMN::ActionCompleted);
    EXPECT_EQ(tests[7]->status(), ORVANTA_CMN::ActionNotStarted); // removed before it ran
    EXPECT_EQ(tests[13]->status(), ORVANTA_CMN::ActionNotStarted);
}

TEST(NullActionTest, RunsOnceAndNeverFails) {
    KV_COMMON::NullAction action(1ms);
    auto watcher = std::make_shared<RecordingActionWatcher>();
    action.setID(L"ignored");
    action.setContext(L"0,1,255");
    EXPECT_FALSE(action.disabled());
    EXPECT_EQ(action.status(), ORVANTA_CMN::ActionNotStarted);
    // Counting as a test lets a null action hold a test position in the tray.
    EXPECT_EQ(action.description().actionType, ORVANTA_CMN::ActionDescription::kTestType);

    // Runs on the calling thread, so the results can be checked as soon as it returns.
    action.run(watcher, L"0,1,255");

    EXPECT_TRUE(action.disabled());
    EXPECT_EQ(action.status(), ORVANTA_CMN::ActionCompleted);
    EXPECT_EQ(action.error(), nullptr);
    // The ID and context set above are dropped. The watcher still reports a context because run()
    // is given one.
    EXPECT_EQ(action.getID(), L"");
    EXPECT_EQ(action.getContext(), L"");
    // The action has already finished, so there is nothing left to pause.
    EXPECT_FALSE(action.signalPause());
    EXPECT_EQ(watcher->calls(), (std::vector<std::wstring>{L"begin 0,1,255", L"finish 0,1,255"}));
}

} // namespace
