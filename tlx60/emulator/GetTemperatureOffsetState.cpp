/*
 * Reads the temperature through its pointer only in execute, so the procedure may set it after
 * building the state but must keep it alive until then.
 */
#include "tlx60/emulator/GetTemperatureOffsetState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

GetTemperatureOffsetState::GetTemperatureOffsetState(const StateMachineParams& params,
                                                     const std::int32_t* temperature)
    : ProcedureState(params), m_temperature(temperature) {}

std::shared_ptr<E_TLX60::State>
GetTemperatureOffsetState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->loadTemperatureOffset(m_params.bath, *m_temperature);
    return next;
}

} // namespace E_TLX62
