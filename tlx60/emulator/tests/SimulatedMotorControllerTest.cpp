/*
 * Checks the motors of one bath (tray, elevator and arm) in virtual time. A command answers at
 * once with 0 or a refusal code, and an accepted move then runs on as the clock advances: 1 s per
 * tray position, 3 s per elevator level, 2 s for the arm. Moves need homed motors and an idle
 * controller, so most position tests call `home()` first, which also resets the origin that `at()`
 * counts from.
 */
#include "tlx60/emulator/SimulatedMotorController.h"

#include "tlx60/emulator/ManualClock.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;

class MotorControllerTest : public ::testing::Test {
protected:
    MotorControllerTest() : m_clock(std::make_shared<ManualClock>()), m_motors(m_clock) {
        m_motors.setBathIndex(0);
    }

    // Runs virtual time for `duration` from the start of the test.
    void at(std::chrono::steady_clock::duration duration) { m_clock->advanceTo(m_start + duration); }
    void home() {
        // The argument 1 starts the homing. With 0 the call starts nothing and only tells, by its
        // code, whether the motors are homed.
        ASSERT_EQ(m_motors.homeMotors(1), 0);
        m_clock->advance(14s);
        ASSERT_TRUE(m_motors.allHomed());
        m_start = m_clock->now();
    }
    // Settles first, so that a step due at this very moment is already in the status.
    MotorStatus status() {
        m_clock->settle();
        return m_motors.motorStatus(false);
    }

    std::shared_ptr<ManualClock> m_clock;
    SimulatedMotorController m_motors;
    IClock::TimePoint m_start = m_clock->now();
};

TEST(MotorControllerCodes, FreshControllerRefusesMovesUnlessAlreadyThere) {
    auto clock = std::make_shared<ManualClock>();
    // The refusal code depends on the bath: 0x5001 for bath 0 and 0x3001 for bath 1. Index 2
    // belongs to no bath and gets 0.
    const struct {
        std::int32_t bath;
        std::uint16_t notHomed;
    } rows[] = {{0, 0x5001}, {1, 0x3001}, {2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bath);
        SimulatedMotorController motors(clock);
        motors.setBathIndex(row.bath);
        EXPECT_EQ(motors.positionTray(3), row.notHomed);
        EXPECT_EQ(motors.elevate(2), row.notHomed);
        EXPECT_EQ(motors.positionArm(1), row.notHomed);
        EXPECT_EQ(motors.homeMotors(0), row.notHomed);
        // The current (unknown) positions are no move at all.
        EXPECT_EQ(motors.positionTray(SimulatedMotorController::kUnknownTrayPosition), 0);
        EXPECT_EQ(motors.elevate(SimulatedMotorController::kUnknownPosition), 0);
        clock->settle();
        // No motor has started, not even for index 2, whose calls all returned 0.
        EXPECT_EQ(motors.motorStatus(false).busy, 0);
    }
}

TEST_F(MotorControllerTest, HomingFromPositionZeroTakesFourteenSeconds) {
    ASSERT_EQ(m_motors.homeMotors(1), 0);
    // A second homing is refused as busy (0x5002), not queued.
    EXPECT_EQ(m_motors.homeMotors(1), 0x5002);
    at(1s);
    // The tray counts down from 14 by one position per second: 13 after 1 s, 1 until just before
    // 14 s, then 0. The motors count as homed only at the end.
    EXPECT_EQ(status().trayPosition, 13);
    at(14s - 1us);
    EXPECT_EQ(status().trayPosition, 1);
    EXPECT_EQ(status().busy, 1);
    EXPECT_FALSE(m_motors.allHomed());
    at(14s);
    const MotorStatus homed = status();
    EXPECT_EQ(homed.trayPosition, 0);
    EXPECT_EQ(homed.elevatePosition, 0u);
    EXPECT_EQ(homed.armPosition, 0u);
    EXPECT_EQ(homed.busy, 0);
    EXPECT_TRUE(m_motors.allHomed());
}

