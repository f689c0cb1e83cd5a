#pragma once

// The fixtures of the module's end-to-end tests: the module loaded by name, as the core loads it.
// VirtualTimeModuleTest runs everything on one manual clock, the process clock: the emulators, the
// simulated port, the links' polls and reply time-outs, the search's probes and the status pauses,
// moved on from deadline to deadline as fast as the threads let it, so a tray of minutes takes a
// moment of real time and a loaded machine only makes it take longer.
// ModuleEndToEndTest is for an instrument behind a real socket, whose link cannot wait in virtual
// time: its emulator runs in virtual time, the host side (the link, the search's probes, the status
// pauses) in real time, with links that poll often.

#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/ActionStatus.h"
#include "framework/ActionThread.h"
#include "framework/CommunicationsInterface.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IInstrument.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "hvxports/NetworkSettings.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionTray.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/tray/TrayAvailabilityRules.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/tests/WindowRefresh.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TestActionTray.h"
#include "tlx60/actions/TrainSensorsAction.h"
#include "tlx60/emulator/DeliveredState.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Simulator.h"
#include "utilities/ProcessClock.h"
#include "utilities/StringUtilities.h"

#include "VirtualTimePump.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace moduletest {

using namespace std::chrono_literals;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\TLX60GUI\\TLX62";
// Real time after which a step is taken for hung; the emulators' minutes pass in virtual time
// meanwhile, and a step that the instrument paces is bounded in its time (waitInClockTime).
constexpr auto kStepDeadline = 240s;
// The links of an instrument behind a real socket poll often: they wait in real time.
constexpr std::int64_t kPollInterval = 5;
// Instrument time a fresh instrument takes at most to read its parameters and settle its baths, and a
// service procedure to run.
constexpr auto kSettlingTime = std::chrono::hours(1);

// Waits for an action thread's end, resuming it whenever it pauses (a tray pauses at its end when
// the instrument's setting asks for it).
class EndWatcher : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override { signal(m_paused); }
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override { signal(m_finished); }

    // True once finished; calls resume for each pause on the way.
    template <class Resume> bool waitFinished(Resume resume) {
        const auto deadline = std::chrono::steady_clock::now() + kStepDeadline;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_signal.wait_until(lock, deadline, [this] { return m_finished || m_paused; }))
                return false;
            if (m_finished)
                return true;
            m_paused = false;
            lock.unlock();
            resume();
            lock.lock();
        }
    }

private:
    void signal(bool& flag) {
        {
            std::lock_guard lock(m_mutex);
            flag = true;
        }
        m_signal.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_finished = false;
    bool m_paused = false;
};

// Checks the condition, running step between the checks, until it holds, while the pump moves the
// clock on: false once `limit` of the clock's time has passed without it, the pump holding the clock
// there, and a window that looks at the instrument on a timer has had
// platform::ui::test::kWindowRefreshDeadline of real time to show what the instrument set within the
// limit; or once kStepDeadline of real time has passed (a hung run).
template <class Condition, class Step>
bool waitInClockTime(VirtualTimePump& pump, std::chrono::steady_clock::duration limit, Condition condition,
                     Step step) {
    const auto until = pump.clock().now() + limit;
    const VirtualTimePump::Bound bound(pump, until);
    const auto hung = std::chrono::steady_clock::now() + kStepDeadline;
    while (!condition()) {
        if (pump.clock().now() >= until)
            return platform::ui::test::shownBeforeRefreshDeadline(condition, step);
        if (std::chrono::steady_clock::now() > hung)
            return condition();
        step();
    }
    return true;
}

