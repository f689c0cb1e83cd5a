/*
 * Checks an instrument with two baths, 0 and 1, through calls that name the bath, together with
 * the values it shares with the model. The fixture builds the instrument on a manual clock and a
 * model key in a fresh registry; a test that needs stored values writes or reads them through its
 * own `Model` on the same key. Commands return at once while baths and motors work on in their own
 * threads, so a test advances or settles the clock before it looks at their results.
 */
#include "tlx60/emulator/SimulatedInstrument.h"

#include "tlx60/emulator/ICommandErrorClient.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/SimulatedBath.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;

// Takes the place of a running procedure and keeps the last error reported to it. The members are
// atomic because the bath's thread reports while the test's thread reads.
class RecordingActivity : public E_TLX60::ICommandErrorClient {
public:
    void setError(std::uint32_t code, std::uint32_t level) override {
        m_code = code;
        m_level = level;
    }
    std::uint16_t errorCode() override { return std::uint16_t(m_code); }
    std::atomic<std::uint32_t> m_code{0};
    std::atomic<std::uint32_t> m_level{0};
};

class SimulatedInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the key and the instrument are made, or they could see values that an
        // earlier test stored.
        emulator_test::useFreshRegistry();
        m_clock = std::make_shared<ManualClock>();
        m_key = std::make_shared<ModelKey>(ModelKey::forAddress('7'));
        m_instrument = std::make_unique<SimulatedInstrument>(m_key, m_clock);
        m_clock->settle();
    }

    // Homing takes 14 s from tray position 0, so this suits a bath whose motors have not moved
    // yet. Tray and arm moves are refused until it is done.
    void homeBath(std::int32_t bath) {
        ASSERT_EQ(m_instrument->homeTrayMotors(bath), 0);
        m_clock->advance(14s);
        ASSERT_TRUE(m_instrument->trayMotorsHomed(bath));
    }

    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<ModelKey> m_key;
    std::unique_ptr<SimulatedInstrument> m_instrument;
};

// The valid numbers are 0 and 1, so 2 is the first one past the end. Such calls report no error:
// commands return 0 and queries give zeros, even for wash parameters, which have non-zero defaults
// for a real bath.
TEST_F(SimulatedInstrumentTest, OtherBathNumbersAreIgnored) {
    auto activity = std::make_shared<RecordingActivity>();
    for (std::int32_t bath : {2, -1, 5}) {
        SCOPED_TRACE(bath);
        m_instrument->stopActivity(bath);
        m_instrument->setTargetTemperature(bath, 30000);
        EXPECT_FALSE(m_instrument->pushActivity(bath, activity));
        EXPECT_EQ(m_instrument->getBathTemperature(bath), 0);
        EXPECT_EQ(m_instrument->homeTrayMotors(bath), 0);
        EXPECT_EQ(m_instrument->getMotorStatus(bath, false), MotorStatus{});
        EXPECT_EQ(m_instrument->getWashParams(bath, true), WashParams{});
    }
    EXPECT_EQ(m_instrument->startTimingVerification(0), 0);
    // The 30000 set above must not have landed on one of the real baths.
    EXPECT_EQ(m_instrument->getTargetTemperature(0), 0);
    EXPECT_EQ(m_instrument->getTargetTemperature(1), 0);
}

TEST_F(SimulatedInstrumentTest, ParametersComeFromTheModelUntilAMethodIsLoaded) {
    EXPECT_EQ(m_instrument->getWashParams(1, false), Model::defaultWashParams());
    EXPECT_EQ(m_instrument->getTestParams(1, false), Model::defaultTestMethod().testParams);
    EXPECT_EQ(m_instrument->getRestrictedParams(1, true), Model::defaultTestMethod().restrictedParams);
    TestMethodRecord method;
    method.washParams.fill(3);
    m_instrument->loadTestMethod(1, method);
    EXPECT_EQ(m_instrument->getWashParams(1, false), method.washParams);
    // Loading changes what a call with `false` returns. With `true` the model's defaults still
    // come back, so the load has not written to the model, and bath 0 keeps its own values.
    EXPECT_EQ(m_instrument->getWashParams(1, true), Model::defaultWashParams());
    EXPECT_EQ(m_instrument->getWashParams(0, false), Model::defaultWashParams());
}

