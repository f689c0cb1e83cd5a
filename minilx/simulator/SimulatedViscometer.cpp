/*
 * Runs a simulated viscometer on a thread of its own. Calls that change the hardware or the sensor
 * board wake that thread; input text, the tray switch and learn checks are left for it under
 * m_inputMutex. It makes passes in a fixed order: bath, board timers, waiting input, procedures,
 * lab, status. Passes repeat while something changes, since one part's change can give another
 * part work, and then the thread sleeps until the earliest deadline the parts report.
 */
#include "minilx/simulator/SimulatedViscometer.h"

#include "minilx/simulator/MotorSlaveLink.h"
#include "minilx/simulator/SimulatedController.h"
#include "minilx/simulator/SimulatedHardware.h"
#include "minilx/simulator/SimulatedLab.h"
#include "minilx/simulator/SimulatedSequencer.h"
#include "minilx/simulator/SlaveMicroLink.h"
#include "utilities/IClockSleeper.h"
#include "utilities/SteadyClock.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace MINI_LX {

namespace minilxsimulator {
// Passes at one instant before the thread gives the others a millisecond: a sequence that kept
// changing without end would otherwise hold the processor.
constexpr int kMaxPasses = 200;
constexpr std::chrono::milliseconds kRunawayPause{1};
} // namespace minilxsimulator

// The hardware comes first because the other parts refer to it. The sequencer and the controller
// need each other, so the sequencer is built without the controller and gets it through Link,
// before the thread makes its first step.
SimulatedViscometer::SimulatedViscometer(LX_41::ISimulatorHost& host, std::shared_ptr<HVXCMN::IClock> clock,
                                         Surroundings surroundings, SimulatedPolymer polymer)
    : m_clock(clock ? std::move(clock) : HVXCMN::SteadyClock::instance()), m_sleeper(m_clock->makeSleeper()) {
    m_hardware = std::make_unique<SimulatedHardware>(m_clock);
    SimulatedHardware& hardware = *m_hardware;
    m_board = std::make_unique<SlaveMicro>([&hardware] { return hardware.SensorClock(); },
                                           [&hardware] { return hardware.TubeMask(); });
    m_sensors = std::make_unique<SlaveMicroLink>(hardware, *m_board);
    m_sequencer = std::make_unique<SimulatedSequencer>(hardware, *m_sensors);
    m_motors = std::make_unique<MotorSlaveLink>(hardware);
    m_controller = std::make_unique<SimulatedController>(host, hardware, *m_sequencer, *m_sensors, *m_motors);
    m_sequencer->Link(*m_controller, *m_motors);
    if (surroundings == Surroundings::kLab) {
        m_lab = std::make_unique<SimulatedLab>(hardware, *m_board, *m_sequencer, *m_motors, polymer);
        // The learned list is made from the hardware's level tables, so it is rebuilt after the
        // delivery.
        m_lab->Deliver();
        m_sensors->RebuildList(true);
    }
    try {
        m_running = true;
        m_thread = std::thread([this] { SimulatorThread(); });
    } catch (const std::system_error&) {
        m_running = false;
    }
}

// The thread uses the members, so it must have ended before they are destroyed.
SimulatedViscometer::~SimulatedViscometer() { Stop(); }

void SimulatedViscometer::Write(const std::string& text) {
    {
        std::lock_guard lock(m_inputMutex);
        m_input += text;
    }
    m_sleeper->wake();
}