// Waits for a state set by another thread, in real time (a hung run's bound only).
template <class Condition> inline bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kStepDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ModuleEndToEndTest : public ::testing::Test {
protected:
    ModuleEndToEndTest() {
        archivetest::TestHome::instance().recreateDatabase();
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_databaseExists = std::exchange(KV_COMMON::ArchiveFactory::m_databaseExists, true);
        m_useInterimArchive = std::exchange(KV_COMMON::ArchiveFactory::m_useInterimArchive, true);
        TLX_62::Simulator::setDefaultClock(m_clock);
        ORVANTA_CMN::CommunicationsInterface::setInitialPollInterval(kPollInterval);
        m_module = platform::modules::load("tlx60gui.dll");
        if (!m_module)
            return;
        m_create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
        m_cleanUp = reinterpret_cast<APPCORE::CleanUpFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCleanUpExport));
    }

    ~ModuleEndToEndTest() override {
        // The groups go first (their instruments' links and emulators with them), then the ports.
        m_groups.reset();
        HVXCMN::GetPortManager().closeAllPorts();
        TLX_62::Simulator::setDefaultClock(nullptr);
        m_pump.reset();
        ORVANTA_CMN::CommunicationsInterface::setInitialPollInterval(
            ORVANTA_CMN::CommunicationsInterface::kDefaultPollInterval);
        KV_COMMON::ArchiveFactory::m_databaseExists = m_databaseExists;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = m_useInterimArchive;
    }

    static void setSetting(const wchar_t* name, std::uint32_t value) {
        ASSERT_EQ(platform::registry::writeDword(platform::registry::kLocalMachine, kSettingsKey, name, value),
                  platform::registry::kSuccess);
    }
    static void setSetting(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, kSettingsKey, name, value),
                  platform::registry::kSuccess);
    }

    void createInstruments() {
        ViscometerGroupArray* groups = m_groups.get();
        m_create(&groups);
    }

    // The module's server on the loopback address and that port, with a password the client ports
    // share.
    static void serveOnLoopback(std::uint16_t port) {
        setSetting(L"Simulate", 0u);
        setSetting(L"EthernetServerIPAddress", L"127.0.0.1");
        setSetting(L"EthernetPortNumber", port);
        ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                                                  HVXCMN::kTCPPortPasswordValue, L"loopback-test-secret"),
                  platform::registry::kSuccess);
        ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                                                  L"Ethernet Server Password", L"loopback-test-secret"),
                  platform::registry::kSuccess);
    }

    KV_COMMONGUI::IInterimViscometerInstrument* instrumentOfTray(ViscometerGroup& group, int tray) {
        return dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(group.getInstrumentForTray(tray));
    }

    std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    std::unique_ptr<VirtualTimePump> m_pump = std::make_unique<VirtualTimePump>(m_clock);
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module = nullptr;
    APPCORE::CreateInstrumentsFunction* m_create = nullptr;
    APPCORE::CleanUpFunction* m_cleanUp = nullptr;
    bool m_databaseExists = false;
    bool m_useInterimArchive = false;
};

// Every simulator, port, link and status pause of the process on one manual clock (the process
// clock), moved on by a pump from deadline to deadline.
class VirtualTimeModuleTest : public ::testing::Test {
protected:
    VirtualTimeModuleTest() {
        archivetest::TestHome::instance().recreateDatabase();
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_databaseExists = std::exchange(KV_COMMON::ArchiveFactory::m_databaseExists, true);
        m_useInterimArchive = std::exchange(KV_COMMON::ArchiveFactory::m_useInterimArchive, true);
        HVXCMN::setProcessClock(m_clock);
        m_pump = std::make_unique<VirtualTimePump>(m_clock);
        m_module = platform::modules::load("tlx60gui.dll");
        if (!m_module)
            return;
        m_create = reinterpret_cast<APPCORE::CreateInstrumentsFunction*>(
            platform::modules::symbol(m_module, APPCORE::kCreateInstrumentsExport));
    }

    ~VirtualTimeModuleTest() override {
        // The groups go first (their instruments' links and emulators with them), then the ports,
        // while the clock still runs.
        m_groups.reset();
        HVXCMN::GetPortManager().closeAllPorts();
        m_pump.reset();
        HVXCMN::setProcessClock(nullptr);
        KV_COMMON::ArchiveFactory::m_databaseExists = m_databaseExists;
        KV_COMMON::ArchiveFactory::m_useInterimArchive = m_useInterimArchive;
    }

