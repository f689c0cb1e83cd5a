/*
 * Gives the bath a short time to reach step 0 and advances either way, so what follows cannot rely
 * on the bath being idle.
 */
#include "tlx60/emulator/WaitSetPollingStatusState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kWaitMs = 2000;
constexpr std::uint8_t kEnteringBootloader = 42;

} // namespace

WaitSetPollingStatusState::WaitSetPollingStatusState(const StateMachineParams& params)
    : ProcedureState(params, kEnteringBootloader), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitSetPollingStatusState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kWaitMs);
        m_timer.restart();
        m_timerStarted = true;
    }
    if (m_params.instrument->getCurrentStep(m_params.bath) == 0)
        return next;
    // Running out of time is no error here, unlike in the boot loader wait.
    return m_timer.expired() ? next : stay();
}

} // namespace E_TLX62
