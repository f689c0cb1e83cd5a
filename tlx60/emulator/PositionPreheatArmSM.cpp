/*
 * Turns one parameter byte into a start state and a wait state that share the same target, so the
 * procedure ends only when the arm has arrived.
 */
#include "tlx60/emulator/PositionPreheatArmSM.h"

#include "tlx60/emulator/MotionStartState.h"
#include "tlx60/emulator/MotionWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

PositionPreheatArmSM::PositionPreheatArmSM(const StateMachineParams& params)
    : ProcedureMachine(params, "PositionPreheatArmSM", true) {
    // Checked before any state is added; the message then names the procedure and the size needed.
    requireParameterBytes(params.parameterBytes, 1, "PositionPreheatArmSM");
    const std::uint8_t position = parameterByte(params.parameterBytes, 0);
    addState(std::make_shared<StartPreheatPositionState>(params, position));
    addState(std::make_shared<WaitPreheatPositionState>(params, position));
}

PositionPreheatArmSM::~PositionPreheatArmSM() = default;

std::shared_ptr<E_TLX60::StateMachine> PositionPreheatArmSM::create(const StateMachineParams& params) {
    return std::make_shared<PositionPreheatArmSM>(params);
}

} // namespace E_TLX62
