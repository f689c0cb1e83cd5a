/*
 * Reads the delta at construction and starts the setting of the bath's trip points with it in a
 * single execution, then advances.
 */
#include "tlx60/emulator/StartSetTripPointsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

// The little-endian word is taken as signed: FF FF gives -1.
StartSetTripPointsState::StartSetTripPointsState(const StateMachineParams& params)
    : ProcedureState(params, 41), m_delta(std::int16_t(parameterWordLE(params.parameterBytes, 0))) {}

std::shared_ptr<E_TLX60::State>
StartSetTripPointsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->startSetTripPoints(m_params.bath, m_delta);
    return next;
}

} // namespace E_TLX62
