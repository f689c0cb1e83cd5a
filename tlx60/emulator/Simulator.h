#pragma once

#include "tlx60/emulator/IClock.h"
#include "tlx60/emulator/InputRing.h"

#include "framework/InstrumentAddress.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"

#include "platform/system/Export.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace E_TLX62 {
using HVXCMN::IClockSleeper;
class Model;
} // namespace E_TLX62

namespace TLX_62 {

// An emulated TLX62 behind a simulated serial port. The constructor starts the emulator's thread,
// which builds the instrument (its registry-backed store under SOFTWARE\HalvexInstrument\E_TLX62_<address>,
// two simulated baths, the line input and output) and then runs a cycle: at most one input byte,
// one step of the procedures, one refresh of the status record. The cycles of the bytes that have
// come run one after another; then it sleeps 1 ms while a procedure is due, and otherwise until
// input, a procedure or the simulated hardware needs it.
//
// Threads: the port calls write and setRecipient; replies go to the recipient from the emulator's
// thread. Once setRecipient has changed the recipient, the old one is never called again, so a port
// may go away after it has set none.
class ORVANTA_EXPORT Simulator : public HVXCMN::IPortSimulatedDevice {
public:
    static constexpr std::chrono::milliseconds kCycle{1};

    // localMode starts the instrument in local mode (the mode command is accepted, and the status
    // shows local control); the series module passes false. The clock is the instrument's time
    // (the default clock when null); tests pass a manual one.
    Simulator(ORVANTA_CMN::InstrumentAddress address, bool localMode,
              std::shared_ptr<E_TLX62::IClock> clock = nullptr);
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator() override;

    // The clock of the simulators made without one from now on: the process clock
    // (HVXCMN::processClock: the steady clock unless a test installed one), unless a test that reaches
    // the simulators only through the series module sets its manual clock here (null goes back to the
    // process clock). Any thread.
    static void setDefaultClock(std::shared_ptr<E_TLX62::IClock> clock);
    static std::shared_ptr<E_TLX62::IClock> defaultClock();
    // What every simulator of the process is sent, as it comes (pieces of the host's lines), with the
    // address of the simulator: for a test that must know what reached the instrument. Called on the
    // sender's thread with no lock of the simulator held; null stops it. Any thread.
    using HostInputTap = std::function<void(char address, const std::string& bytes)>;
    static void setHostInputTap(HostInputTap tap);

    // Waits until the emulator answers its line (its start-up, which writes its store, is over); false
    // when it has not within the time (of the emulator's clock, which a manual clock does not move on
    // while the start-up works) or has stopped. Bytes written before are answered afterwards, so a
    // caller that waits for a reply for a short time waits for this first.
    bool waitUntilRunning(std::chrono::milliseconds within);
    // Ends a wait of waitUntilRunning (and every later one) with false at once: the waiter gives up,
    // for instance as the program ends during a search. Any thread; does not block.
    void abandonWaits();

    // Stops the emulator's thread and waits for it; later calls do nothing.
    void cleanUp() override;
    // Takes effect at once: a reply being handed to the old recipient is waited for (unless this is
    // called from within it).
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override;
    // Queues the host's bytes; when more than 65,535 wait, the oldest are dropped.
    void write(const std::string& bytes) override;
    // Told each setting the emulator could not save to its settings file (the registry's), in the
    // user's words with the system's reason, on the emulator's thread; null stops it. A host's error
    // monitor hears of it here: the line to the host carries only the firmware's error code. Any
    // thread.
    using SettingNotSavedSink = std::function<void(const std::wstring& text)>;
    void setSettingNotSavedSink(SettingNotSavedSink sink);

private:
    bool GetNextSerial(std::uint8_t& byte);
    bool inputWaiting();
    static void MainLoop(Simulator* simulator);
    void run();
    void InitializeMicrocontrollerBoardInfo(E_TLX62::Model& model);

    const char m_address;
    const bool m_localMode;
    const std::shared_ptr<E_TLX62::IClock> m_clock;
    // Made here, not on the thread, so that a manual clock waits for the thread's start-up.
    const std::unique_ptr<E_TLX62::IClockSleeper> m_sleeper;

    // Where the emulator's replies go: forwards them to the recipient of the moment, holding its lock
    // while it does, so that a change of recipient waits for a reply under way.
    class RecipientGate : public HVXCMN::ISimulatorDataRecipient {
    public:
        void write(const std::string& bytes) override;
        void setTarget(HVXCMN::ISimulatorDataRecipient* target);

    private:
        std::recursive_mutex m_mutex; // the emulator's thread may be asked for a change from within
        std::atomic<HVXCMN::ISimulatorDataRecipient*> m_target{nullptr};
    };
    RecipientGate m_gate;
    std::mutex m_sinkMutex;
    SettingNotSavedSink m_settingNotSaved; // under m_sinkMutex

    std::mutex m_mutex; // guards the input
    E_TLX62::InputRing m_input;

    void wakeStartWaiters(); // m_startMutex held

    // Start-up: running once the line is answered, ended once the thread has left its loop.
    std::mutex m_startMutex;
    std::vector<E_TLX62::IClockSleeper*> m_startWaiters; // the sleepers of waitUntilRunning
    bool m_running = false;
    bool m_ended = false;
    bool m_abandoned = false;

    std::mutex m_threadMutex; // serialises cleanUp
    std::thread m_thread;
};

} // namespace TLX_62
