/*
 * Sends the wash parameters copied at construction and lets the result code decide: 0 goes on to
 * the next state, anything else finishes the procedure.
 */
#include "tlx60/emulator/SendWashParametersState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

SendWashParametersState::SendWashParametersState(const StateMachineParams& params, const WashParams& wash)
    : ProcedureState(params), m_wash(wash) {}

std::shared_ptr<E_TLX60::State>
SendWashParametersState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const E_TLX60::CommandResult result = m_params.instrument->sendWashParams(m_params.bath, m_wash);
    return result.code != 0 ? finishWith(result.code, result.level) : next;
}

} // namespace E_TLX62
