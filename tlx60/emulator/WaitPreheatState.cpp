/*
 * Stays while the bath reports an active preheat; the countdown, read once at construction, is for
 * show and does not end the wait.
 */
#include "tlx60/emulator/WaitPreheatState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

WaitPreheatState::WaitPreheatState(const StateMachineParams& params) : ProcedureState(params, 37) {
    setCountdown(params.instrument->getPreheatSettings(params.bath).minimumTime);
}

std::shared_ptr<E_TLX60::State> WaitPreheatState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_params.instrument->getPreheatProgress(m_params.bath).active)
        return next;
    countDown();
    return stay();
}

} // namespace E_TLX62
