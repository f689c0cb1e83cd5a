/*
 * Polls the bath's offset record at each step and ends the procedure with a bath-specific code
 * once the time runs out.
 */
#include "tlx60/emulator/OffsetValidWaitState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;

} // namespace

template <std::uint16_t kTimeoutNumber>
OffsetValidWaitState<kTimeoutNumber>::OffsetValidWaitState(const StateMachineParams& params)
    : ProcedureState(params), m_timer(makeTimer()) {}

template <std::uint16_t kTimeoutNumber>
std::shared_ptr<E_TLX60::State>
OffsetValidWaitState<kTimeoutNumber>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    // The timer starts at the first step, not at construction, because earlier states may run in
    // between.
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    // Tested before the timer, so a record valid at the deadline still passes.
    if (m_params.instrument->getOffsetRecord(m_params.bath).valid)
        return next;
    return m_timer.expired() ? finishWith(bathCode(kTimeoutNumber), 1) : stay();
}

template class OffsetValidWaitState<0x1D>;
template class OffsetValidWaitState<0x1E>;

} // namespace E_TLX62
