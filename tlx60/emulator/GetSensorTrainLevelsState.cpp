/*
 * Passes the request for the levels to the instrument and hands on to the next state; the levels
 * are not read here.
 */
#include "tlx60/emulator/GetSensorTrainLevelsState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

GetSensorTrainLevelsState::GetSensorTrainLevelsState(const StateMachineParams& params)
    : ProcedureState(params) {}

std::shared_ptr<E_TLX60::State>
GetSensorTrainLevelsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->requestTrainingLevels(m_params.bath);
    return next;
}

} // namespace E_TLX62
