/*
 * Runs a viscosity test action against a fake instrument, archive and watcher and checks what the
 * run leaves behind: stored samples, bath changes, washes, logged errors and the final status. A
 * script handed to the action steers efflux times, failures and delays, while the fake instrument
 * decides about temperatures, simulation and status. Fixture tests mostly build the action through
 * one helper, which sets name and context, so that run can be called with an empty context. The
 * tests without the fixture check single rules by direct calls.
 */
#include "kincore/CommonKVTestAction.h"

#include "KVTestDoubles.h"

#include "framework/ActionStatus.h"
#include "framework/ErrorInfo.h"
#include "kincore/KVSample.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace kvtest;
using KV_COMMON::CommonKVTestAction;

const std::wstring kContext = L"1,6,255"; // tube 1, position 6

class CommonKVTestActionTest : public ::testing::Test {
protected:
    // The parameter text goes in through the constructor, so parameters can be read or changed
    // before a run. The context is stored here, which is why callers may pass an empty one to run.
    // Another action type fits as long as it takes the same constructor arguments.
    template <class Action = FakeKVTestAction>
    std::shared_ptr<Action> makeAction(TestScript script = {}, const std::wstring& parameters = {}) {
        auto action = std::make_shared<Action>(instrument, kTube, archive, std::move(script), parameters);
        action->setID(L"Oil 17");
        action->setContext(kContext);
        return action;
    }

    // A missing parameter comes back as a marker text, so that a wrong key fails as a text
    // mismatch and not as an access through a null pointer.
    std::wstring parameterText(CommonKVTestAction& action, const std::wstring& key) {
        const auto parameter = action.getConfigParameter(key, 0);
        return parameter ? parameter->toString(L"") : L"<none>";
    }

    FakeInstrument instrument;
    // Shared by the actions that makeAction builds in one test, so samples of several runs would
    // add up here. Tests that loop over cases make an archive of their own for each case.
    std::shared_ptr<FakeSampleArchive> archive = std::make_shared<FakeSampleArchive>();
    std::shared_ptr<RecordingActionWatcher> watcher = std::make_shared<RecordingActionWatcher>();
};

// Turns the call with an output argument into a value, so that a whole index list can be compared
// in one expectation.
std::vector<unsigned> matchedOf(const KV_COMMON::KVSample& sample) {
    std::vector<unsigned> indices;
    sample.matchedEffluxIndices(indices);
    return indices;
}

std::vector<double> timesOf(const KV_COMMON::KVSample& sample) {
    std::vector<double> times;
    sample.effluxTimes(times);
    return times;
}

TEST_F(CommonKVTestActionTest, SingleTemperatureTestFillsAndStoresTheSample) {
    instrument.remote = false; // no test temperatures: one pass at the resting temperature
    auto action = makeAction({}, L"[Sample Comment]dark oil");

    action->run(watcher, L""); // the stored context is used

    const std::vector<KV_COMMON::KVSample> stored = archive->samples();
    ASSERT_EQ(stored.size(), 1u);
    const KV_COMMON::KVSample& sample = stored[0];
    // The first two times agree, so the run stops after two determinations and both of them, 0 and
    // 1, count as matched.
    EXPECT_EQ(timesOf(sample), (std::vector<double>{100.00, 100.10}));
    EXPECT_EQ(matchedOf(sample), (std::vector<unsigned>{0, 1}));
    EXPECT_TRUE(sample.valid());
    EXPECT_EQ(sample.name(), L"Oil 17");
    EXPECT_EQ(sample.sampleIndex(), 6);
    EXPECT_EQ(sample.trayIndex(), kTube);
    EXPECT_EQ(sample.instrumentID(), L"Viscometer 1");
    EXPECT_EQ(sample.tubeID(), L"T1");
    EXPECT_EQ(sample.instrumentType(), L"TLX62");
    EXPECT_EQ(sample.bulbUsed(), 1);
    EXPECT_DOUBLE_EQ(sample.tubeConstantC(), 0.01);
    EXPECT_EQ(sample.comment(), L"dark oil");
    EXPECT_EQ(sample.methodName(), L"Fake Measure");
    EXPECT_DOUBLE_EQ(sample.averageTemperature(), 40.0);

    EXPECT_TRUE(action->bathUpdates().empty());
    EXPECT_EQ(action->washes(), 1u);
    // One entry for each reported end of a test: true after a normal end, false after a fatal
    // error, a failed preparation or an abort, as the tests below show.
    EXPECT_EQ(action->testEnds(), std::vector<bool>{true});
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
    // A run that gets to its end leaves the action disabled. An aborted run must not, which the
    // abort test checks.
    EXPECT_TRUE(action->disabled());
    // The run has to give back its registration with the instrument. The tests for a fatal error
    // and for an abort expect the same count, so this must hold on each of those ways out.
    EXPECT_EQ(instrument.registeredClients(), 0);
    // The watcher is told the context really used, which is the stored one, although run was given
    // an empty text.
    EXPECT_EQ(watcher->calls(), (std::vector<std::wstring>{L"begin " + kContext, L"finish " + kContext}));
}

