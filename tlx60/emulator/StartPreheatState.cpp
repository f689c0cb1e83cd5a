/*
 * Starts the preheat in one execution and lets the returned code choose the way on: 0 advances,
 * another value leaves through finishWith.
 */
#include "tlx60/emulator/StartPreheatState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

StartPreheatState::StartPreheatState(const StateMachineParams& params) : ProcedureState(params, 19) {}

std::shared_ptr<E_TLX60::State> StartPreheatState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    const std::uint16_t code = m_params.instrument->startPreheat(m_params.bath);
    return code != 0 ? finishWith(code, 1) : next;
}

} // namespace E_TLX62