    static void setSetting(const wchar_t* name, std::uint32_t value) {
        ASSERT_EQ(platform::registry::writeDword(platform::registry::kLocalMachine, kSettingsKey, name, value),
                  platform::registry::kSuccess);
    }
    static void setSetting(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, kSettingsKey, name, value),
                  platform::registry::kSuccess);
    }

    void createInstruments() {
        ViscometerGroupArray* groups = m_groups.get();
        m_create(&groups);
    }

    static KV_COMMONGUI::IInterimViscometerInstrument* instrumentOfTray(ViscometerGroup& group, int tray) {
        return dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(group.getInstrumentForTray(tray));
    }

    // Waits for a state that the instrument brings about, within `limit` of the instrument's time.
    template <class Condition>
    bool eventuallyWithin(std::chrono::steady_clock::duration limit, Condition condition) {
        return waitInClockTime(*m_pump, limit, condition, [] { std::this_thread::sleep_for(1ms); });
    }

    // Waits for a state of the instrument within `limit` of its time, letting the clock on by `step`
    // at a time and holding it while the condition is looked at: the state is seen within `step` of
    // the instrument's time from its beginning, however long the machine keeps this thread from
    // looking, and the clock is left held there for what the test does next (actWithin). False,
    // with the clock running, when the state was not seen.
    template <class Condition>
    bool seenAndHeld(std::chrono::steady_clock::duration limit, std::chrono::steady_clock::duration step,
                     Condition condition) {
        const auto until = m_pump->clock().now() + limit;
        VirtualTimePump::Bound bound(*m_pump, m_pump->clock().now());
        const auto hung = std::chrono::steady_clock::now() + kStepDeadline;
        for (;;) {
            m_pump->hold();
            if (condition())
                return true;
            const auto next = std::min(m_pump->clock().now() + step, until);
            if (m_pump->clock().now() >= until)
                break;
            bound.moveTo(next);
            m_pump->release();
            while (m_pump->clock().now() < next && std::chrono::steady_clock::now() < hung)
                std::this_thread::sleep_for(1ms);
            if (m_pump->clock().now() < next)
                break;
        }
        m_pump->release();
        return false;
    }

    // Runs `act` on this thread with the held clock running again, but no further than `span` of the
    // instrument's time: the instrument moves on only as far as that however long the machine keeps
    // `act` from its end, and what `act` waits for of the instrument's time runs meanwhile. False when
    // `act` needed more than the span (the bound is lifted after kStepDeadline, so that it ends).
    template <class Act> bool actWithin(std::chrono::steady_clock::duration span, Act act) {
        VirtualTimePump::Bound bound(*m_pump, m_pump->clock().now() + span);
        std::promise<void> ended;
        auto guard = std::async(std::launch::async, [&, done = ended.get_future()] {
            if (done.wait_for(kStepDeadline) == std::future_status::ready)
                return true;
            bound.moveTo(m_pump->clock().now() + kSettlingTime);
            return false;
        });
        m_pump->release();
        act();
        ended.set_value();
        return guard.get();
    }

    // Lets `span` of the instrument's time pass: for what the instrument does without showing it in
    // its status. False when the clock got no further within kStepDeadline of real time.
    bool letInstrumentTimePass(std::chrono::steady_clock::duration span) {
        const auto until = m_pump->clock().now() + span;
        const VirtualTimePump::Bound bound(*m_pump, until);
        return eventually([&] { return m_pump->clock().now() >= until; });
    }

    struct ReadyTray {
        KV_COMMONGUI::IInterimViscometerInstrument* instrument = nullptr;
        std::shared_ptr<KV_COMMON::ITestActionTray> tray;
    };
    // A group of one simulated instrument as the set-up leaves it (E_TLX62::DeliveredState), and a tray
    // of its tube 0 once the tray manager offers Run: no training, no calibration, only the bath
    // settled. Empty when no instrument was found or Run stays unavailable.
    ReadyTray createDeliveredInstrumentsTray() {
        E_TLX62::DeliveredState::prepare(E_TLX62::ModelKey::forAddress('0'));
        setSetting(L"Simulate", 1);
        setSetting(L"Addresses", L"0");
        createInstruments();
        if (m_groups->GetSize() != 1)
            return {};
        ReadyTray ready{instrumentOfTray(*m_groups->GetAt(0), 0), nullptr};
        if (!ready.instrument)
            return {};
        KV_COMMON::IKinematicInstrument& kinematic = ready.instrument->kinematicInstrument();
        ready.tray = TLX60::TestActionTray::create(kinematic, 0);
        KV_COMMONGUI::TrayAvailabilityRules rules(&kinematic, 0, ready.tray);
        return eventuallyWithin(kSettlingTime, [&] { return rules.availableToRun(); }) ? ready : ReadyTray{};
    }

    const std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    std::unique_ptr<VirtualTimePump> m_pump;
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module = nullptr;
    APPCORE::CreateInstrumentsFunction* m_create = nullptr;
    bool m_databaseExists = false;
    bool m_useInterimArchive = false;
};

} // namespace moduletest
