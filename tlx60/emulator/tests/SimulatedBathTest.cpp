/*
 * Drives one simulated bath in virtual time and checks, to the microsecond, when its temperature,
 * tube sensors, step and activity flags change. The fixture builds the bath on a manual clock,
 * gives the bath and its motor controller the same index and starts the bath; after that, time
 * passes only when a test moves the clock. A test fixes its origin with `restart()`, goes to
 * offsets from it with `at()`, and settles the clock before it reads what the bath changes on its
 * own.
 */
#include "tlx60/emulator/SimulatedBath.h"

#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Model.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using std::chrono::microseconds;

// A bath of its own, without a model, in virtual time.
class BathTest : public ::testing::Test {
protected:
    BathTest() : m_clock(std::make_shared<ManualClock>()), m_bath(m_clock) {
        m_bath.setIndex(0);
        m_bath.motorController().setBathIndex(0);
        m_bath.start();
        // Lets the started bath finish its first work, so that each test begins with a quiet bath.
        m_clock->settle();
    }

    // Virtual time since `restart()`.
    void at(std::chrono::steady_clock::duration duration) { m_clock->advanceTo(m_start + duration); }
    // Settles first, so that work already due belongs to the time before the new origin. Later
    // `at()` offsets count from here.
    void restart() {
        m_clock->settle();
        m_start = m_clock->now();
    }
    // One bit per sensor, bit 0 for sensor 0: 0x3 means that sensors 0 and 1 are covered.
    std::uint8_t sensors() {
        m_clock->settle();
        return m_bath.getTubeSensors();
    }
    std::int32_t step() {
        m_clock->settle();
        return m_bath.getCurrentStep();
    }
    // A full tube: a level-3 fill of 10 s, done.
    void fillToLevel3() {
        m_bath.startTimedFill(10'000, 3);
        m_clock->advance(10s);
        ASSERT_EQ(sensors(), 0x0F);
        restart();
    }

    // The order of these members matters: the bath is built from the clock, and `m_start` reads
    // it.
    std::shared_ptr<ManualClock> m_clock;
    SimulatedBath m_bath;
    IClock::TimePoint m_start = m_clock->now();
};

// 20000 in steps of 500 makes 40 steps; at one step per half second the set point is reached after
// 20 s, and 1 us earlier the bath still shows 19500.
TEST_F(BathTest, RampReachesTheSetPointInFortyHalfDegreeSteps) {
    EXPECT_EQ(m_bath.getBathTemperature(), 0);
    m_bath.setTargetTemperature(20000);
    const struct {
        microseconds at;
        std::int32_t temperature;
    } rows[] = {{0us, 0},           {500ms - 1us, 0}, {500ms, 500}, {1s, 1000},
                {20s - 1us, 19500}, {20s, 20000},     {60s, 20000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.count());
        at(row.at);
        m_clock->settle();
        EXPECT_EQ(m_bath.getBathTemperature(), row.temperature);
    }
    // A bath at its set point does not wake at all.
    EXPECT_EQ(m_clock->advanceToNextEvent(m_clock->now() + 1h), m_start + 60s + 1h);
    // The ramp keeps the rhythm it had while resting: the next step comes at a whole half second.
    restart();
    at(200ms);
    // Given at 200 ms. A step timed from this call would come at 700 ms, but the checks below
    // expect it at 500 ms. The change of 1000 takes two steps and so ends at 1 s.
    m_bath.setTargetTemperature(19000);
    at(499ms);
    EXPECT_EQ(m_bath.getBathTemperature(), 20000);
    at(500ms);
    m_clock->settle();
    EXPECT_EQ(m_bath.getBathTemperature(), 19500);
    at(1s);
    m_clock->settle();
    EXPECT_EQ(m_bath.getBathTemperature(), 19000);
}

// Sensor 0 is covered as soon as the fill starts. The others follow at thirds of the pull, cut to
// whole microseconds: 10 s / 3 gives 3'333'333 us for sensor 1, twice that time 6'666'666 us for
// sensor 2, and sensor 3 ends the fill at 10 s.
TEST_F(BathTest, LevelThreeFillCoversTheSensorsInThirds) {
    m_bath.startTimedFill(10'000, 3);
    const struct {
        microseconds at;
        std::uint8_t covered;
    } rows[] = {{0us, 0x1},         {3'333'332us, 0x1}, {3'333'333us, 0x3}, {6'666'665us, 0x3},
                {6'666'666us, 0x7}, {10s - 1us, 0x7},   {10s, 0xF}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.count());
        at(row.at);
        EXPECT_EQ(sensors(), row.covered);
        // The flag drops at the same moment as the top sensor is covered, not later.
        EXPECT_EQ(m_bath.getActivityFlags().filling, row.covered == 0xF ? 0 : 1);
    }
    EXPECT_EQ(step(), 0);
}

// The boundary lies at 2 s: a limit of 20 tenths still gives step 6, 19 gives step 5.
TEST_F(BathTest, LevelFourRunsAsLevelTwoOrOneByTheTubeFillLimit) {
    const struct {
        std::uint16_t maxTubeFill; // tenths of a second here
        std::int32_t step;
    } rows[] = {{40, 6}, {20, 6}, {19, 5}, {10, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.maxTubeFill);
        TestMethodRecord method;
        writeField(method.restrictedParams, 6, row.maxTubeFill);
        m_bath.loadTestMethod(method);
        m_bath.startTimedFill(10'000, 4);
        EXPECT_EQ(step(), row.step);
        // Ends the fill, so that the next row starts from an idle bath.
        m_bath.cancelActivity();
    }
}

// Sensor 3 is free as soon as the drain starts. Sensors 2 and 1 go together a third of the drain
// time before its end: 5'000'000 us - 1'666'666 us = 3'333'334 us. The result of 500 is the 5 s in
// units of 10 ms, with the level 3 the drain started from.
TEST_F(BathTest, DrainAfterALevelThreeFillGivesTheEffluxTime) {
    fillToLevel3();
    m_bath.startTimedDrain(5'000);
    const struct {
        microseconds at;
        std::uint8_t covered;
    } rows[] = {{0us, 0x7}, {3'333'333us, 0x7}, {3'333'334us, 0x1}, {5s - 1us, 0x1}, {5s, 0x0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.count());
        at(row.at);
        EXPECT_EQ(sensors(), row.covered);
    }
    EXPECT_EQ(m_bath.getLastMeasurement(), (MeasurementRecord{500, 3}));

    // With the tube empty a drain does nothing.
    m_bath.startTimedDrain(5'000);
    m_clock->advance(10s);
    // The drain of an empty tube replaces the earlier result by zeros instead of keeping it.
    EXPECT_EQ(m_bath.getLastMeasurement(), (MeasurementRecord{0, 0}));
    EXPECT_EQ(step(), 0);
}

// Each kind of parameters has its own refusal code. After 10 s the tube is still full but the fill
// is over, and the same call is accepted: the running phase blocks it, not the liquid.
TEST_F(BathTest, ParametersAreRefusedWhileAPhaseRuns) {
    m_bath.startTimedFill(10'000, 3);
    EXPECT_EQ(m_bath.sendWashParams(Model::defaultWashParams()), (E_TLX60::CommandResult{0x400B, 1}));
    EXPECT_EQ(m_bath.sendRestrictedParams(RestrictedParams{}), (E_TLX60::CommandResult{0x400C, 1}));
    m_clock->advance(10s);
    EXPECT_EQ(m_bath.sendWashParams(Model::defaultWashParams()), (E_TLX60::CommandResult{0, 1}));
}

TEST_F(BathTest, WashRunsItsCyclesWithTheDefaultParameters) {
    ASSERT_EQ(m_bath.sendWashParams(Model::defaultWashParams()).code, 0);
    // The last drain started from level 1: solvent 0 then rinses 5 times.
    m_bath.setTubeSensors(0x3);
    // A drain of zero length ends without any virtual time passing. It serves only to record level
    // 1, since 0x3 covers sensors 0 and 1.
    m_bath.startTimedDrain(0);
    m_clock->settle();
    ASSERT_EQ(m_bath.getLastMeasurement().lastLevel, 1u);

    restart();
    // One cycle lasts 3 + 24 + 8 + 18 = 53 s, so the fifth starts at 4 * 53 = 212 s and the wash
    // ends at 5 * 53 = 265 s.
    m_bath.startWash(0);
    // Each cycle: 3 s rinse (21), 24 s rinse (22), 8 s drain (33), 18 s drying (34).
    const struct {
        std::chrono::seconds at;
        std::int32_t step;
    } rows[] = {{0s, 21},  {3s, 22},   {27s, 33},  {35s, 34},       {53s, 21},
                {56s, 22}, {212s, 21}, {262s, 34}, {265s - 1s, 34}, {265s, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.count());
        at(row.at);
        EXPECT_EQ(step(), row.step);
        EXPECT_EQ(m_bath.getActivityFlags().washing, row.step == 0 ? 0 : 1);
    }
}

TEST_F(BathTest, TimedActivitiesEndWithTheirTimers) {
    ASSERT_EQ(m_bath.sendWashParams(Model::defaultWashParams()).code, 0);
    // Each row pairs a start method with the flag it must raise, both as member pointers, so one
    // loop can check that the flag holds until 1 us before the end and then drops.
    const struct {
        const char* name;
        void (SimulatedBath::*start)();
        std::uint8_t ActivityFlags::*flag;
        std::chrono::seconds duration;
    } rows[] = {
        {"empty cup", &SimulatedBath::startEmptyCup, &ActivityFlags::emptyingCup, 30s},
        {"dry B pipe", &SimulatedBath::startDryBPipe, &ActivityFlags::dryingBPipe, 150s},
        {"dry tube", &SimulatedBath::startDryTube, &ActivityFlags::dryingTube, 150s},
        {"training", &SimulatedBath::startSensorTraining, &ActivityFlags::training, 5s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows before have used up virtual time, so each needs its own origin.
        restart();
        (m_bath.*row.start)();
        at(row.duration - 1us);
        m_clock->settle();
        EXPECT_EQ(m_bath.getActivityFlags().*row.flag, 1);
        at(row.duration);
        m_clock->settle();
        EXPECT_EQ(m_bath.getActivityFlags().*row.flag, 0);
    }
    // Without a store the training assumes a three-sensor tube; a new set point forgets it.
    EXPECT_EQ(m_bath.getTrainedSensors(), 0x7);
    m_bath.setTargetTemperature(25000);
    EXPECT_EQ(m_bath.getTrainedSensors(), 0);

    m_bath.setTubeSensors(0xF);
    TestParams soak{};
    // The soak time is a 32-bit field at byte 28 of the test parameters, in seconds.
    writeField<std::uint32_t>(soak, 28, 7);
    restart();
    m_bath.startThermalSoak(soak);
    at(7s - 1us);
    m_clock->settle();
    EXPECT_EQ(m_bath.getActivityFlags().soaking, 1);
    at(7s);
    m_clock->settle();
    EXPECT_EQ(m_bath.getActivityFlags().soaking, 0);

    restart();
    m_bath.startSetTripPoints(5);
    // The new values can be read at once; only `ready` waits for the 2 s to pass.
    EXPECT_EQ(m_bath.getTripPointStatus(), (SensorValues{{4, 4, 4, 4}, 0}));
    at(2s);
    m_clock->settle();
    EXPECT_EQ(m_bath.getTripPointStatus().ready, 1);
}

TEST_F(BathTest, LoadedMethodKeepsTheBathsPreheatSettings) {
    const PreheatSettings preheat{1, 0, 60, 5, 400, 0};
    m_bath.setPreheatSettings(preheat);
    TestMethodRecord method;
    // A filler unlike the preheat settings, so that bytes the load leaves alone cannot pass for
    // them.
    method.testParams.fill(0xEE);
    m_bath.loadTestMethod(method);
    PreheatSettings inRecord;
    std::memcpy(&inRecord, reinterpret_cast<const std::uint8_t*>(&method) + 24, sizeof(inRecord));
    EXPECT_EQ(inRecord, preheat);
    EXPECT_EQ(m_bath.getPreheatSettings(), preheat);
    // `method` is compared as it stands after the load, which writes the bath's preheat settings
    // into the caller's record.
    EXPECT_EQ(m_bath.getTestParams(false), method.testParams);
}

// The arm takes 2 s each way: it is in at 2 s, starts back when the minimum time ends at 5 s, and
// is parked at 7 s.
TEST_F(BathTest, PreheatMovesTheArmAndStopsAfterItsMinimumTime) {
    m_bath.setPreheatSettings(PreheatSettings{1, 0, 0, 5, 400, 0});
    EXPECT_EQ(m_bath.startPreheat(), 0x5001); // the arm is not homed
    ASSERT_EQ(m_bath.motorController().homeMotors(1), 0);
    m_clock->advance(14s);
    restart();
    ASSERT_EQ(m_bath.startPreheat(), 0);
    EXPECT_EQ(m_bath.getPreheatProgress(), (PreheatProgress{1, {400, 400}, 1, 0}));
    at(2s);
    EXPECT_EQ(m_bath.motorController().motorStatus(false).armPosition, 1u);
    at(5s - 1us);
    m_clock->settle();
    EXPECT_EQ(m_bath.getPreheatProgress().active, 1);
    // No maximum time and an empty tube: the preheat ends with its minimum time and parks the arm.
    at(5s);
    m_clock->settle();
    EXPECT_EQ(m_bath.getPreheatProgress(), (PreheatProgress{0, {0, 0}, 0, 0}));
    at(7s);
    m_clock->settle();
    EXPECT_EQ(m_bath.motorController().motorStatus(false).armPosition, 0u);
}

TEST_F(BathTest, StopActivityDrainsWhatIsInTheTube) {
    m_bath.startTimedFill(10'000, 3);
    at(5s);
    ASSERT_EQ(sensors(), 0x3);
    // At 5 s of the 10 s pull the liquid is past sensor 1 (3.33 s) but not sensor 2 (6.67 s).
    // Stopping starts a drain from there, which frees sensor 1 at once and sensor 0 only later.
    m_bath.stopActivity();
    EXPECT_EQ(sensors(), 0x1);
    m_clock->advance(10s);
    EXPECT_EQ(sensors(), 0x0);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(m_bath.getValveStates(), 0);
}

} // namespace
