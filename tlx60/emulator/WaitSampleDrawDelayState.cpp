/*
 * Here the countdown itself ends the wait: the state stays while seconds remain and does not ask
 * the bath anything.
 */
#include "tlx60/emulator/WaitSampleDrawDelayState.h"

namespace E_TLX62 {

WaitSampleDrawDelayState::WaitSampleDrawDelayState(const StateMachineParams& params, std::int32_t seconds)
    : ProcedureState(params, 43) {
    setCountdown(seconds);
}

std::shared_ptr<E_TLX60::State>
WaitSampleDrawDelayState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    // A stalled loop may count past 0.
    if (m_countdown <= 0)
        return next;
    countDown();
    return stay();
}

} // namespace E_TLX62
