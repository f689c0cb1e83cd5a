#pragma once

#include "legacy/simulator/ISimulatorHost.h"
#include "legacy/simulator/SimulatedModel.h"

#include "platform/system/Export.h"
#include "utilities/IClock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace HVXCMN {
class IClockSleeper;
}

namespace LX_41 {

class SimulatedController;
class SimulatedHardware;
class SimulatedSequencer;

// Whether a legacy module runs simulated instruments: the DWORD "Simulate" under
// SOFTWARE\HalvexInstrument\ORVANTA\2.0\Instruments\<module> (local machine), read with read
// access. False when the key or the value is missing or cannot be read.
ORVANTA_EXPORT bool ReadSimulateSetting(const wchar_t* module = L"LX41");

// A simulated two-tube TLX-41 (or another build, by its model) that a driver talks to in place of a serial port: the firmware's
// side of the line protocol, sharing no code with the driver.
//
// The driver hands it command frames with Write ("/", address, code, hex payload, CR; several or
// partial frames at once are fine) and receives each reply frame whole through its
// ISimulatorHost, on the simulator thread. Replies differ from a real instrument's as the driver
// expects of the simulator: 16-bit status fields low byte first, and no answer to QMT.
//
// The simulator thread parses input, moves the bath and the level sensors, steps the firmware
// sequences and refreshes the status record. It takes its time from the clock (the steady clock
// when none is given; tests pass a manual clock), less the time it was late for its own steps, and
// sleeps until its next change: an idle instrument does not wake.
class ORVANTA_EXPORT SimulatedViscometer : public ISimulatedInstrument {
public:
    // Starts the thread. When it cannot be started nothing runs and IsRunning is false;
    // the driver then meets a silent instrument.
    // The model is the TLX-41's when null; it must outlive the simulator.
    explicit SimulatedViscometer(ISimulatorHost& host, std::shared_ptr<HVXCMN::IClock> clock = nullptr,
                                 const SimulatedModel* model = nullptr);
    SimulatedViscometer(const SimulatedViscometer&) = delete;
    SimulatedViscometer& operator=(const SimulatedViscometer&) = delete;
    // Stops.
    ~SimulatedViscometer() override;

    // Any thread. Characters are taken in order; 8-bit ASCII as on the wire.
    void Write(const std::string& text) override;
    // Stops and joins the simulator thread; no reply is delivered
    // afterwards. Any thread but the simulator's own (not from within the host's callbacks).
    void Stop() override;
    bool IsRunning() const { return m_running.load(); }

private:
    void SimulatorThread();
    // Gives every waiting character to the controller; false when there was none.
    bool TakeInput();

    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
    std::unique_ptr<SimulatedHardware> m_hardware;
    std::unique_ptr<SimulatedSequencer> m_sequencer;
    std::unique_ptr<SimulatedController> m_controller;

    std::mutex m_inputMutex;
    std::string m_input;

    std::atomic<bool> m_running{false};
    std::mutex m_stopMutex; // serialises Stop
    std::thread m_thread;
};

} // namespace LX_41
