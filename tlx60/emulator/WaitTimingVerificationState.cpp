/*
 * Lets the procedure go on once two seconds have run since the first poll and the bath's current
 * step is 0. Both must hold in the same poll, so a bath still busy after two seconds prolongs the
 * wait.
 */
#include "tlx60/emulator/WaitTimingVerificationState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kMinimumMs = 2000;

} // namespace

WaitTimingVerificationState::WaitTimingVerificationState(const StateMachineParams& params)
    : ProcedureState(params, 45), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitTimingVerificationState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kMinimumMs);
        m_timer.restart();
        m_timerStarted = true;
    }
    const bool idle = m_params.instrument->getCurrentStep(m_params.bath) == 0;
    return m_timer.expired() && idle ? next : stay();
}

} // namespace E_TLX62