TEST_F(CommonKVTestActionTest, DeterminationsRunUntilMatchedOrTheMaximum) {
    // Trace of the second case: 100.0 and 110.0 do not agree, the third time 100.1 agrees with the
    // first, so the result is valid with indices 0 and 2. With 100, 110 and 120 nothing agrees;
    // the run stops at the maximum of 3 and names the last two, 1 and 2, although the result is
    // invalid.
    const struct {
        const char* name;
        std::vector<double> times;
        // A refused number leaves the default in force and does not get clamped: a maximum of 0 or
        // 22 still gives three determinations, and a required count of 0 or 10 still gives a match
        // after two.
        std::wstring parameters;
        // Determinations really run, which may be fewer than the times at hand: in the first case
        // the match comes after two, and 105.0 is not used.
        unsigned determinations;
        bool valid;
        // Positions in times, counted from zero and in ascending order.
        std::vector<unsigned> matched;
    } cases[] = {
        {"matched after the second of three", {100.00, 100.10, 105.0}, L"", 2, true, {0, 1}},
        {"matched late, ascending", {100.0, 110.0, 100.1}, L"", 3, true, {0, 2}},
        {"never matched: the last required ones", {100.0, 110.0, 120.0}, L"[Max Determinations]3", 3, false, {1, 2}},
        {"maximum below required: all of them", {100.0}, L"[Max Determinations]1", 1, false, {0}},
        {"a maximum of 0 is refused: the default 3", {100.0, 110.0, 120.0}, L"[Max Determinations]0", 3, false, {1, 2}},
        {"a maximum over 20 is refused", {100.0, 110.0, 120.0}, L"[Max Determinations]22", 3, false, {1, 2}},
        {"required 0 is refused: 2 agree", {100.0, 100.1, 120.0}, L"[Required Determinations]0", 2, true, {0, 1}},
        {"required over 4 is refused", {100.0, 100.1, 120.0}, L"[Required Determinations]10", 2, true, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instrument.remote = false;
        auto sampleArchive = std::make_shared<FakeSampleArchive>();
        TestScript script;
        script.effluxTimes = c.times;
        // Built without the helper, which would hand over the fixture's archive. The name stays
        // unset because no case looks at it, but the context is needed, since run gets an empty
        // one.
        auto action = std::make_shared<FakeKVTestAction>(instrument, kTube, sampleArchive, script, c.parameters);
        action->setContext(kContext);
        action->run(nullptr, L"");

        EXPECT_EQ(action->determinations(), c.determinations);
        const std::vector<KV_COMMON::KVSample> stored = sampleArchive->samples();
        ASSERT_EQ(stored.size(), 1u); // an invalid result is stored like a valid one
        EXPECT_EQ(stored[0].valid(), c.valid);
        EXPECT_EQ(matchedOf(stored[0]), c.matched);
        EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
    }
}

TEST_F(CommonKVTestActionTest, NoDeterminationIsAFailedTest) {
    instrument.remote = false;
    instrument.maxDeterminations = 0; // not from a text: nothing refuses it on the way in
    auto action = makeAction();

    action->run(nullptr, L"");

    // With a maximum of 0 the action ends before its first determination, yet one sample is still
    // stored, with name, position and tray filled in.
    EXPECT_EQ(action->determinations(), 0u);
    const std::vector<KV_COMMON::KVSample> stored = archive->samples();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].valid());
    EXPECT_EQ(stored[0].name(), L"Oil 17");
    EXPECT_EQ(stored[0].sampleIndex(), 6);
    EXPECT_EQ(stored[0].trayIndex(), kTube);
    // A sample without a determination has 1e-7 as its average temperature, not zero; the sample
    // of a fatal error has the same.
    EXPECT_DOUBLE_EQ(stored[0].averageTemperature(), 1e-7);
    // Differs from a result that merely does not match: that one is stored as invalid and the
    // action completes, while no determination at all ends in an error with one log entry.
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionEndedWithError);
    ASSERT_EQ(instrument.logger()->errors().size(), 1u);
}

