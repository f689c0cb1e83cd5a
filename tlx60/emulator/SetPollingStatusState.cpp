/*
 * Reduces byte 1 to a flag at construction and sends it as 1 or 0 when executed, so a byte of 5 is
 * sent as 1.
 */
#include "tlx60/emulator/SetPollingStatusState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

SetPollingStatusState::SetPollingStatusState(const StateMachineParams& params)
    : ProcedureState(params), m_pollingOn(parameterByte(params.parameterBytes, 1) != 0) {}

std::shared_ptr<E_TLX60::State> SetPollingStatusState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->setPollingStatus(m_params.bath, m_pollingOn ? 1 : 0);
    return next;
}

} // namespace E_TLX62
