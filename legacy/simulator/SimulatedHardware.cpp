#include "legacy/simulator/SimulatedHardware.h"

#include <algorithm>

namespace LX_41 {

namespace simulatedhardware {

// Nominal times (ms after the side's start) at which a filling tube reaches sensors 0-3.
constexpr std::array<std::uint32_t, 4> kFillTimes{100, 200, 1'200, 3'200};

// Drain steps in the order they are tested: nominal time, and the sensors that may turn off,
// the first one still on being taken.
struct DrainStep {
    std::uint32_t time;
    std::uint8_t flag;
    std::array<int, 3> candidates;
};
constexpr std::array<DrainStep, 4> kDrainSteps{{
    {24'000, 8, {0, -1, -1}},
    {19'000, 4, {1, 0, -1}},
    {12'000, 2, {2, 1, 0}},
    {200, 1, {3, 2, 1}},
}};

// The overdraw ticks of bulbs 1-3 that an instrument with a block per side keeps itself.
constexpr std::array<std::uint8_t, 3> kOverdrawTicks{10, 5, 2};

// Where an advanced field lies: its offset and width, both sides' values in turn or in one
// side's block.
struct FieldPlace {
    std::size_t interleaved, perSide, width;
};
constexpr std::array<FieldPlace, 5> kAdvancedPlaces{{{0, 0, 2}, {4, 2, 1}, {6, 3, 1}, {8, 4, 2}, {12, 6, 1}}};
constexpr std::size_t kInterleavedOverdraw = 14;

} // namespace simulatedhardware

using namespace simulatedhardware;

SimulatedHardware::SimulatedHardware(const HVXCMN::IClock& clock, bool bathPerSide, bool blocksPerSide)
    : m_origin(clock.now()), m_now(m_origin), m_bathPerSide(bathPerSide), m_blocksPerSide(blocksPerSide) {
    if (m_blocksPerSide)
        for (std::size_t side : {0u, 1u})
            std::copy(kOverdrawTicks.begin(), kOverdrawTicks.end(),
                      advancedBlock.begin() + side * kAdvancedPerSide + kAdvancedReceived);
}

void SimulatedHardware::AdvanceTo(TimePoint when) { m_now = std::max(m_now, when); }

std::uint16_t SimulatedHardware::Clock() const { return static_cast<std::uint16_t>((m_now - m_origin) / kTickPeriod); }

SimulatedHardware::TimePoint SimulatedHardware::NextTick() const {
    return m_origin + ((m_now - m_origin) / kTickPeriod + 1) * kTickPeriod;
}

std::uint16_t SimulatedHardware::TemperatureReading(int side) const { return Bath(side).Reading(); }

std::uint16_t SimulatedHardware::SetPointReading(int side) const { return Bath(side).SetPointReading(); }

void SimulatedHardware::SetSetPoint(std::uint16_t target, int side) { Bath(side).SetSetPoint(target, m_now); }

void SimulatedHardware::StartSensors(std::uint8_t mask, bool drain) {
    m_enables |= mask;
    const int side = (mask & 0xF0) != 0 ? 1 : 0;
    m_sides[side].draining = drain;
    if (drain || (m_sensorsOn & SideMask(side)) == 0)
        m_sides[side].start = m_now;
}

void SimulatedHardware::StopSensors(std::uint8_t keep) { m_enables &= keep; }

std::uint8_t SimulatedHardware::SensorOnBits() const { return m_sensorsOn; }

void SimulatedHardware::ClearSensorOn(std::uint8_t mask) { m_sensorsOn &= std::uint8_t(~mask); }

int SimulatedHardware::NextReportByte(std::uint8_t& byte) {
    if (m_reports.empty())
        return 0;
    byte = m_reports.front()[m_reportCursor];
    const int kind = m_reportCursor == 0 ? 1 : 2;
    if (++m_reportCursor == 3) {
        m_reports.pop_front();
        m_reportCursor = 0;
    }
    return kind;
}

void SimulatedHardware::ClearReports() {
    m_reports.clear();
    m_reportCursor = 0;
}

void SimulatedHardware::SetValves(std::uint8_t valves) {
    m_valves = valves;
    m_inputs = std::uint8_t(4 | (valves & 1) | ((valves & 0x10) >> 3) | ((valves & 2) << 6) | ((valves & 0x20) << 1));
}

std::uint8_t SimulatedHardware::WashValue(int side, int field) const {
    const auto s = std::size_t(side), f = std::size_t(field);
    return washBlock[m_blocksPerSide ? s * kWashPerSide + f : 2 * f + s];
}

std::uint16_t SimulatedHardware::SoakSeconds(int side, int bulb) const {
    const auto s = std::size_t(side), b = std::size_t(bulb - 1);
    if (m_blocksPerSide)
        return testBlock[s * kTestPerSide + b];
    // Soak units 1 are minutes (at most 125 of them, which the 16-bit tick count still spans).
    const unsigned scale = testBlock[kTestBytes + s] == 1 ? 60 : 1;
    return std::uint16_t(testBlock[2 * b + s] * scale);
}

std::uint16_t SimulatedHardware::OverdrawTicks(int side, int bulb) const {
    const auto s = std::size_t(side), b = std::size_t(bulb - 1);
    if (m_blocksPerSide)
        return advancedBlock[s * kAdvancedPerSide + kAdvancedReceived + b];
    // The driver sends these in seconds, like every other time of the block. Taken as ticks, the
    // bulb state lasted less than the driver's poll interval, so the host could miss which bulb the
    // test used and wait for it until its test time-out.
    return std::uint16_t(advancedBlock[kInterleavedOverdraw + 2 * b + s] * 8u);
}

unsigned SimulatedHardware::AdvancedValue(int side, Advanced field) const {
    const FieldPlace& place = kAdvancedPlaces[std::size_t(field)];
    const std::size_t at = m_blocksPerSide ? std::size_t(side) * kAdvancedPerSide + place.perSide
                                           : place.interleaved + std::size_t(side) * place.width;
    return place.width == 1 ? advancedBlock[at] : advancedBlock[at] | unsigned(advancedBlock[at + 1]) << 8;
}

bool SimulatedHardware::StepModel() {
    m_nextStep = m_baths[0].Step(m_now);
    if (m_bathPerSide)
        m_nextStep = std::min(m_nextStep, m_baths[1].Step(m_now));
    bool reported = false;
    for (int side : {0, 1})
        reported = StepSide(side, m_now, m_nextStep) || reported;
    return reported;
}

bool SimulatedHardware::StepSide(int side, TimePoint now, TimePoint& next) {
    if ((m_enables & SideMask(side)) == 0)
        return false;
    SensorSide& state = m_sides[side];
    const auto elapsed = now - state.start;
    const auto after = [&](std::uint32_t ms) { return elapsed > std::chrono::milliseconds(ms); };
    const auto dueAt = [&](std::uint32_t ms) {
        next = std::min(next, state.start + std::chrono::milliseconds(ms + 1));
    };
    const auto bit = [side](int sensor) { return SensorBit(side, sensor); };

    if (!state.draining) {
        state.drainSteps = 0;
        int highest = -1;
        for (int sensor = 0; sensor < 4; ++sensor) {
            if ((m_sensorsOn & bit(sensor)) != 0)
                continue;
            if (after(kFillTimes[sensor])) {
                m_sensorsOn |= bit(sensor);
                highest = sensor;
            } else {
                dueAt(kFillTimes[sensor]);
            }
        }
        if (highest >= 0)
            AddReport(side * 4 + highest, true, kFillTimes[highest]);
        return highest >= 0;
    }

    bool taken = false;
    bool reported = false;
    for (const DrainStep& step : kDrainSteps) {
        if ((state.drainSteps & step.flag) != 0)
            continue;
        // One step per pass: a step that is also due makes the next pass come at once.
        if (taken || !after(step.time)) {
            dueAt(step.time);
            continue;
        }
        state.drainSteps |= step.flag;
        taken = true;
        const auto on = std::find_if(step.candidates.begin(), step.candidates.end(),
                                     [&](int sensor) { return sensor >= 0 && (m_sensorsOn & bit(sensor)) != 0; });
        // A step that finds none of its sensors on has nothing to report.
        if (on != step.candidates.end()) {
            m_sensorsOn &= std::uint8_t(~bit(*on));
            AddReport(side * 4 + *on, false, step.time);
            reported = true;
        }
    }
    return reported;
}

void SimulatedHardware::AddReport(int sensor, bool on, std::uint32_t milliseconds) {
    m_reports.push_back({std::uint8_t((on ? 0x80 : 0) | (sensor << 4) | ((milliseconds >> 16) & 0x0F)),
                         std::uint8_t(milliseconds >> 8), std::uint8_t(milliseconds)});
}

} // namespace LX_41
