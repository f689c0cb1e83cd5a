#include "tlx60/emulator/AdjustSensorRuntimeTripPointsSM.h"
#include "tlx60/emulator/PositionTrayMotorsSM.h"
#include "tlx60/emulator/PreheatSampleSM.h"
#include "tlx60/emulator/SampleDropSM.h"
#include "tlx60/emulator/SampleFillSM.h"
#include "tlx60/emulator/SetSensorTripPointsSM.h"
#include "tlx60/emulator/TrainTubeSensorsSM.h"
#include "tlx60/emulator/VerifyTimingSM.h"
#include "tlx60/emulator/WaitPreheatSM.h"

#include "tlx60/emulator/Model.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <list>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<int>;

constexpr std::uint16_t kFirstPull = 0x0001;
constexpr std::uint16_t kAnyPull = 0xFFFF;
constexpr std::uint16_t kNextPull = 0x0002;

// Fill bytes: tray, bulb, sequence value and pull time (10 ms units), both big-endian.
Bytes fillBytes(std::uint8_t tray, std::uint8_t bulb, std::uint16_t sequence, std::uint16_t pullTime) {
    return {tray,
            bulb,
            std::uint8_t(sequence >> 8),
            std::uint8_t(sequence),
            std::uint8_t(pullTime >> 8),
            std::uint8_t(pullTime),
            0};
}

Bytes dropBytes(std::uint16_t status, std::uint16_t drainTime) {
    return {std::uint8_t(status >> 8), std::uint8_t(status), std::uint8_t(drainTime >> 8),
            std::uint8_t(drainTime), 0};
}

bool contains(const Codes& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class SampleProceduresTest : public emulator_test::ProcedureFixture {
protected:
    // Has the bath use the default method's timing with these changes.
    void loadTiming(std::int32_t bath, std::uint16_t maxBulb1Fill, std::uint16_t maxTubeFill,
                    std::uint8_t drainExtension = 0) {
        TestMethodRecord method = Model::defaultTestMethod();
        writeField<std::uint16_t>(method.restrictedParams, 4, maxBulb1Fill);
        writeField<std::uint16_t>(method.restrictedParams, 6, maxTubeFill);
        method.restrictedParams[12] = drainExtension;
        m_instrument->loadTestMethod(bath, method);
    }

    // Homed, vial raised under the tube at tray position 0.
    void raise(std::int32_t bath) { ASSERT_EQ(run<PositionTrayMotorsSM>(bath, {0, 2}), 20s); }

    // Lets whatever the bath still does end and empties the tube.
    void emptyTube(std::int32_t bath) {
        m_clock->advance(1min);
        m_instrument->setTubeSensors(bath, 0);
        m_clock->settle();
    }
};

TEST_F(SampleProceduresTest, FillAndDropGiveTheEffluxTime) {
    const struct {
        std::uint8_t extension;
        std::chrono::milliseconds dropTook;
    } rows[] = {
        {0, 5000ms},
        // Half the 1.667 s the liquid took from sensor 1 to sensor 0.
        {50, 5833ms},
    };
    bool homed = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.extension));
        loadTiming(0, 150, 40, row.extension);
        // The first fill homes (14 s), brings tray position 3 under the tube (3 s) and raises it
        // (6 s); a 10 s pull fills to bulb 3.
        const std::chrono::seconds fillTook = homed ? 10s : 14s + 3s + 6s + 10s;
        EXPECT_EQ(run<SampleFillSM>(0, fillBytes(3, 3, homed ? kNextPull : kFirstPull, 1000)), fillTook);
        homed = true;
        EXPECT_EQ(m_instrument->getTubeSensors(0), 0x0F);

        EXPECT_EQ(run<SampleDropSM>(0, dropBytes(7, 500)), row.dropTook);
        EXPECT_EQ(m_instrument->getLastMeasurement(0), (MeasurementRecord{500, 3}));
        EXPECT_EQ(m_instrument->getTubeSensors(0), 0);
        EXPECT_TRUE(m_queue.empty());
        for (const Publication& publication : m_published) {
            if (publication.status.opCode == 14) {
                EXPECT_EQ(publication.status.value, 7);
            }
        }
    }
}