TEST_F(SimulatedInstrumentTest, CapabilitiesAndCoolersFollowTheMainBoardFirmware) {
    EXPECT_EQ(m_instrument->getCapabilities(0), 2);
    Model model(m_key);
    // Storing the boards is not enough: the instrument takes them up in `loadBoardTable`. The
    // first boards of the two baths differ in 119 against 107, and only bath 0 gets capabilities
    // 3.
    model.setMicroBoards({std::make_shared<BoardInfo>(BoardInfo{0, 119, 2501, 0x2041})}, 0);
    model.setMicroBoards({std::make_shared<BoardInfo>(BoardInfo{0, 107, 2502, 0x2041}),
                          std::make_shared<BoardInfo>(BoardInfo{1, 7, 2502, 0x2045})},
                         1);
    m_instrument->loadBoardTable(0);
    m_instrument->loadBoardTable(1);
    EXPECT_EQ(m_instrument->getCapabilities(0), 3);
    EXPECT_EQ(m_instrument->getCapabilities(1), 2);
    // Both baths are asked to cool, but only the one with capabilities 3 shows it, as bit 0x8 of
    // its status word.
    m_instrument->setTECoolers(0, true);
    m_instrument->setTECoolers(1, true);
    EXPECT_EQ(m_instrument->getStatusWord(0), 0x8);
    EXPECT_EQ(m_instrument->getStatusWord(1), 0);
    m_instrument->setTECoolers(0, false);
    EXPECT_EQ(m_instrument->getStatusWord(0), 0);

    // This also deletes the stored boards, for the given bath only.
    m_instrument->clearMicroBoardInfo(0);
    std::list<std::shared_ptr<BoardInfo>> boards;
    EXPECT_FALSE(model.getMicroBoards(boards, 0));
    EXPECT_TRUE(model.getMicroBoards(boards, 1));
}

TEST_F(SimulatedInstrumentTest, TemperatureOffsetIsKeptInTheModelOfItsBath) {
    m_instrument->changeTemperatureOffset(1, 12345, 250);
    EXPECT_EQ(m_instrument->getOffsetRecord(1), (OffsetRecord{250, 1, 1}));
    // Here the bath is the second argument, unlike in the calls around it.
    EXPECT_EQ(m_instrument->isCalibratedAtTarget(0, 1), 1);
    EXPECT_EQ(m_instrument->isCalibratedAtTarget(0, 0), 0);
    Model model(m_key);
    std::int32_t offset = 0;
    bool calibrated = false;
    // Read through a separate `Model`, so the values must have reached the store and not just the
    // instrument's own record.
    EXPECT_TRUE(model.getTemperatureOffset(1, offset, 20000));
    EXPECT_TRUE(model.isTemperatureCalibrated(1, calibrated, 20000));
    EXPECT_EQ(offset, 250);
    EXPECT_TRUE(calibrated);

    m_instrument->clearTemperatureOffset(1, 0);
    // Clearing works on the store alone; the instrument's record keeps 250 until the offset is
    // loaded again.
    EXPECT_EQ(m_instrument->getOffsetRecord(1), (OffsetRecord{250, 1, 1}));
    m_instrument->loadTemperatureOffset(1, 0);
    EXPECT_EQ(m_instrument->getOffsetRecord(1), (OffsetRecord{0, 0, 1}));
}

