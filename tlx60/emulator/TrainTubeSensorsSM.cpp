/*
 * Builds the training procedure from two start-and-wait pairs, first for the training itself and
 * then for the levels it yields.
 */
#include "tlx60/emulator/TrainTubeSensorsSM.h"

#include "tlx60/emulator/GetSensorTrainLevelsState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/StartTrainSensorState.h"
#include "tlx60/emulator/WaitTrainLevelsState.h"
#include "tlx60/emulator/WaitTrainSensorState.h"

namespace E_TLX62 {

TrainTubeSensorsSM::TrainTubeSensorsSM(const StateMachineParams& params)
    : ProcedureMachine(params, "TrainTubeSensorsSM", true) {
    // Checked before any state is built, since the states get the same parameter bytes.
    requireParameterBytes(params.parameterBytes, 2, "TrainTubeSensorsSM");
    addState(std::make_shared<StartTrainSensorState>(params));
    addState(std::make_shared<WaitTrainSensorState>(params));
    // The levels are asked for after the wait for the training, so this order must stay.
    addState(std::make_shared<GetSensorTrainLevelsState>(params));
    addState(std::make_shared<WaitTrainLevelsState>(params));
}

TrainTubeSensorsSM::~TrainTubeSensorsSM() = default;

std::shared_ptr<E_TLX60::StateMachine> TrainTubeSensorsSM::create(const StateMachineParams& params) {
    return std::make_shared<TrainTubeSensorsSM>(params);
}

} // namespace E_TLX62