TEST_F(CommonKVTestActionTest, ParameterTextSetsParametersAndPacksTestTemperatures) {
    // The text is a row of keys in square brackets, each followed by its value up to the next
    // bracket. Text before the first bracket and keys the action does not have are dropped without
    // disturbing the rest.
    auto action = makeAction({}, L"ignored[Sample Comment]abc[Max Determinations]4[No Such Key]x"
                                 L"[Test Temp 1]100.00[Test Temp 2]1.79769313486231571e+308[Test Temp 3]40.00");

    EXPECT_EQ(parameterText(*action, L"Sample Comment"), L"abc");
    EXPECT_EQ(action->GetDropCriteria().maxDeterminations(), 4u);
    EXPECT_EQ(parameterText(*action, L"Test Temp 1"), L"100.00");
    // The huge number is the largest double and stands for a temperature that is not set, as Test
    // Temp 4, which the text never mentions, shows. Packing moves set temperatures forward and
    // keeps their order: 100, unset, 40 becomes 100, 40, unset, unset.
    EXPECT_EQ(parameterText(*action, L"Test Temp 2"), L"40.00");
    EXPECT_EQ(parameterText(*action, L"Test Temp 3"), L"1.79769313486231571e+308");
    EXPECT_EQ(parameterText(*action, L"Test Temp 4"), L"1.79769313486231571e+308");
    EXPECT_EQ(action->getConfigParameter(L"No Such Key", 0), nullptr);

    // The packed temperatures are tested in text order, 100 first (the bath rests at 40).
    action->run(nullptr, L"");
    const auto updates = action->bathUpdates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].temperature, L"100.00");
    EXPECT_EQ(updates[1].temperature, L"40.00");
    EXPECT_EQ(archive->samples().size(), 2u);
}