TEST_F(MotorControllerTest, PositioningParksTheArmAndLowersTheElevatorFirst) {
    home();
    ASSERT_EQ(m_motors.positionTray(3), 0);
    at(3s);
    ASSERT_EQ(m_motors.elevate(2), 0);
    at(9s);
    ASSERT_EQ(m_motors.positionArm(1), 0);
    at(11s);
    ASSERT_EQ(status(), (MotorStatus{0, 2, 1, {0, 0}, 3, 0}));

    m_start = m_clock->now();
    // The arm parks from 0 to 2 s, the elevator goes down two levels from 2 to 8 s, and only then
    // does the tray move its seven positions from 3 to 10, until 15 s.
    ASSERT_EQ(m_motors.positionTray(10), 0);
    // The controller is busy during the whole sequence, also while the elevator itself has not
    // started yet.
    EXPECT_EQ(m_motors.elevate(0), 0x5002);
    at(2s - 1us);
    EXPECT_EQ(status().armPosition, 1u);
    at(2s);
    EXPECT_EQ(status().armPosition, 0u);
    at(8s - 1us);
    EXPECT_EQ(status().elevatePosition, 1u);
    at(8s);
    EXPECT_EQ(status().elevatePosition, 0u);
    EXPECT_EQ(status().trayPosition, 3);
    at(15s - 1us);
    EXPECT_EQ(status().trayPosition, 9);
    at(15s);
    EXPECT_EQ(status(), (MotorStatus{0, 0, 0, {0, 0}, 10, 0}));
}

TEST_F(MotorControllerTest, AbortDuringHomingLeavesThePositionsUnknown) {
    ASSERT_EQ(m_motors.homeMotors(1), 0);
    at(2500ms);
    // Falls in the middle of the third tray step. The homing ends without a reference point, so
    // all three positions become unknown.
    m_motors.requestAbort();
    at(3s);
    const MotorStatus aborted = status();
    EXPECT_EQ(aborted.trayPosition, SimulatedMotorController::kUnknownTrayPosition);
    EXPECT_EQ(aborted.elevatePosition, SimulatedMotorController::kUnknownPosition);
    EXPECT_EQ(aborted.armPosition, SimulatedMotorController::kUnknownPosition);
    EXPECT_EQ(aborted.busy, 0);
    EXPECT_FALSE(m_motors.allHomed());
    // A new command right after an abort runs in full.
    ASSERT_EQ(m_motors.homeMotors(1), 0);
    // The second homing again takes its full 14 s, so the earlier abort does not carry over to it.
    at(3s + 14s);
    EXPECT_TRUE(m_motors.allHomed());
}

TEST_F(MotorControllerTest, AbortWhileParkingTheArmStopsTheWholeTrayMove) {
    home();
    ASSERT_EQ(m_motors.positionArm(1), 0);
    at(2s);
    m_start = m_clock->now();
    ASSERT_EQ(m_motors.positionTray(5), 0);
    at(1s);
    m_motors.requestAbort();
    // The move would have needed 2 s for the arm and 5 s for the tray. After 20 s both are still
    // where they were, so the abort ended the later stages too.
    at(20s);
    const MotorStatus stopped = status();
    EXPECT_EQ(stopped.armPosition, 1u);
    EXPECT_EQ(stopped.trayPosition, 0);
    EXPECT_EQ(stopped.busy, 0);
}

TEST_F(MotorControllerTest, HomeFlagsCanBeSetFromOutside) {
    // One missing flag of the four is enough to refuse a move.
    m_motors.setHomedFlags(1, 1, 1, 0);
    EXPECT_FALSE(m_motors.allHomed());
    EXPECT_EQ(m_motors.positionTray(4), 0x5001);
    m_motors.setHomedFlags(1, 1, 1, 1);
    EXPECT_TRUE(m_motors.allHomed());
    // With all flags set the query form returns 0, although no homing has run.
    EXPECT_EQ(m_motors.homeMotors(0), 0);
}

} // namespace
