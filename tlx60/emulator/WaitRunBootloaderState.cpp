/*
 * Polls the bath's current step until it is 0, for as long as the timer armed at the first poll
 * allows.
 */
#include "tlx60/emulator/WaitRunBootloaderState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;
constexpr std::uint8_t kEnteringBootloader = 42;

} // namespace

WaitRunBootloaderState::WaitRunBootloaderState(const StateMachineParams& params)
    : ProcedureState(params, kEnteringBootloader), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State> WaitRunBootloaderState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timer.restart();
        m_timerStarted = true;
    }
    // The step is looked at before the timer, so a bath that gets there by the last poll still
    // advances.
    if (m_params.instrument->getCurrentStep(m_params.bath) == 0)
        return next;
    return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
}

} // namespace E_TLX62
