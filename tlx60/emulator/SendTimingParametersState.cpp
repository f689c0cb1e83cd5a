/*
 * Sends the timing parameters copied at construction, so later changes to the caller's record have
 * no effect; code 0 goes on to the next state and any other code finishes the procedure.
 */
#include "tlx60/emulator/SendTimingParametersState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

SendTimingParametersState::SendTimingParametersState(const StateMachineParams& params,
                                                     const RestrictedParams& timing)
    : ProcedureState(params), m_timing(timing) {}

std::shared_ptr<E_TLX60::State>
SendTimingParametersState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const E_TLX60::CommandResult result = m_params.instrument->sendRestrictedParams(m_params.bath, m_timing);
    return result.code != 0 ? finishWith(result.code, result.level) : next;
}

} // namespace E_TLX62
