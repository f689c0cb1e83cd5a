/*
 * Has the instrument clear one bath's offset at a temperature parsed once in the constructor, then
 * passes control straight to the state it was given as next.
 */
#include "tlx60/emulator/ClearTemperatureOffsetState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

ClearTemperatureOffsetState::ClearTemperatureOffsetState(const StateMachineParams& params)
    : ProcedureState(params), m_temperature(parameterInt32LE(params.parameterBytes, 0)) {}

std::shared_ptr<E_TLX60::State>
ClearTemperatureOffsetState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->clearTemperatureOffset(m_params.bath, m_temperature);
    return next;
}

} // namespace E_TLX62