TEST_F(CommonKVTestActionTest, ListsItsParametersByClassification) {
    auto action = makeAction();
    // Returns the keys only, in the order the action lists them, so the comparisons below also fix
    // that order.
    const auto keysOf = [&](const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level) {
        std::vector<ORVANTA_CMN::ItemDescription> items;
        action->configParameters(items, classification, level, kTube);
        std::vector<std::wstring> keys;
        for (const auto& item : items)
            keys.push_back(item.key);
        return keys;
    };

    EXPECT_EQ(keysOf(L"Simulated Test Times", ORVANTA_CMN::UserAccessLevel0),
              (std::vector<std::wstring>{L"Drop 1", L"Drop 2", L"Drop 3", L"Drop 4", L"Pull 1", L"Pull 2", L"Pull 3",
                                         L"Pull 4"}));
    EXPECT_EQ(keysOf(L"Test Temps", ORVANTA_CMN::UserAccessLevel3),
              (std::vector<std::wstring>{L"Test Temp 1", L"Test Temp 2", L"Test Temp 3", L"Test Temp 4"}));
    // An empty classification lists across groups but leaves out the sample comment, which turns
    // up when its own classification is asked for.
    const auto all = keysOf(L"", ORVANTA_CMN::UserAccessLevel3);
    EXPECT_NE(std::find(all.begin(), all.end(), L"Max Determinations"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), L"Test Temp 4"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), L"Sample Comment"), all.end());
    EXPECT_EQ(keysOf(L"Miscellaneous", ORVANTA_CMN::UserAccessLevel3), std::vector<std::wstring>{L"Sample Comment"});

    std::vector<std::wstring> classifications;
    action->classifications(classifications);
    // The simulated times and Miscellaneous are not named here, although both can be asked for by
    // name as above.
    EXPECT_EQ(classifications, (std::vector<std::wstring>{L"Drop Criteria", L"Test Temps"}));
}

TEST_F(CommonKVTestActionTest, SimulatedTimesOnlyOnASimulatedInstrument) {
    auto simulated = makeAction();
    // Runs past the fourth time on purpose: an index beyond the four parameters must still give a
    // time.
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_EQ(simulated->SimulatedDropTime(i), 100);
        EXPECT_EQ(simulated->SimulatedPullTime(i), 100);
    }
    simulated->getConfigParameter(L"Drop 2", 0)->setValue(L"250", false);
    EXPECT_EQ(simulated->SimulatedDropTime(1), 250);
    // The index is taken modulo four: 5 leaves 1, the same slot as index 1, which is the parameter
    // Drop 2 set to 250.
    EXPECT_EQ(simulated->SimulatedDropTime(5), 250); // the four times repeat

    // Changed before the second action is made, because an action built for a real instrument has
    // no parameters for simulated times at all; its times are then 0.
    instrument.simulated = false;
    auto real = makeAction();
    EXPECT_EQ(real->SimulatedDropTime(0), 0);
    EXPECT_EQ(real->SimulatedPullTime(3), 0);
    EXPECT_EQ(real->getConfigParameter(L"Drop 1", 0), nullptr);
}

TEST_F(CommonKVTestActionTest, MultiTemperatureCheckChangesTheBathAndReturnsToRest) {
    // Coolers are present but switched off at rest. Only so can the update that forces them on be
    // told from the later one that restores the resting state.
    instrument.coolers = true;
    instrument.coolersEnabled = false;
    auto action = makeAction<FakeCheckAction>({}, L"[Test Temp 1]40.00[Test Temp 2]120.00");

    action->run(watcher, L"");

    EXPECT_EQ(archive->samples().size(), 2u);
    EXPECT_EQ(action->selectedKeys(), std::vector<std::wstring>{L"Known KV 2"});
    const auto updates = action->bathUpdates();
    // The first test temperature equals the resting one and needs no bath change, so the first
    // update is already the one for 120. Two more bring the bath back.
    ASSERT_EQ(updates.size(), 3u);
    // 120 degrees: tolerance raised, coolers off.
    EXPECT_EQ(updates[0].temperature, L"120.00");
    EXPECT_EQ(updates[0].tolerance, L"0.05");
    EXPECT_TRUE(updates[0].hasCoolers);
    EXPECT_FALSE(updates[0].coolersEnabled);
    // Back to rest with the coolers forced on, then their resting state once the bath has cooled.
    EXPECT_EQ(updates[1].temperature, L"40.00");
    EXPECT_EQ(updates[1].tolerance, L"0.02");
    EXPECT_TRUE(updates[1].coolersEnabled);
    EXPECT_EQ(updates[2].temperature, L"40.00");
    EXPECT_FALSE(updates[2].coolersEnabled);
    EXPECT_EQ(action->washes(), 1u);
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
}

