// The module as the application core uses it: loaded by name, its CreateInstruments finding
// emulated TLX62 instruments (on the simulated port, or behind a TCP client port that logs in to the
// module's Ethernet server), and a tray measured on one of them into the Samples table of a real
// samples.mdb. The emulators run in virtual time, and so do the host side's status pauses: the
// links poll often and host time moves on with the statuses.

#include "appcore/instruments/InstrumentModule.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/ActionStatus.h"
#include "framework/ActionThread.h"
#include "framework/CommunicationsInterface.h"
#include "framework/HostClock.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IInstrument.h"
#include "framework/IInstrumentStatusClient.h"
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
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TestActionTray.h"
#include "tlx60/actions/TrainSensorsAction.h"
#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Simulator.h"
#include "utilities/StringUtilities.h"

#include "EmulatedModuleFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace emulatedmodule;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\TLX60GUI\\TLX62";

class ModuleEndToEndTest : public ::testing::Test {
protected:
    ModuleEndToEndTest() {
        archivetest::TestHome::instance().recreateDatabase();
        platform::modules::setModuleFolder(coretest::outputFolder());
        m_databaseExists = std::exchange(KV_COMMON::ArchiveFactory::m_databaseExists, true);
        m_useInterimArchive = std::exchange(KV_COMMON::ArchiveFactory::m_useInterimArchive, true);
        TLX_62::Simulator::setDefaultClock(m_clock);
        ORVANTA_CMN::CommunicationsInterface::setInitialPollInterval(kPollInterval);
        ORVANTA_CMN::setHostClock(m_hostClock);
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
        m_hostPump.reset();
        ORVANTA_CMN::setHostClock(nullptr);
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

    KV_COMMONGUI::IInterimViscometerInstrument* instrumentOfTray(ViscometerGroup& group, int tray) {
        return dynamic_cast<KV_COMMONGUI::IInterimViscometerInstrument*>(group.getInstrumentForTray(tray));
    }

    std::shared_ptr<E_TLX62::ManualClock> m_clock = std::make_shared<E_TLX62::ManualClock>();
    std::unique_ptr<VirtualTimePump> m_pump = std::make_unique<VirtualTimePump>(m_clock);
    std::shared_ptr<E_TLX62::ManualClock> m_hostClock = std::make_shared<E_TLX62::ManualClock>();
    std::unique_ptr<HostTimePump> m_hostPump = std::make_unique<HostTimePump>(m_hostClock);
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    platform::modules::Module m_module = nullptr;
    APPCORE::CreateInstrumentsFunction* m_create = nullptr;
    APPCORE::CleanUpFunction* m_cleanUp = nullptr;
    bool m_databaseExists = false;
    bool m_useInterimArchive = false;
};

TEST_F(ModuleEndToEndTest, TwoSimulatedInstrumentsAreFoundAndATrayIsMeasuredIntoSamples) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    setSetting(L"Simulate", 1);
    setSetting(L"Addresses", L"01");
    createInstruments();

    ASSERT_EQ(m_groups->GetSize(), 1);
    ViscometerGroup& group = *m_groups->GetAt(0);
    EXPECT_EQ(group.getType(), L"TLX7.1");
    EXPECT_EQ(group.getPort(), L"sCOM1");
    ASSERT_EQ(group.getViscometerCount(), 2);
    KV_COMMONGUI::IInterimViscometerInstrument* first = instrumentOfTray(group, 0);
    KV_COMMONGUI::IInterimViscometerInstrument* second = instrumentOfTray(group, 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getDisplayName(), L"sCOM1 0h");
    EXPECT_EQ(second->getDisplayName(), L"sCOM1 1h");
    EXPECT_EQ(first->getTrayCount(), 2);

    // A second poll finds nothing new: both addresses answer on the port already.
    createInstruments();
    EXPECT_EQ(m_groups->GetSize(), 1);
    EXPECT_EQ(group.getViscometerCount(), 2);

    // Bath 0 of the first instrument at its temperature, its sensors trained, as a fresh instrument
    // needs before a test.
    KV_COMMON::IKinematicInstrument& kinematic = first->kinematicInstrument();
    m_hostPump.reset();
    const auto ticker = std::make_shared<StatusTicker>(m_hostClock);
    kinematic.addStatusClient(ticker);
    ASSERT_TRUE(eventually([&] { return !kinematic.busy(0); })) << "bath 0 stays busy";
    const auto training = TLX60::TrainSensorsAction::create(kinematic, 0);
    const auto trainingThread = ORVANTA_CMN::ActionThread::create(training);
    const auto trainingEnd = std::make_shared<EndWatcher>();
    ASSERT_TRUE(trainingThread->start(nullptr, L"0", trainingEnd));
    ASSERT_TRUE(trainingEnd->waitFinished([&] { trainingThread->resume(); }));
    ASSERT_EQ(training->status(), ORVANTA_CMN::ActionCompleted);

    // Three samples on tray 0, run as the tray manager runs them.
    const std::shared_ptr<KV_COMMON::ITestActionTray> tray = TLX60::TestActionTray::create(kinematic, 0);
    for (std::uint8_t position = 0; position < 3; ++position) {
        const auto test = TLX60::TestActionFactory::getFactory().createAction(
            KV_COMMON::BaseOilsMethod::methodDescription(), kinematic, 0, std::wstring(), nullptr);
        ASSERT_TRUE(test);
        test->setID(L"Oil " + std::to_wstring(position + 1));
        ASSERT_TRUE(tray->insertAction(test, position, false));
    }
    const auto trayEnd = std::make_shared<EndWatcher>();
    ASSERT_TRUE(tray->start(nullptr, trayEnd));
    ASSERT_TRUE(trayEnd->waitFinished([&] { tray->resume(); })) << "the tray did not end";

