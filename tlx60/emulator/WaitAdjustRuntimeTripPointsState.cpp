/*
 * Polls the bath's run-time trip point status until it is ready or the time runs out.
 */
#include "tlx60/emulator/WaitAdjustRuntimeTripPointsState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 5000;

} // namespace

WaitAdjustRuntimeTripPointsState::WaitAdjustRuntimeTripPointsState(const StateMachineParams& params)
    : ProcedureState(params, 41), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitAdjustRuntimeTripPointsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    // Set at the first poll and not in the constructor, because states are built together with
    // their procedure.
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    if (m_params.instrument->getRuntimeTripPointStatus(m_params.bath).ready)
        return next;
    return m_timer.expired() ? finishWith(bathCode(kTimeout), 0) : stay();
}

} // namespace E_TLX62
