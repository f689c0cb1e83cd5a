/*
 * Measures time on the given clock against a duration. In this class only expired() talks to the
 * stepper, so a waiting state must keep calling it to be woken at the deadline.
 */
#include "tlx60/emulator/ProcedureTimer.h"

#include "tlx60/emulator/IStateController.h"

namespace E_TLX62 {

ProcedureTimer::ProcedureTimer(const IClock& clock, E_TLX60::IStateController* stepper)
    : m_clock(&clock), m_stepper(stepper), m_start(clock.now()) {}

void ProcedureTimer::restart() {
    m_start = m_clock->now();
}

std::int64_t ProcedureTimer::elapsed() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(m_clock->now() - m_start).count();
}

void ProcedureTimer::setDurationMs(std::int64_t milliseconds) {
    setDuration(milliseconds * 1000);
}

void ProcedureTimer::setDuration(std::int64_t microseconds) {
    // Lets a state set the same duration at each poll without pushing its deadline away.
    if (microseconds == m_duration)
        return;
    m_duration = microseconds;
    restart();
}

bool ProcedureTimer::expired() const {
    if (elapsed() >= m_duration)
        return true;
    if (m_stepper)
        m_stepper->requestStepAt(deadline());
    return false;
}

IClock::TimePoint ProcedureTimer::deadline() const {
    return m_start + std::chrono::microseconds(m_duration);
}

void ProcedureTimer::skipPeriods(std::int64_t periods) {
    // With a duration of 500, three periods move start and deadline 1500 microseconds later.
    m_start += std::chrono::microseconds(m_duration * periods);
}

} // namespace E_TLX62
