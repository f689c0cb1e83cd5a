/*
 * Decodes the signed delta once, at construction, and passes it to the instrument in a single
 * execution, which then advances the procedure.
 */
#include "tlx60/emulator/StartAdjustRuntimeTripPointsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

// Bytes FE FF read as 0xFFFE, and the cast makes that -2.
StartAdjustRuntimeTripPointsState::StartAdjustRuntimeTripPointsState(const StateMachineParams& params)
    : ProcedureState(params, 41), m_delta(std::int16_t(parameterWordLE(params.parameterBytes, 0))) {}

std::shared_ptr<E_TLX60::State>
StartAdjustRuntimeTripPointsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->startRuntimeTripPointAdjust(m_params.bath, m_delta);
    return next;
}

} // namespace E_TLX62
