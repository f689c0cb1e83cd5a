/*
 * Starts the timing verification in one execution, where a returned 0 advances the procedure and
 * another code ends it through finishWith.
 */
#include "tlx60/emulator/StartTimingVerificationState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

StartTimingVerificationState::StartTimingVerificationState(const StateMachineParams& params)
    : ProcedureState(params, 45) {}

std::shared_ptr<E_TLX60::State>
StartTimingVerificationState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const std::uint16_t code = m_params.instrument->startTimingVerification(m_params.bath);
    return code != 0 ? finishWith(code, 1) : next;
}

} // namespace E_TLX62
