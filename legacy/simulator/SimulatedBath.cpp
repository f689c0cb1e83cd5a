/*
 * Moves a simulated bath temperature toward its set point in fixed time steps, catching up on the
 * steps due whenever it is asked, and tells the caller when to ask again.
 */
#include "legacy/simulator/SimulatedBath.h"

namespace LX_41 {

std::uint16_t SimulatedBath::Reading() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint16_t>((m_temperature / 104 + 5) / 10);
}

std::uint16_t SimulatedBath::SetPointReading() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint16_t>(m_setPoint / 1040);
}

void SimulatedBath::SetSetPoint(std::uint16_t target, TimePoint now) {
    std::lock_guard lock(m_mutex);
    m_setPoint = std::uint32_t(target) * 1040;
    if (m_resting) {
        // Time spent resting must not count as steps owed. A bath already moving keeps its 125 ms
        // rhythm when the target changes.
        m_resting = false;
        m_lastMove = now;
    }
}

SimulatedBath::TimePoint SimulatedBath::Step(TimePoint now) {
    std::lock_guard lock(m_mutex);
    while (!m_resting && now - m_lastMove >= kStepPeriod) {
        m_lastMove += kStepPeriod;
        Move();
    }
    return m_resting ? HVXCMN::IClock::kNever : m_lastMove + kStepPeriod;
}

void SimulatedBath::Move() {
    const std::uint32_t before = m_temperature;
    if (m_temperature < m_setPoint) {
        if (m_temperature >= kMaximum)
            m_temperature = kMaximum;
        else
            m_temperature += m_setPoint - m_temperature >= 52'001 ? 104'000 : 104;
    } else if (m_temperature <= kMinimum) {
        m_temperature = kMinimum;
    } else {
        m_temperature -= m_temperature - m_setPoint >= 52'001 ? 104'000 : 104;
    }
    // Rests when held at a limit, at the target, or one small step below it, where a bath told to
    // hold its present temperature lands.
    m_resting = m_temperature == before || m_temperature == m_setPoint || m_temperature + 104 == m_setPoint;
}

} // namespace LX_41
