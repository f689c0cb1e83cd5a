#include "minilx/simulator/SimulatedLab.h"

#include "minilx/simulator/MotorSlaveLink.h"
#include "minilx/simulator/SimulatedHardware.h"
#include "minilx/simulator/SlaveMicro.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace MINI_LX {

namespace simulatedlab {
// Learned and adjusted levels a trained board holds, per sensor; any value but 0 and 0xFFFF.
constexpr std::uint16_t kLearnedLevel = 0x0300, kLevelStep = 0x0040, kAdjustDown = 0x0030;
// The cup's surface lies this far below the bottom sensor, and a pull stops this far above the top
// one (the tube's end), both as parts of the bulb heights.
constexpr double kCupDepth = 0.5, kHeadroom = 0.15;
// Output bits of the wash: the solvent chamber's fill valve and its drain.
constexpr std::uint8_t kSolventFill = 0x08, kSolventDrain = 0x02;

HVXCMN::IClock::TimePoint After(HVXCMN::IClock::TimePoint now, double seconds) {
    // One nanosecond past the crossing, so that the level has passed the sensor when it is checked.
    return now +
           std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)) +
           std::chrono::nanoseconds(1);
}
} // namespace simulatedlab
using namespace simulatedlab;

SimulatedLab::SimulatedLab(SimulatedHardware& hardware, SlaveMicro& board, SimulatedSequencer& sequencer,
                           MotorSlaveLink& motors, SimulatedPolymer polymer)
    : m_hardware(hardware), m_board(board), m_sequencer(sequencer), m_motors(motors), m_polymer(polymer),
      m_last(hardware.Now()),
      m_level(-kCupDepth * Height(1)) {}

double SimulatedLab::Height(int sensor) {
    return sensor == 0 ? 0.0 : 1.0 / kTubeC[std::size_t(sensor - 1)];
}

void SimulatedLab::Deliver() {
    for (auto& row : m_hardware.learnedLevels)
        for (std::size_t s = 0; s < row.size(); ++s)
            row[s] = std::uint16_t(kLearnedLevel + s * kLevelStep);
    for (auto& row : m_hardware.adjustedLevels)
        for (std::size_t s = 0; s < row.size(); ++s)
            row[s] = std::uint16_t(kLearnedLevel + s * kLevelStep - kAdjustDown);
    m_board.SetLearned(0x07);
    m_hardware.cupUp = true;
    m_hardware.solventFull = false;
    m_hardware.solventEmpty = true;
}

bool SimulatedLab::SampleInCup() const {
    return m_hardware.Motorised() ? m_motors.CupSwitch() : bool(m_hardware.cupUp);
}

double SimulatedLab::Viscosity() const {
    return m_viscosity * m_polymer.RelativeViscosity(m_concentration);
}

double SimulatedLab::Rate() const {
    switch (m_motion) {
    case SimulatedSequencer::SampleMotion::kPull:
        return SampleInCup() ? kPullSpeed / Viscosity() : 0.0;
    case SimulatedSequencer::SampleMotion::kFall:
        return -1.0 / Viscosity();
    default:
        return 0.0;
    }
}

bool SimulatedLab::Step(TimePoint now) {
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    const TimePoint last = std::exchange(m_last, now);
    const double bottom = -kCupDepth * Height(1), top = (1.0 + kHeadroom) * Height(2);
    const double rate = Rate(), before = m_level;
    m_level = std::clamp(m_level + rate * seconds, bottom, top);

    const std::uint8_t outputs = m_sequencer.Outputs();
    const double solventRate = (outputs & kSolventFill)    ? 1.0 / kSolventFillSeconds
                               : (outputs & kSolventDrain) ? -1.0 / kSolventEmptySeconds
                                                           : 0.0;
    m_solvent = std::clamp(m_solvent + solventRate * seconds, 0.0, 1.0);
    bool changed = false;
    const bool full = m_solvent >= 1.0, empty = m_solvent <= 0.0;
    if (full != m_hardware.solventFull || empty != m_hardware.solventEmpty) {
        m_hardware.solventFull = full;
        m_hardware.solventEmpty = empty;
        changed = true;
    }

    for (int sensor = 0; sensor < SimulatedHardware::kSensors; ++sensor) {
        const std::uint8_t bit = std::uint8_t(1u << sensor);
        const bool covered = m_level >= Height(sensor);
        if (covered != bool(m_covered & bit)) {
            m_covered = std::uint8_t(m_covered ^ bit);
            // Stamped when the meniscus passed the sensor, not when this step came: a step that
            // comes late (a busy machine) must not shift the instrument's times.
            const TimePoint passed = rate != 0.0 ? After(last, (Height(sensor) - before) / rate) : now;
            m_board.SetCovered(sensor, covered, m_hardware.SensorClockAt(std::clamp(passed, last, now)));
            changed = true;
        }
    }

    // A motorised tray finds the tray in only when its tray-in switch moves: report it once the
    // motors have come up.
    if (m_hardware.Motorised() && !m_trayReported && !m_motors.Busy() && !m_motors.HasError()) {
        m_motors.TrayInChanged(true);
        m_trayReported = changed = true;
    }
    m_motion = m_sequencer.Motion();
    return changed;
}

SimulatedLab::TimePoint SimulatedLab::NextDeadline() const {
    TimePoint next = HVXCMN::IClock::kNever;
    if (const double rate = Rate(); rate != 0.0) {
        for (int sensor = 0; sensor < SimulatedHardware::kSensors; ++sensor) {
            const double distance = Height(sensor) - m_level;
            if ((rate > 0 && distance > 0) || (rate < 0 && distance <= 0))
                next = std::min(next, After(m_last, distance / rate));
        }
    }
    const std::uint8_t outputs = m_sequencer.Outputs();
    if ((outputs & kSolventFill) && m_solvent < 1.0)
        next = std::min(next, After(m_last, (1.0 - m_solvent) * kSolventFillSeconds));
    else if (!(outputs & kSolventFill) && (outputs & kSolventDrain) && m_solvent > 0.0)
        next = std::min(next, After(m_last, m_solvent * kSolventEmptySeconds));
    return next;
}

} // namespace MINI_LX
