/*
 * Builds the procedure from two states, one that starts setting the trip points and one that waits
 * for the result; both take their settings from the same parameters.
 */
#include "tlx60/emulator/SetSensorTripPointsSM.h"

#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/StartSetTripPointsState.h"
#include "tlx60/emulator/WaitSetTripPointsState.h"

namespace E_TLX62 {

SetSensorTripPointsSM::SetSensorTripPointsSM(const StateMachineParams& params)
    : ProcedureMachine(params, "SetSensorTripPointsSM", true) {
    // Checked before a state is built, so too few bytes leave no half-assembled procedure.
    requireParameterBytes(params.parameterBytes, 3, "SetSensorTripPointsSM");
    addState(std::make_shared<StartSetTripPointsState>(params));
    addState(std::make_shared<WaitSetTripPointsState>(params));
}

SetSensorTripPointsSM::~SetSensorTripPointsSM() = default;

std::shared_ptr<E_TLX60::StateMachine> SetSensorTripPointsSM::create(const StateMachineParams& params) {
    return std::make_shared<SetSensorTripPointsSM>(params);
}

} // namespace E_TLX62
