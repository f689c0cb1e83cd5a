#pragma once

#include "minilx/simulator/SimulatedPolymer.h"
#include "minilx/simulator/SimulatedSequencer.h"
#include "utilities/IClock.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace MINI_LX {

class MotorSlaveLink;
class SimulatedHardware;
class SlaveMicro;

// What a lab puts around a simulated MiniLX so that it runs samples without anyone playing the
// physical world: the instrument comes trained (levels learned and adjusted at every temperature,
// the board's sensors learned), the tray is in, the sample rises while the instrument pulls and
// falls under gravity while it times, and the solvent chamber fills and empties as the wash asks.
//
// The sample's meniscus is a level on a scale where gravity moves it by 1/ν per second (ν the
// sample's kinematic viscosity in mm²/s): a sensor at 1/C then uncovers ν/C seconds before the
// bottom one, so a bulb of constant C times ν/C. Pulling moves it kPullSpeed times as fast.
// The sample is the lab's liquid (SetSampleViscosity) or, poured for a polymer solution, that
// liquid as the solvent of the lab's polymer at the solution's concentration.
// Simulator thread only, except SetSampleViscosity and PourSample.
class SimulatedLab {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    // The simulated tube's bulb constants (mm²/s², bulbs 1-2): bulb 1 lies between the middle and
    // the bottom sensor, bulb 2 spans both bulbs from the top sensor.
    static constexpr std::array<double, 2> kTubeC{0.0600, 0.0250};
    static constexpr double kDieselViscosity = 3.0; // mm²/s
    static constexpr double kPullSpeed = 20.0;
    static constexpr double kSolventFillSeconds = 4.0, kSolventEmptySeconds = 3.0;

    SimulatedLab(SimulatedHardware& hardware, SlaveMicro& board, SimulatedSequencer& sequencer,
                 MotorSlaveLink& motors, SimulatedPolymer polymer = {});

    // As the instrument left the factory: every temperature row learned and adjusted, the board's
    // sensors learned, the tray in (or the manual cup up). Before the simulator thread starts.
    void Deliver();
    // Moves the sample and the solvent by the time since the last step at the motion the
    // instrument asked for then, sets the sensors and switches, and takes the motion asked for now.
    // Returns whether a sensor, switch or the motors changed.
    bool Step(TimePoint now);
    // When the next sensor or switch changes at the present motions.
    TimePoint NextDeadline() const;

    void SetSampleViscosity(double viscosity) { m_viscosity = viscosity; }
    // The samples pulled from now on: a solution of the polymer at the concentration (g/dL), or at
    // 0 the liquid itself.
    void PourSample(double concentration) { m_concentration = concentration; }

private:
    // The height of a sensor on the level scale.
    static double Height(int sensor);
    bool SampleInCup() const;
    // Level change per second at the present motion.
    double Rate() const;
    // The kinematic viscosity of the sample poured (mm²/s).
    double Viscosity() const;

    SimulatedHardware& m_hardware;
    SlaveMicro& m_board;
    SimulatedSequencer& m_sequencer;
    MotorSlaveLink& m_motors;
    const SimulatedPolymer m_polymer;
    std::atomic<double> m_viscosity{kDieselViscosity};
    std::atomic<double> m_concentration{0.0};
    TimePoint m_last{};
    double m_level = 0, m_solvent = 0; // the solvent chamber from 0 (empty) to 1 (full)
    SimulatedSequencer::SampleMotion m_motion = SimulatedSequencer::SampleMotion::kHold;
    std::uint8_t m_covered = 0;
    bool m_trayReported = false;
};

} // namespace MINI_LX
