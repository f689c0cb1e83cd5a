/*
 * Builds the procedure that adjusts the sensors' trip points. The constructor checks the length of
 * the parameter bytes, then adds a start state and a wait state built from the same params;
 * create() returns the machine as a shared pointer to its base type.
 */
#include "tlx60/emulator/AdjustSensorRuntimeTripPointsSM.h"

#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/StartAdjustRuntimeTripPointsState.h"
#include "tlx60/emulator/WaitAdjustRuntimeTripPointsState.h"

namespace E_TLX62 {

AdjustSensorRuntimeTripPointsSM::AdjustSensorRuntimeTripPointsSM(const StateMachineParams& params)
    : ProcedureMachine(params, "AdjustSensorRuntimeTripPointsSM", true) {
    // Checked first, so that short bytes raise before a state is built from them.
    requireParameterBytes(params.parameterBytes, 2, "AdjustSensorRuntimeTripPointsSM");
    addState(std::make_shared<StartAdjustRuntimeTripPointsState>(params));
    addState(std::make_shared<WaitAdjustRuntimeTripPointsState>(params));
}

AdjustSensorRuntimeTripPointsSM::~AdjustSensorRuntimeTripPointsSM() = default;

std::shared_ptr<E_TLX60::StateMachine>
AdjustSensorRuntimeTripPointsSM::create(const StateMachineParams& params) {
    return std::make_shared<AdjustSensorRuntimeTripPointsSM>(params);
}

} // namespace E_TLX62