TEST_F(CommonKVTestActionTest, TemperatureBelowRestIsSkipped) {
    // The bath rests at 40, so 30 is left out and only 40 gives a sample.
    auto action = makeAction({}, L"[Test Temp 1]30.00[Test Temp 2]40.00");
    action->run(nullptr, L"");
    EXPECT_EQ(archive->samples().size(), 1u);
    const auto updates = action->bathUpdates();
    ASSERT_EQ(updates.size(), 1u); // only the return to rest
    EXPECT_EQ(updates[0].temperature, L"40.00");
}

TEST_F(CommonKVTestActionTest, WithoutAStatusTheTestRunsOnceWithoutChangingTheBath) {
    instrument.setStatus(nullptr);
    // The temperature of 100 is given so that the test can show it has no effect: without a status
    // there is one sample and no bath update.
    auto action = makeAction({}, L"[Test Temp 1]100.00");
    action->run(nullptr, L"");
    EXPECT_EQ(archive->samples().size(), 1u);
    EXPECT_TRUE(action->bathUpdates().empty());
    // Both rules have to cope with a missing status, here after a run that has parsed its context.
    EXPECT_EQ(action->CurrentOperationStatus(), L"");
    EXPECT_FALSE(action->WaitForOperationFinish());
}

TEST_F(CommonKVTestActionTest, FatalDeterminationErrorStoresAFailedTest) {
    // Bulb 2 is put into the status so that two sources can be told apart: the log entry names
    // this bulb, while the failed sample must show bulb 0.
    instrument.changeStatus([](FakeStatus& s) { s.last.bulb = 2; });
    TestScript script;
    script.failAt = 1;
    auto action = makeAction(script, L"[Sample Comment]x[Test Temp 1]40.00[Test Temp 2]100.00");

    action->run(watcher, L"");

    const std::vector<KV_COMMON::KVSample> stored = archive->samples();
    ASSERT_EQ(stored.size(), 1u);
    const KV_COMMON::KVSample& failed = stored[0];
    // The failed sample has no times, but it does carry name and comment, so the stored record can
    // still be matched to its test.
    EXPECT_TRUE(timesOf(failed).empty());
    EXPECT_FALSE(failed.valid());
    EXPECT_EQ(failed.bulbUsed(), 0);
    EXPECT_DOUBLE_EQ(failed.averageTemperature(), 1e-7);
    EXPECT_EQ(failed.comment(), L"x");
    EXPECT_EQ(failed.name(), L"Oil 17");
    // The second temperature, the return to rest and the wash are left out.
    EXPECT_TRUE(action->bathUpdates().empty());
    EXPECT_EQ(action->washes(), 0u);
    EXPECT_EQ(action->testEnds(), std::vector<bool>{false});
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionEndedWithError);

    const auto logged = instrument.logger()->errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->message, L"Tube sensor failure");
    EXPECT_EQ(logged[0]->tray, kTube + 1);
    // The log entry counts from one: position 6 of the context is logged as sample 7 and the tube
    // as kTube + 1. Stored samples keep the values counted from zero.
    EXPECT_EQ(logged[0]->sample, 7);
    EXPECT_EQ(logged[0]->bulb, 2);
    EXPECT_EQ(logged[0]->sampleID, L"Oil 17");
    EXPECT_EQ(logged[0]->instrumentID, L"SN 4711");
    // Compares pointers: the action keeps the very entry that was logged, not an equal copy.
    EXPECT_EQ(action->error(), logged[0]);
    EXPECT_EQ(instrument.registeredClients(), 0);
}

TEST_F(CommonKVTestActionTest, WarningLevelFailureStoresAFailedTestAndGoesOn) {
    instrument.remote = false;
    TestScript script;
    script.failAt = 0;
    // The level decides how far a failure reaches. At this level the failed test is stored and the
    // run goes on to the wash and disables the action, whereas the fatal error above skips the
    // wash.
    script.failLevel = HVXCMN::HVXLevel0;
    auto action = makeAction(script);
    action->run(nullptr, L"");
    EXPECT_EQ(archive->samples().size(), 1u);
    EXPECT_EQ(action->washes(), 1u);
    EXPECT_TRUE(action->disabled());
}

