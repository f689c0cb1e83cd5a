#include "legacy/simulator/SimulatedViscometer.h"

#include "legacy/simulator/SimulatedController.h"
#include "legacy/simulator/SimulatedHardware.h"
#include "legacy/simulator/SimulatedSequencer.h"

#include "utilities/HVXException.h"
#include "utilities/IClockSleeper.h"
#include "utilities/IRegistry.h"
#include "utilities/SteadyClock.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace LX_41 {

namespace simulatedviscometer {

// Passes at one instant before the thread gives the others a millisecond: a sequence that kept
// changing without end would otherwise hold the processor.
constexpr int kMaxPassesPerWake = 200;
constexpr std::chrono::milliseconds kRunawayPause{1};

} // namespace simulatedviscometer

bool ReadSimulateSetting(const wchar_t* module) {
    try {
        const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine,
                          {L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0", L"Instruments", module}, false,
                          platform::registry::kKeyRead);
        return registry->getDWORD(L"Simulate") != 0;
    } catch (const HVXCMN::HVXException&) {
        return false;
    }
}

SimulatedViscometer::SimulatedViscometer(ISimulatorHost& host, std::shared_ptr<HVXCMN::IClock> clock,
                                         const SimulatedModel* model)
    : m_clock(clock ? std::move(clock) : HVXCMN::SteadyClock::instance()), m_sleeper(m_clock->makeSleeper()) {
    const SimulatedModel& build = model ? *model : Tlx41SimulatedModel();
    m_hardware = std::make_unique<SimulatedHardware>(*m_clock, build.bathPerSide, build.blocksPerSide);
    m_sequencer = std::make_unique<SimulatedSequencer>(*m_hardware, build.bathPerSide, build.reportOrderError,
                                                     build.bulbStateTicks);
    m_controller = std::make_unique<SimulatedController>(host, *m_hardware, *m_sequencer, build);
    m_sequencer->Link(*m_controller);
    try {
        m_running = true;
        m_thread = std::thread([this] { SimulatorThread(); });
    } catch (const std::system_error&) {
        m_running = false;
        m_sleeper->stop();
    }
}

SimulatedViscometer::~SimulatedViscometer() { Stop(); }

void SimulatedViscometer::Write(const std::string& text) {
    {
        std::lock_guard lock(m_inputMutex);
        m_input += text;
    }
    m_sleeper->wake();
}

void SimulatedViscometer::Stop() {
    std::lock_guard lock(m_stopMutex);
    m_sleeper->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

bool SimulatedViscometer::TakeInput() {
    std::string input;
    {
        std::lock_guard lock(m_inputMutex);
        input.swap(m_input);
    }
    // Replies go to the host outside the input lock, so the host may write from within them.
    for (char c : input)
        m_controller->OnInputChar(c);
    return !input.empty();
}

// The instrument keeps its own time, behind the clock by the time its thread was late: woken after
// one of its steps was due, it takes that step as at its time and is that much later from then on.
// A busy machine thus delays the instrument, never makes it skip part of a fill or a drain, so the
// host sees every state for as long as it lasts.
void SimulatedViscometer::SimulatorThread() {
    using namespace simulatedviscometer;
    using TimePoint = HVXCMN::IClock::TimePoint;
    std::chrono::steady_clock::duration behind{0};
    TimePoint wake = m_clock->now();
    while (m_sleeper->sleepUntil(wake)) {
        const TimePoint now = m_clock->now();
        if (wake != HVXCMN::IClock::kNever && now > wake)
            behind += now - wake;
        m_hardware->AdvanceTo(now - behind);
        // The readings may have moved while the thread slept.
        m_controller->UpdateStatus();
        TimePoint next = m_hardware->Now() + kRunawayPause;
        for (int pass = 0; pass < kMaxPassesPerWake; ++pass) {
            const bool input = TakeInput();
            const bool reported = m_hardware->StepModel();
            const bool changed = m_sequencer->Step();
            m_controller->UpdateStatus();
            if (!input && !reported && !changed) {
                next = std::min(m_sequencer->NextDeadline(), m_hardware->NextModelStep());
                break;
            }
        }
        wake = next == HVXCMN::IClock::kNever ? next : next + behind;
    }
}

} // namespace LX_41
