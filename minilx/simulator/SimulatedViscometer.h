#pragma once

// The simulated MiniLX, an independent peer of the driver: the master controller with its line
// protocol, the hardware model, the slave micro board and the motor controller with their links,
// and the procedure engine.
//
// Plugging in: LX_41::SimulatedPortDevice(address, MakeSimulatedMiniLX(clock)) is the device behind a
// simulated serial port; give it as ViscometerSetup::device with portType HVXPortSimulatedSerial and
// simulated = true. Tests may also host it directly through an LX_41::ISimulatorHost.
//
// One simulator thread parses input, steps the procedures, the boards and the bath and sends the
// replies (on that thread, through the host). It takes its time from the clock (steady when none is
// given, a ManualClock in tests) and sleeps until its next change: idle, it does not wake.
// The physical world's operations (sensors, cup and solvent switches) may be called from any thread.

#include "legacy/simulator/ISimulatorHost.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/simulator/SimulatedPolymer.h"
#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace HVXCMN {
class IClockSleeper;
}

namespace MINI_LX {

class MotorSlaveLink;
class SimulatedController;
class SimulatedHardware;
class SimulatedLab;
class SimulatedSequencer;
class SlaveMicro;
class SlaveMicroLink;

// Who plays the physical world: a lab (the instrument comes trained, the tray is in, the sample and
// the solvents flow by themselves, a sample of 3 mm²/s unless told otherwise, solutions of its
// polymer in it when poured so) or the bench, where a
// test or the service view covers the sensors and sets the switches, and nothing is learned yet.
enum class Surroundings { kLab, kBench };

class ORVANTA_EXPORT SimulatedViscometer : public LX_41::ISimulatedInstrument {
public:
    // Loads the defaults (40.00 degrees, tolerance 0.05) and starts the thread; a thread that cannot
    // start leaves IsRunning false and the instrument silent.
    explicit SimulatedViscometer(LX_41::ISimulatorHost& host, std::shared_ptr<HVXCMN::IClock> clock = nullptr,
                                 Surroundings surroundings = Surroundings::kLab, SimulatedPolymer polymer = {});
    SimulatedViscometer(const SimulatedViscometer&) = delete;
    SimulatedViscometer& operator=(const SimulatedViscometer&) = delete;
    ~SimulatedViscometer() override;

    void Write(const std::string& text) override;
    void Stop() override;
    bool IsRunning() const { return m_running.load(); }

    // ---- The physical world ----
    void SetSensorCovered(int sensor, bool covered);
    void SetSensorFaults(std::uint8_t opened, std::uint8_t shorted);
    void SetCupUp(bool up);
    void SetSolventSwitches(bool full, bool empty);
    // In a lab: the kinematic viscosity (mm²/s) of the samples it pulls from now on.
    void SetSampleViscosity(double viscosity);
    // In a lab: what it pours for the samples pulled from now on, that liquid as the solvent of a
    // solution of the lab's polymer at the concentration (g/dL), or at 0 the liquid itself.
    void PourSample(double concentration);

    // ---- The service view's side (any thread) ----
    // The slave micro board's sensor registers, one bit per sensor (0 bottom, 1 middle, 2 top).
    enum class SensorRegister { kCovered, kOpened, kShorted, kLearned, kEnabled, kReportCount };
    std::uint8_t ReadSensors(SensorRegister r) const;
    // A bit of the opened, shorted, learned or enabled register (covering goes through SetSensorCovered).
    void SetSensorBit(SensorRegister r, int sensor, bool on);
    // Whether the master polls the register; the procedures switch polling too.
    bool SensorPolled(SensorRegister r) const;
    void SetSensorPolled(SensorRegister r, bool on);
    bool CupUp() const;
    bool SolventFull() const;
    bool SolventEmpty() const;
    // The tray-in switch of a motorised tray: the switch, and the motor controller told so that its T
    // axis follows. Without a motorised tray only the switch.
    void SetTrayIn(bool in);
    // A second after the request the instrument checks its learned sensors again when it is ready
    // then (stabilising and reloading its levels, or fault 136): the board's registers have been
    // polled in between.
    void RequestLearnCheck();

private:
    void SimulatorThread();
    // The host's input and the service view's requests due by now; true when there were any.
    bool TakeInput(HVXCMN::IClock::TimePoint now);
    HVXCMN::IClock::TimePoint LearnCheckDue();

    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
    std::unique_ptr<SimulatedHardware> m_hardware;
    std::unique_ptr<SlaveMicro> m_board;
    std::unique_ptr<SlaveMicroLink> m_sensors;
    std::unique_ptr<SimulatedSequencer> m_sequencer;
    std::unique_ptr<MotorSlaveLink> m_motors;
    std::unique_ptr<SimulatedController> m_controller;
    std::unique_ptr<SimulatedLab> m_lab; // none on the bench
    std::mutex m_inputMutex;
    std::string m_input;
    std::optional<bool> m_trayIn;                                  // under m_inputMutex
    HVXCMN::IClock::TimePoint m_learnCheckDue = HVXCMN::IClock::kNever; // under m_inputMutex
    std::atomic<bool> m_running{false};
    std::mutex m_stopMutex;
    std::thread m_thread;
};

// The maker for LX_41::SimulatedPortDevice.
ORVANTA_EXPORT LX_41::SimulatedPortDevice::Maker MakeSimulatedMiniLX(std::shared_ptr<HVXCMN::IClock> clock = nullptr,
                                                                      Surroundings surroundings = Surroundings::kLab,
                                                                      SimulatedPolymer polymer = {});

} // namespace MINI_LX