// May be called repeatedly and from several threads: the mutex lets one caller join, and the next
// finds nothing to join. The simulator thread must not call it, as a thread cannot join itself.
void SimulatedViscometer::Stop() {
    std::lock_guard lock(m_stopMutex);
    m_sleeper->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void SimulatedViscometer::SetSensorCovered(int sensor, bool covered) {
    m_board->SetCovered(sensor, covered);
    m_sleeper->wake();
}

void SimulatedViscometer::SetSensorFaults(std::uint8_t opened, std::uint8_t shorted) {
    m_board->SetFaults(opened, shorted);
    m_sleeper->wake();
}

void SimulatedViscometer::SetCupUp(bool up) {
    m_hardware->cupUp = up;
    m_sleeper->wake();
}

void SimulatedViscometer::SetSolventSwitches(bool full, bool empty) {
    m_hardware->solventFull = full;
    m_hardware->solventEmpty = empty;
    m_sleeper->wake();
}

void SimulatedViscometer::SetSampleViscosity(double viscosity) {
    if (m_lab)
        m_lab->SetSampleViscosity(viscosity);
}

void SimulatedViscometer::PourSample(double concentration) {
    if (m_lab)
        m_lab->PourSample(concentration);
}

// The casts below go by number, so both enumerations must keep the same order; a register inserted
// before kReportCount in just one of them stops the build.
static_assert(int(SimulatedViscometer::SensorRegister::kEnabled) == SlaveMicro::kEnabled &&
              int(SimulatedViscometer::SensorRegister::kReportCount) == SlaveMicro::kReportCount);

std::uint8_t SimulatedViscometer::ReadSensors(SensorRegister r) const {
    return m_board->Read(SlaveMicro::Register(r));
}

void SimulatedViscometer::SetSensorBit(SensorRegister r, int sensor, bool on) {
    m_board->SetBit(SlaveMicro::Register(r), sensor, on);
    m_sleeper->wake();
}

bool SimulatedViscometer::SensorPolled(SensorRegister r) const {
    return m_sensors->Polled(SlaveMicro::Register(r));
}

void SimulatedViscometer::SetSensorPolled(SensorRegister r, bool on) {
    m_sensors->Poll(SlaveMicro::Register(r), on);
    m_sleeper->wake();
}

bool SimulatedViscometer::CupUp() const { return m_hardware->cupUp; }
bool SimulatedViscometer::SolventFull() const { return m_hardware->solventFull; }
bool SimulatedViscometer::SolventEmpty() const { return m_hardware->solventEmpty; }

void SimulatedViscometer::SetTrayIn(bool in) {
    m_hardware->cupUp = in;
    {
        // The motor link is the simulator thread's.
        std::lock_guard lock(m_inputMutex);
        // Calls before the next pass overwrite each other: after in and then out, the motor link
        // is told just out.
        m_trayIn = in;
    }
    m_sleeper->wake();
}

void SimulatedViscometer::RequestLearnCheck() {
    {
        std::lock_guard lock(m_inputMutex);
        // A new request moves the deadline: two requests 0.4 s apart give one check, 1.4 s after
        // the first.
        m_learnCheckDue = m_clock->now() + std::chrono::seconds(1);
    }
    m_sleeper->wake();
}

HVXCMN::IClock::TimePoint SimulatedViscometer::LearnCheckDue() {
    std::lock_guard lock(m_inputMutex);
    return m_learnCheckDue;
}

bool SimulatedViscometer::TakeInput(HVXCMN::IClock::TimePoint now) {
    std::string input;
    std::optional<bool> trayIn;
    bool learnCheck = false;
    {
        std::lock_guard lock(m_inputMutex);
        // Input is taken out under the lock and handled after its release, so a Write made during
        // the handling does not deadlock.
        input.swap(m_input);
        trayIn = std::exchange(m_trayIn, std::nullopt);
        if (now >= m_learnCheckDue) {
            learnCheck = true;
            m_learnCheckDue = HVXCMN::IClock::kNever;
        }
    }
    for (char c : input)
        m_controller->OnInputChar(c);
    if (trayIn)
        m_motors->TrayInChanged(*trayIn);
    if (learnCheck)
        m_sequencer->CheckLearned();
    return !input.empty() || trayIn || learnCheck;
}

void SimulatedViscometer::SimulatorThread() {
    using namespace minilxsimulator;
    HVXCMN::IClock::TimePoint next = m_clock->now();
    while (m_sleeper->sleepUntil(next)) {
        // Stands if the passes run out while things still change; a quiet pass replaces it with
        // the real deadline.
        next = m_clock->now() + kRunawayPause;
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            const auto now = m_clock->now();
            const auto bathNext = m_hardware->bath.Step(now);
            const auto boardNext = m_board->Tick(now);
            const bool input = TakeInput(now);
            bool changed = m_sequencer->Step();
            // The lab's step stands before the ||, so it runs even when the sequencer has already
            // changed something.
            if (m_lab)
                changed = m_lab->Step(now) || changed;
            m_controller->UpdateStatus();
            if (!input && !changed) {
                // A part with a timer needs its entry here, or the timer would go unnoticed until
                // something else woke the thread.
                next = std::min({bathNext, boardNext, m_sequencer->NextDeadline(), m_sensors->NextDeadline(),
                                 m_motors->NextDeadline(), m_motors->Slave().Tick(now, m_hardware->cupUp),
                                 m_lab ? m_lab->NextDeadline() : HVXCMN::IClock::kNever, LearnCheckDue()});
                break;
            }
        }
    }
}

LX_41::SimulatedPortDevice::Maker MakeSimulatedMiniLX(std::shared_ptr<HVXCMN::IClock> clock, Surroundings surroundings,
                                                      SimulatedPolymer polymer) {
    // The captures are copies, so the maker outlives this call and can make several instruments,
    // which share a given clock.
    return [clock, surroundings, polymer](LX_41::ISimulatorHost& host) {
        return std::make_unique<SimulatedViscometer>(host, clock, surroundings, polymer);
    };
}

} // namespace MINI_LX
