/*
 * Polls the bath until its training levels are marked ready; here that flag alone matters and the
 * values are ignored.
 */
#include "tlx60/emulator/WaitTrainLevelsUpdateState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;

} // namespace

WaitTrainLevelsUpdateState::WaitTrainLevelsUpdateState(const StateMachineParams& params)
    : ProcedureState(params), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitTrainLevelsUpdateState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    // Tested before the timer, so levels that are ready on a late poll still pass.
    if (m_params.instrument->getTrainingLevels(m_params.bath).ready)
        return next;
    return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
}

} // namespace E_TLX62