TEST_F(CommonKVTestActionTest, FailedPreparationSkipsTheTest) {
    TestScript script;
    script.prepareOk = false;
    auto action = makeAction(script);
    action->run(nullptr, L"");
    EXPECT_EQ(action->determinations(), 0u);
    // Preparation comes before any determination, so unlike a failed determination it leaves no
    // sample behind. The end of the test is still reported, as false.
    EXPECT_TRUE(archive->samples().empty());
    EXPECT_EQ(action->testEnds(), std::vector<bool>{false});
    EXPECT_NE(action->status(), ORVANTA_CMN::ActionCompleted);
}

TEST_F(CommonKVTestActionTest, AbortBetweenDeterminationsOrWhileWaitingForTheTray) {
    const struct {
        const char* name;
        bool gated;
        // Number of polls for which the script reports a busy tray. 1u << 30 is over a thousand
        // million, far more than the test will make, so in practice only the abort ends that wait.
        unsigned trayBusyPolls;
    } cases[] = {
        {"during a determination", true, 0},
        {"while the tray is busy", false, 1u << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sampleArchive = std::make_shared<FakeSampleArchive>();
        TestScript script;
        script.gated = c.gated;
        script.trayBusyPolls = c.trayBusyPolls;
        auto action = std::make_shared<FakeKVTestAction>(instrument, kTube, sampleArchive, script);
        auto recorder = std::make_shared<RecordingActionWatcher>();

        std::thread runner([&] { action->run(recorder, kContext); });
        // Ended however the case ends: the run uses this scope's action and recorder.
        struct End {
            FakeKVTestAction& action;
            std::thread& runner;
            // A failed ASSERT returns from the test at once, and destroying a std::thread that is
            // still joinable ends the process. Aborting first lets the join come back. On the
            // normal path the thread has been joined already and nothing is left to do here.
            ~End() {
                if (runner.joinable()) {
                    action.abort();
                    runner.join();
                }
            }
        } end{*action, runner};
        // The abort has to meet the run in the state the case names, so the test first waits until
        // one determination or one busy poll has been seen.
        if (c.gated)
            ASSERT_TRUE(action->waitForDetermination(1));
        else
            ASSERT_TRUE(action->waitForBusyPolls(1));
        action->abort();
        runner.join();

        EXPECT_EQ(action->status(), ORVANTA_CMN::ActionAborted);
        EXPECT_FALSE(action->disabled());
        EXPECT_EQ(action->washes(), 0u);
        EXPECT_EQ(action->testEnds(), std::vector<bool>{false});
        // An abort leaves no record, in contrast to a failed determination, which is stored as an
        // invalid sample.
        EXPECT_TRUE(sampleArchive->samples().empty());
        EXPECT_EQ(instrument.registeredClients(), 0);
        // The finish call must come last after an abort too, or a watcher would take the action to
        // be still running.
        EXPECT_EQ(recorder->calls().back(), L"finish " + kContext);
    }
}

TEST_F(CommonKVTestActionTest, ReportErrorKeepsTheErrorWhetherLoggedOrNot) {
    auto action = makeAction();
    // Called before any run: the result is false and the instrument's logger stays empty, but the
    // entry is kept and already has the sample ID given by setID.
    EXPECT_FALSE(action->ReportError(L"quiet", "", HVXCMN::HVXLevel0, true)); // no logger outside a run
    ASSERT_NE(action->error(), nullptr);
    EXPECT_EQ(action->error()->message, L"quiet");
    EXPECT_EQ(action->error()->sampleID, L"Oil 17");
    EXPECT_TRUE(instrument.logger()->errors().empty());
}

TEST(CommonKVTestActionRules, BathOfATube) {
    const struct {
        // With {2, 1} tubes 0 and 1 lie in bath 0 and tube 2 in bath 1. A tube beyond the sum,
        // such as tube 2 with {1, 1}, or an empty list gives 255 for no bath.
        std::vector<std::uint8_t> tubesPerBath;
        std::uint8_t tube;
        std::uint8_t bath;
    } cases[] = {
        {{1, 1}, 0, 0}, {{1, 1}, 1, 1}, {{1, 1}, 2, 255}, {{2, 1}, 1, 0}, {{2, 1}, 2, 1}, {{}, 0, 255},
    };
    for (const auto& c : cases) {
        FakeInstrument instrument;
        instrument.tubesPerBath = c.tubesPerBath;
        // The cast makes a failure print a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(CommonKVTestAction::DetermineBathIndex(instrument, c.tube), c.bath) << int(c.tube);
    }
}

TEST(CommonKVTestActionRules, ToleranceAndCoolerRules) {
    FakeInstrument instrument;
    FakeKVTestAction action(instrument, 0, nullptr, TestScript());
    const struct {
        // The tolerance is only ever raised, and only for hot baths: 120.00 lifts 0.02 to 0.05 but
        // keeps the wider 0.10, while 100.00 itself still leaves 0.02 as it is.
        std::wstring temperature, tolerance, expected;
    } tolerances[] = {
        {L"120.00", L"0.02", L"0.05"},
        {L"100.00", L"0.02", L"0.02"},
        {L"120.00", L"0.10", L"0.10"},
        {L"40.00", L"0.01", L"0.01"},
    };
    for (const auto& c : tolerances)
        EXPECT_EQ(action.CheckTempTolerance(c.temperature, c.tolerance), c.expected) << c.temperature;

    const struct {
        std::wstring temperature;
        // Coolers run only below 40 degrees: 39.99 keeps them on and 40.00 switches them off.
        // Missing or disabled coolers stay off even at 20. A text that is no number does not
        // switch enabled coolers off.
        bool hasCoolers, enabled, expected;
    } coolers[] = {
        {L"39.99", true, true, true},  {L"40.00", true, true, false}, {L"20.00", false, true, false},
        {L"20.00", true, false, false}, {L"n/a", true, true, true},
    };
    for (const auto& c : coolers)
        EXPECT_EQ(action.DetermineCoolerState(c.temperature, c.hasCoolers, c.enabled), c.expected) << c.temperature;
}

TEST(CommonKVTestActionRules, OperationStatusTextAndOperationWait) {
    FakeInstrument instrument;
    FakeKVTestAction action(instrument, 0, nullptr, TestScript());
    action.run(nullptr, L"0,1,255"); // parses the element
    const struct {
        // The largest value of each type means that there is none: 0xFFFF leaves out the count and
        // 0xFFFFFFFF the time. Hours are shown only when needed: 3599 seconds give 59:59, while
        // 3662 give 1:01:02.
        std::uint16_t count;
        std::uint32_t seconds;
        std::wstring expected;
    } cases[] = {
        {0xFFFF, 0xFFFFFFFF, L"Washing"},
        {3, 0xFFFFFFFF, L"Washing(3)"},
        {0xFFFF, 65, L"Washing(01:05)"},
        {2, 3599, L"Washing(2)(59:59)"},
        {0xFFFF, 3600 + 62, L"Washing(1:01:02)"},
    };
    for (const auto& c : cases) {
        instrument.changeStatus([&](FakeStatus& s) {
            s.trayText = L"Washing";
            s.opCount = c.count;
            s.opSeconds = c.seconds;
        });
        EXPECT_EQ(action.CurrentOperationStatus(), c.expected);
    }

    // The rules look at the status on each call, so they follow a change made after the run has
    // ended.
    instrument.changeStatus([](FakeStatus& s) { s.trayBusy = true; });
    EXPECT_TRUE(action.WaitForOperationFinish());
    instrument.changeStatus([](FakeStatus& s) { s.trayBusy = false; });
    EXPECT_FALSE(action.WaitForOperationFinish());
}

} // namespace
