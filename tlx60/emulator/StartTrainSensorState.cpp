/*
 * Decodes the power level at construction and starts the sensor training with it in one execution,
 * then advances.
 */
#include "tlx60/emulator/StartTrainSensorState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

// The level stays unsigned, so FF FF is 65535.
StartTrainSensorState::StartTrainSensorState(const StateMachineParams& params)
    : ProcedureState(params, 40), m_powerLevel(parameterWordLE(params.parameterBytes, 0)) {}

std::shared_ptr<E_TLX60::State> StartTrainSensorState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->startSensorTraining(m_params.bath, m_powerLevel);
    return next;
}

} // namespace E_TLX62
