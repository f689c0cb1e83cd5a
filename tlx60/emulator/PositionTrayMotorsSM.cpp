/*
 * Builds the whole list of moves up front from one look at the motors: optional homing, optional
 * parking of arm and elevator, then the tray, then the elevator. Each start state is followed by
 * its wait state, so no move begins before the previous one has ended.
 */
#include "tlx60/emulator/PositionTrayMotorsSM.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/MotionStartState.h"
#include "tlx60/emulator/MotionWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

constexpr std::uint32_t kParked = 0;

} // namespace

PositionTrayMotorsSM::PositionTrayMotorsSM(const StateMachineParams& params)
    : ProcedureMachine(params, "PositionTrayMotorsSM", true) {
    requireParameterBytes(params.parameterBytes, 2, "PositionTrayMotorsSM");
    const std::uint8_t tray = parameterByte(params.parameterBytes, 0);
    const std::uint8_t elevator = parameterByte(params.parameterBytes, 1);
    const bool homed = params.instrument->trayMotorsHomed(params.bath);
    const MotorStatus motors = params.instrument->getMotorStatus(params.bath, false);

    if (!homed) {
        addState(std::make_shared<StartTrayHomeState>(params));
        addState(std::make_shared<WaitTrayHomeState>(params));
    }
    const bool trayMoves = motors.trayPosition != tray;
    // The arm is in the way only if the tray turns; otherwise it stays where it is.
    if (motors.armPosition != kParked && trayMoves) {
        addState(std::make_shared<StartPreheatPositionState>(params, kParked));
        addState(std::make_shared<WaitPreheatPositionState>(params, kParked));
    }
    // With the elevator at 2 and target 2, it is parked only if the tray must turn; with target 3
    // it goes through 0 in either case.
    if (motors.elevatePosition != kParked && (trayMoves || motors.elevatePosition != elevator)) {
        addState(std::make_shared<StartTrayElevateState>(params, kParked));
        addState(std::make_shared<WaitTrayElevateState>(params, kParked));
    }
    addState(std::make_shared<WaitTrayInState>(params));
    addState(std::make_shared<StartTrayPositionState>(params, tray));
    addState(std::make_shared<WaitTrayPositionState>(params, tray));
    // Last, because the elevator may rise only once the tray is in place.
    addState(std::make_shared<StartTrayElevateState>(params, elevator));
    addState(std::make_shared<WaitTrayElevateState>(params, elevator));
}

PositionTrayMotorsSM::~PositionTrayMotorsSM() = default;

std::shared_ptr<E_TLX60::StateMachine> PositionTrayMotorsSM::create(const StateMachineParams& params) {
    return std::make_shared<PositionTrayMotorsSM>(params);
}

} // namespace E_TLX62