TEST_F(SampleProceduresTest, FillIsSupervisedAgainstTheTimingLimits) {
    raise(0);
    raise(1);
    const struct {
        const char* name;
        std::int32_t bath;
        std::uint16_t maxBulb1Fill;
        std::uint16_t maxTubeFill;
        std::uint8_t bulb;
        std::uint16_t pullTime;
        std::chrono::microseconds took;
        E_TLX60::ErrorQueue errors;
    } rows[] = {
        {"within the limits", 0, 150, 40, 3, 1000, 10s, {}},
        // Sensor 1 is reached at a third of the 10 s pull.
        {"bulb 1 too slow", 0, 1, 40, 3, 1000, 1s, {{0x4010, 0}}},
        {"tube too slow", 1, 150, 2, 3, 1000, 3'333'333us + 2s, {{0x2011, 0}}},
        {"bulb 0 is not supervised but lasts 2 s", 1, 0, 0, 0, 100, 2s, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        emptyTube(row.bath);
        m_queue.clear();
        loadTiming(row.bath, row.maxBulb1Fill, row.maxTubeFill);
        EXPECT_EQ(run<SampleFillSM>(row.bath, fillBytes(0, row.bulb, kNextPull, row.pullTime)), row.took);
        EXPECT_EQ(m_queue, row.errors);
        // A failed fill is stopped.
        EXPECT_FALSE(m_instrument->getActivityFlags(row.bath).filling);
    }
}

TEST_F(SampleProceduresTest, SequenceValueDecidesTrayMoveAndDrawDelay) {
    raise(1);
    // Untimed pulls: the simulated bath does not fill, so only the moves and waits remain.
    const struct {
        std::uint16_t sequence;
        std::uint8_t bulb;
        bool trayMoved;
        bool delayed;
    } rows[] = {
        {kFirstPull, 3, true, false},
        {kFirstPull, 4, true, true},
        {kAnyPull, 3, true, true},
        {kNextPull, 4, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.sequence << " " << int(row.bulb));
        // The default method's draw delay is 5 s.
        EXPECT_EQ(run<SampleFillSM>(1, fillBytes(0, row.bulb, row.sequence, 0)), row.delayed ? 5s : 0s);
        const Codes codes = publishedOpCodes();
        EXPECT_EQ(contains(codes, 17), row.trayMoved);
        EXPECT_EQ(contains(codes, 43), row.delayed);
        EXPECT_TRUE(m_queue.empty());
    }
}

TEST_F(SampleProceduresTest, PreheatMovesTheArmInAndWaitsItOut) {
    EXPECT_EQ(run<PreheatSampleSM>(0), 0s); // no preheat type: nothing to do
    EXPECT_EQ(run<WaitPreheatSM>(0), 0s);
    EXPECT_TRUE(m_queue.empty());

    PreheatSettings preheat;
    preheat.type = 1;
    preheat.minimumTime = 5;
    m_instrument->setPreheatSettings(0, preheat);
    EXPECT_EQ(run<PreheatSampleSM>(0), 0s);
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{0x5001, 1}})); // the arm cannot move before homing
    m_queue.clear();

    raise(0);
    EXPECT_EQ(run<PreheatSampleSM>(0), 5s);
    EXPECT_EQ(publishedOpCodes(), (Codes{19, 37}));
    std::vector<std::int32_t> countdowns;
    for (const Publication& publication : m_published) {
        if (publication.status.opCode == 37 &&
            (countdowns.empty() || countdowns.back() != publication.status.countdown))
            countdowns.push_back(publication.status.countdown);
    }
    // The minimum time counts from the preheat's start; the wait shows it from when the arm is in (2 s).
    EXPECT_EQ(countdowns, (std::vector<std::int32_t>{5, 4, 3}));
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(SampleProceduresTest, TimingVerificationLastsTwoSeconds) {
    EXPECT_EQ(run<VerifyTimingSM>(1), 2s);
    EXPECT_EQ(publishedOpCodes(), (Codes{45}));
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(SampleProceduresTest, TrainingStoresStatusAndVoltages) {
    EXPECT_EQ(run<TrainTubeSensorsSM>(0, {100, 0}), 5s);
    EXPECT_TRUE(m_queue.empty());
    Model model(m_key);
    std::uint8_t open = 0;
    std::uint8_t shorted = 0;
    std::uint8_t trained = 0;
    ASSERT_TRUE(model.getSensorStatusMasks(open, shorted, trained, 0));
    EXPECT_EQ(trained, 0x07); // the default tube has three trained sensors
    EXPECT_EQ(shorted, 0);
    std::list<std::uint16_t> voltages;
    EXPECT_TRUE(model.getSensorVoltages(0, voltages));
    EXPECT_EQ(voltages.size(), 4u);
}

TEST_F(SampleProceduresTest, TripPointsAreStoredOnlyWhenAsked) {
    SensorValues levels;
    levels.values = {500, 510, 520, 530};
    SensorValues tripPoints;
    tripPoints.values = {400, 410, 420, 430};
    m_instrument->sendSensorTrainLevels(1, levels, tripPoints);
    Model model(m_key);

    EXPECT_EQ(run<SetSensorTripPointsSM>(1, {10, 0, 0}), 2s);
    std::list<std::uint16_t> stored;
    EXPECT_FALSE(model.getTripPoints(1, stored));

    EXPECT_EQ(run<SetSensorTripPointsSM>(1, {10, 0, 1}), 2s);
    stored.clear();
    EXPECT_TRUE(model.getTripPoints(1, stored));
    EXPECT_EQ(stored, (std::list<std::uint16_t>{420, 430, 440, 450}));

    // A run-time adjustment stores nothing.
    EXPECT_EQ(run<AdjustSensorRuntimeTripPointsSM>(1, {0xFB, 0xFF}), 2s);
    stored.clear();
    model.getTripPoints(1, stored);
    EXPECT_EQ(stored, (std::list<std::uint16_t>{420, 430, 440, 450}));
    EXPECT_TRUE(m_queue.empty());
}

} // namespace
