/*
 * Derives tick counts, sensor clock values, tray size and table rows from the injected clock, the
 * bath and the option bytes; nothing is cached, so a change of options or time shows at the next
 * call.
 */
#include "minilx/simulator/SimulatedHardware.h"

#include <algorithm>

namespace MINI_LX {

SimulatedHardware::SimulatedHardware(std::shared_ptr<HVXCMN::IClock> clock)
    : m_clock(std::move(clock)), m_origin(m_clock->now()) {
    LoadDefaults();
}

void SimulatedHardware::LoadDefaults() {
    testBlock = {15, 0, 15, 0, 0};
    advancedBlock = {200, 0, 0, 400 & 0xFF, 400 >> 8, 15, 1, 1, 10, 0, 0, 105, 0};
    washBlock = {1, 1, 1, 1, 15, 2, 15, 2, 5, 30, 0, 30, 10, 0, 0, 0, 0};
    options1 = options2 = 0;
    target = 4000;
    tolerance = 5;
    correction = 0;
    bath.SetSetPoint(target, Now());
}

std::uint16_t SimulatedHardware::Ticks() const { return std::uint16_t((Now() - m_origin) / kTick); }

SimulatedHardware::TimePoint SimulatedHardware::NextTick() const {
    // The next whole tick after now, even when now falls exactly on one: 1.2 s gives 1.5 s, and
    // 1.5 s gives 2.0 s.
    return m_origin + ((Now() - m_origin) / kTick + 1) * kTick;
}

std::uint32_t SimulatedHardware::SensorClockAt(TimePoint when) const {
    return std::uint32_t((when - m_origin) / kSensorCount) & 0xFFFFF;
}

int SimulatedHardware::TrayPositions() const {
    if (Option1(5))
        return 25;
    if (Option2(3))
        return 15;
    return Motorised() ? 10 : 20;
}

int SimulatedHardware::TemperatureRow() const {
    // Rounds to the nearest degree: a reading of 4000 gives row 40, or 25 after the offset of 15.
    const int row = (bath.SetPointReading() + 50) / 100 - (LowTemperature() ? 0 : 15);
    // Targets outside the tables share their end rows rather than reaching past them.
    return std::clamp(row, 0, kRows - 1);
}

bool SimulatedHardware::WithinTolerance() const {
    const int difference = int(bath.Reading()) - int(bath.SetPointReading());
    return std::abs(difference) <= tolerance;
}

} // namespace MINI_LX