    platform::database::Connection database = archivetest::TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(database, "SELECT COUNT(*) FROM Samples"), 3);
    EXPECT_FALSE(m_pump->failure());
    kinematic.removeStatusClient(ticker);
}

// A free port on the loopback address, for the module's server to listen on.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// An emulated instrument on the network: a TCP client port logged in to the server with the
// instrument's address, carrying the server's texts ("client id,...,/1Q..") to the emulator and the
// emulator's replies back as "client id,address,reply".
class NetworkedInstrument : public HVXCMN::IPortWatcher, public HVXCMN::ISimulatorDataRecipient {
public:
    NetworkedInstrument(std::uint16_t serverPort, ORVANTA_CMN::InstrumentAddress address,
                        std::shared_ptr<E_TLX62::ManualClock> clock)
        : m_portName(L"127.0.0.1," + std::to_wstring(serverPort) + L"," +
                     std::to_wstring(address >= 'A' ? address - 'A' + 10 : address - '0')),
          m_number(m_portName.substr(m_portName.rfind(L',') + 1)),
          m_emulator(std::make_shared<TLX_62::Simulator>(address, false, std::move(clock))) {
        m_emulator->setRecipient(this);
        m_talker = HVXCMN::GetPortManager().openPort(m_portName, HVXCMN::HVXPortTCPClient, *this, 0xFFFFFFFF);
    }
    ~NetworkedInstrument() override {
        m_emulator->setRecipient(nullptr);
        m_emulator->cleanUp();
        HVXCMN::GetPortManager().removePortWatcher(m_portName, *this);
        HVXCMN::GetPortManager().closePort(m_portName);
    }

    bool opened() const { return m_talker != nullptr; }
    // "password,enabled,logged in,invalid,local address,remote address,local port".
    bool loggedIn() {
        std::wstring state;
        HVXCMN::GetPortManager().getPortState(m_portName, state);
        const std::vector<std::wstring> fields = split(state);
        if (fields.size() < 7 || fields[2] != L"1")
            return false;
        std::lock_guard lock(m_mutex);
        m_clientID = fields[4] + L"," + fields[6];
        return true;
    }

    void onNewInput(const std::wstring& input) override {
        const std::size_t command = input.find(L'/');
        if (command != std::wstring::npos)
            m_emulator->write(HVXCMN::WStringToString(input.substr(command)));
    }
    void write(const std::string& bytes) override {
        std::wstring id;
        {
            std::lock_guard lock(m_mutex);
            id = m_clientID;
        }
        if (m_talker)
            m_talker->sendOutput(id + L"," + m_number + L"," + HVXCMN::StringToWString(bytes), nullptr, false);
    }

private:
    static std::vector<std::wstring> split(const std::wstring& text) {
        std::vector<std::wstring> fields(1);
        for (wchar_t c : text) {
            if (c == L',')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        return fields;
    }

    const std::wstring m_portName;
    const std::wstring m_number;
    std::mutex m_mutex;
    std::wstring m_clientID;
    std::shared_ptr<TLX_62::Simulator> m_emulator;
    HVXCMN::IPortTalker* m_talker = nullptr;
};

TEST_F(ModuleEndToEndTest, AnInstrumentThatLogsInToTheServerIsFound) {
    ASSERT_TRUE(m_create) << "the module or its export is missing";
    const std::uint16_t port = freeLoopbackPort();
    setSetting(L"Simulate", 0u);
    setSetting(L"EthernetServerIPAddress", L"127.0.0.1");
    setSetting(L"EthernetPortNumber", port);
    // The client port and the server share the site's password.
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                                              HVXCMN::kTCPPortPasswordValue, L"loopback-test-secret"),
              platform::registry::kSuccess);
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                                              L"Ethernet Server Password", L"loopback-test-secret"),
              platform::registry::kSuccess);

    // The first call starts the server on the loopback address and makes no group.
    createInstruments();
    EXPECT_EQ(m_groups->GetSize(), 0);

    NetworkedInstrument instrument(port, ORVANTA_CMN::InstrumentAddress1, m_clock);
    ASSERT_TRUE(instrument.opened());
    ASSERT_TRUE(eventually([&] { return instrument.loggedIn(); })) << "the instrument did not log in";

    // The user's poll: the instrument is found, its model read over the server's link.
    ASSERT_TRUE(eventually([&] {
        createInstruments();
        return m_groups->GetSize() == 1;
    }));
    ViscometerGroup& group = *m_groups->GetAt(0);
    EXPECT_EQ(group.getPort(), std::to_wstring(port));
    ASSERT_EQ(group.getViscometerCount(), 1);
    KV_COMMONGUI::IInterimViscometerInstrument* found = instrumentOfTray(group, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getDisplayName(), std::to_wstring(port) + L" 1h");
    EXPECT_EQ(found->getName(), L"TLX7.1 - 1");
    // The core's shutdown: the groups, then the module's clean-up, which ends the server.
    m_groups.reset();
    ASSERT_TRUE(m_cleanUp);
    m_cleanUp();
}

} // namespace