TEST_F(SimulatedInstrumentTest, MoveTrayStopsAPreheatFirst) {
    homeBath(0);
    m_instrument->setPreheatSettings(0, PreheatSettings{1, 0, 60, 5, 400, 0});
    ASSERT_EQ(m_instrument->startPreheat(0), 0);
    m_clock->settle(); // the motor thread has taken the arm's swing before the tray is asked to move
    // While the arm swings in, parking it is refused: the tray does not move.
    EXPECT_EQ(m_instrument->moveTray(0, 3), 0x5002);
    // The preheat is stopped even though the tray move itself was refused.
    EXPECT_EQ(m_instrument->getPreheatProgress(0).active, 0);
    // Long enough for the tray to reach position 3 if the refused move had been kept for later.
    m_clock->advance(20s);
    EXPECT_EQ(m_instrument->getMotorStatus(0, false).trayPosition, 0);
    // Without a preheat the tray moves at once.
    EXPECT_EQ(m_instrument->moveTray(0, 3), 0);
    // The tray is now on its way, and the bath's motors take one command at a time.
    EXPECT_EQ(m_instrument->moveElevator(0, 1), 0x5002);
}

TEST_F(SimulatedInstrumentTest, TimedFillAndDrainThroughTheInputController) {
    Instrument* instrument = m_instrument.get();
    // The timed calls belong to a second interface of the same object. The cast from `Instrument`
    // gives null if the object does not implement it.
    auto* input = dynamic_cast<ISimulatedInputController*>(instrument);
    ASSERT_NE(input, nullptr);
    input->startTimedFill(1, 6'000, 3);
    m_clock->advance(6s);
    EXPECT_EQ(instrument->getTubeSensors(1), 0xF);
    EXPECT_EQ(instrument->getTubeSensors(0), 0);
    input->startTimedDrain(1, 5'000);
    m_clock->advance(5s);
    EXPECT_EQ(instrument->getLastMeasurement(1), (MeasurementRecord{500, 3}));
}

TEST_F(SimulatedInstrumentTest, TrainingFailureOnTheBathThreadEndsTheProcedureOnly) {
    // Drops messages left by earlier tests, so that the count below covers this failure alone.
    emulator_test::g_sink->take();
    {
        Model model(m_key);
        model.selectBath(0);
        // Puts text that is no tube type into the store, which makes the training fail when its 5
        // s are over.
        model.setValue(Model::valueName(ModelValueId::CurrentTubeType), std::wstring(L"broken"));
    }
    auto activity = std::make_shared<RecordingActivity>();
    ASSERT_TRUE(m_instrument->pushActivity(0, activity));
    m_instrument->startSensorTraining(0, 100);
    m_clock->advance(5s);
    // The error goes to the activity pushed for this bath; the flag is cleared and no sensor
    // counts as trained.
    EXPECT_EQ(activity->m_code, 0x4022u);
    EXPECT_EQ(activity->m_level, 1u);
    EXPECT_EQ(m_instrument->getActivityFlags(0).training, 0);
    EXPECT_EQ(m_instrument->getTrainedSensors(0), 0);
    EXPECT_EQ(emulator_test::g_sink->take().size(), 1u);
    // The bath's thread runs on.
    m_instrument->setTargetTemperature(0, 1000);
    // Two half-second steps of 500 bring the bath to 1000, which needs a thread that survived the
    // failure.
    m_clock->advance(1s);
    EXPECT_EQ(m_instrument->getBathTemperature(0), 1000);
}

TEST_F(SimulatedInstrumentTest, ChangesOfTheHardwareReachTheListener) {
    // Atomic, because the changes are reported from the instrument's threads.
    std::atomic<int> changes{0};
    m_instrument->setChangeListener([&] { ++changes; });
    homeBath(1);
    // One change per tray step at least.
    EXPECT_GE(changes.load(), 14);
    // The listener refers to the local `changes`, while the instrument lives on until the fixture
    // is destroyed. It must be removed before this function returns.
    m_instrument->setChangeListener({});
}

} // namespace
