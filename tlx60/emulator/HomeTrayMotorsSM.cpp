/*
 * Builds the homing procedure from two states, the start added before the wait, because there is
 * no motion to wait for until the motors have been started.
 */
#include "tlx60/emulator/HomeTrayMotorsSM.h"

#include "tlx60/emulator/MotionStartState.h"
#include "tlx60/emulator/MotionWaitState.h"

namespace E_TLX62 {

HomeTrayMotorsSM::HomeTrayMotorsSM(const StateMachineParams& params)
    : ProcedureMachine(params, "HomeTrayMotorsSM", true) {
    addState(std::make_shared<StartTrayHomeState>(params));
    addState(std::make_shared<WaitTrayHomeState>(params));
}

HomeTrayMotorsSM::~HomeTrayMotorsSM() = default;

std::shared_ptr<E_TLX60::StateMachine> HomeTrayMotorsSM::create(const StateMachineParams& params) {
    return std::make_shared<HomeTrayMotorsSM>(params);
}

} // namespace E_TLX62
