/*
 * Decodes two little-endian 32-bit values at construction, the temperature and then its offset,
 * and sends the pair to the bath in one call when executed.
 */
#include "tlx60/emulator/SetTemperatureOffsetState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

SetTemperatureOffsetState::SetTemperatureOffsetState(const StateMachineParams& params)
    : ProcedureState(params), m_temperature(parameterInt32LE(params.parameterBytes, 0)),
      m_offset(parameterInt32LE(params.parameterBytes, 4)) {}

std::shared_ptr<E_TLX60::State>
SetTemperatureOffsetState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->changeTemperatureOffset(m_params.bath, m_temperature, m_offset);
    return next;
}

} // namespace E_TLX62
