/*
 * Drives TLX62Factory through the registry: a case writes values to the module's key, calls the
 * factory, then checks both the result and what the factory wrote back. The first fixture starts
 * each case without old values and covers port names, limits, time-outs and sorting, with no group
 * array. The second builds on it, puts the process on a manual clock and runs whole searches over
 * the simulated port, whose groups land in m_found. Registry, port manager and process clock
 * outlast a fixture, so set-up and tear-down must clear what a case left in them.
 */
#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/TLX62Factory.h"

#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/EthernetServer.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include "VirtualTimePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

using TLX_62::TLX62Factory;

// The module's key, made afresh for each case with the values given.
class TLX62FactoryTest : public ::testing::Test {
protected:
    // Old values go with the subkey, which is deleted through its parent, so the parent has to be
    // open first. write() and read() pass false as the third argument and count on the key made
    // here.
    TLX62FactoryTest() {
        const auto registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, {L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0",
                                                              L"Instruments", L"TLX60GUI"},
                          true, platform::registry::kKeyAllAccess);
        registry->deleteSubKey(L"TLX62");
        registry->closeKey();
        registry->openKey(platform::registry::kLocalMachine, TLX60GUI::settingsKeyPath(), true,
                          platform::registry::kKeyAllAccess);
        registry->closeKey();
    }
    // Ports belong to the manager, not to the fixture: one left open here would still be open for
    // the next case.
    ~TLX62FactoryTest() override { HVXCMN::GetPortManager().closeAllPorts(); }

    static void setDWORD(const std::wstring& name, std::uint32_t value) {
        write([&](HVXCMN::IRegistry& registry) { registry.setDWORD(name, value); });
    }
    static void setString(const std::wstring& name, const std::wstring& value) {
        write([&](HVXCMN::IRegistry& registry) { registry.setString(name, value); });
    }
    // A value that getDWORD refuses with an HVXException comes back as nullopt, so a comparison
    // with a number fails as an ordinary mismatch and the case goes on.
    static std::optional<std::uint32_t> readDWORD(const std::wstring& name) {
        try {
            std::uint32_t value = 0;
            read([&](HVXCMN::IRegistry& registry) { value = registry.getDWORD(name); });
            return value;
        } catch (const HVXCMN::HVXException&) {
            return std::nullopt;
        }
    }
    // Unlike in readDWORD(), an exception from getString leaves this method and ends the case.
    static std::wstring readString(const std::wstring& name) {
        std::wstring value;
        read([&](HVXCMN::IRegistry& registry) { registry.getString(name, value, 100); });
        return value;
    }

    // The same m_factory is asked again after a value has changed and must give the new name, so a
    // result may not be carried over from an earlier call.
    std::vector<std::wstring> ethernetPorts() {
        std::vector<std::wstring> ports;
        EXPECT_TRUE(m_factory.FindAvailablePorts(ports, false));
        return ports;
    }

    // The order matters: m_factory is handed the address of m_groups and a reference to m_server,
    // so both are declared, and thus built, before it.
    ORVANTA_CMN::EthernetServer m_server;
    ViscometerGroupArray* m_groups = nullptr;
    TLX62Factory m_factory{&m_groups, m_server};

private:
    static void write(const std::function<void(HVXCMN::IRegistry&)>& change) {
        const auto registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, TLX60GUI::settingsKeyPath(), false,
                          platform::registry::kKeyAllAccess);
        change(*registry);
        registry->closeKey();
    }
    static void read(const std::function<void(HVXCMN::IRegistry&)>& get) {
        const auto registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine, TLX60GUI::settingsKeyPath(), false,
                          platform::registry::kKeyAllAccess);
        // The key has to be closed on both ways out; the rethrow lets readDWORD() turn the failure
        // into nullopt.
        try {
            get(*registry);
        } catch (...) {
            registry->closeKey();
            throw;
        }
        registry->closeKey();
    }
};

TEST_F(TLX62FactoryTest, TheServerListensOnTheLoopbackUnlessConfigured) {
    // Nothing configured: the defaults are written and the loopback address is used.
    EXPECT_EQ(ethernetPorts(), std::vector<std::wstring>{L"127.0.0.1,1982"});
    // Read only after ethernetPorts(), since that call is what writes the two defaults into the
    // new key.
    EXPECT_EQ(readString(TLX60GUI::kServerAddressValue), L"127.0.0.1");
    EXPECT_EQ(readDWORD(TLX60GUI::kServerPortValue), 1982u);

    setString(TLX60GUI::kServerAddressValue, L"");
    setDWORD(TLX60GUI::kServerPortValue, 2001);
    EXPECT_EQ(ethernetPorts(), std::vector<std::wstring>{L"127.0.0.1,2001"});

    setString(TLX60GUI::kServerAddressValue, L"0.0.0.0");
    EXPECT_EQ(ethernetPorts(), std::vector<std::wstring>{L"0.0.0.0,2001"});

    // Port 0 keeps the default port name, whatever the address.
    setDWORD(TLX60GUI::kServerPortValue, 0);
    EXPECT_EQ(ethernetPorts(), std::vector<std::wstring>{L"127.0.0.1,1982"});
}

TEST_F(TLX62FactoryTest, AFailedReadWritesOnlyTheMissingPortDefaults) {
    // The port number stored as text cannot be read: this call uses the defaults, and the site's
    // address and its value stay as they were.
    setString(TLX60GUI::kServerAddressValue, L"192.0.2.7");
    setString(TLX60GUI::kServerPortValue, L"2001");
    EXPECT_EQ(ethernetPorts(), std::vector<std::wstring>{L"127.0.0.1,1982"});
    EXPECT_EQ(readString(TLX60GUI::kServerAddressValue), L"192.0.2.7");
    EXPECT_EQ(readString(TLX60GUI::kServerPortValue), L"2001");
}

TEST_F(TLX62FactoryTest, MissingLimitsAreWrittenBackWithTheirDefaults) {
    EXPECT_TRUE(m_factory.LoadExtraSettings());
    EXPECT_EQ(m_factory.maxInstruments(), 4u);
    EXPECT_EQ(readDWORD(TLX60GUI::kMaxInstrumentsValue), 4u);
    // The key wins over what the factory holds: it has 4 from the first load, and the second load
    // must replace that by 2.
    setDWORD(TLX60GUI::kMaxInstrumentsValue, 2);
    EXPECT_TRUE(m_factory.LoadExtraSettings());
    EXPECT_EQ(m_factory.maxInstruments(), 2u);

    // One time-out without the other: neither is taken, both defaults are written back.
    setDWORD(TLX60GUI::kResponseWaitValue, 5000);
    EXPECT_FALSE(m_factory.LoadTimeoutSettings());
    EXPECT_EQ(m_server.getTimeoutInterval(), 20000);
    EXPECT_EQ(readDWORD(TLX60GUI::kResponseWaitValue), 20000u);
    EXPECT_EQ(readDWORD(TLX60GUI::kPollResponseWaitValue), 2000u);
    // 5000 must be stored a second time, because the failed load has just replaced it by 20000.
    setDWORD(TLX60GUI::kResponseWaitValue, 5000);
    setDWORD(TLX60GUI::kPollResponseWaitValue, 700);
    EXPECT_TRUE(m_factory.LoadTimeoutSettings());
    EXPECT_EQ(m_server.getTimeoutInterval(), 5000);
    EXPECT_EQ(m_server.getPollingTimeoutInterval(), 700);
}

TEST_F(TLX62FactoryTest, PortsAreOrderedByTheirNumber) {
    // The digits decide, not the letters before them: the names sort as 0, 1, 2, 10, where plain
    // text order would put COM10 before COM2. The entry "none" has no number and is dropped, so
    // five names go in and four come out.
    std::vector<std::wstring> ports{L"COM10", L"sCOM1", L"none", L"COM2", L"X0"};
    EXPECT_TRUE(TLX62Factory::SortPorts(ports));
    EXPECT_EQ(ports, (std::vector<std::wstring>{L"X0", L"sCOM1", L"COM2", L"COM10"}));
}

// Another user of the simulated port.
class IdleWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {}
};

// Simulation on, the search and its emulators on the process's manual clock, the groups found kept
// in an array as the core keeps them.
class SimulatedSearchTest : public TLX62FactoryTest {
protected:
    SimulatedSearchTest() {
        HVXCMN::setProcessClock(m_clock);
        setDWORD(TLX60GUI::kSimulateValue, 1);
    }
    // Members die only after this body, so the groups and the pump are released by hand: whatever
    // may still use the manual clock has to be gone before the process gets its own clock back.
    ~SimulatedSearchTest() override {
        m_found.reset();
        HVXCMN::GetPortManager().closeAllPorts();
        m_pump.reset();
        HVXCMN::setProcessClock(nullptr);
    }

    void run() {
        // The factory gets the address of this local pointer, so it must not outlive the call. A
        // new factory for each run starts without limits loaded by an earlier one, while the
        // groups stay in m_found.
        ViscometerGroupArray* groups = m_found.get();
        TLX62Factory(&groups, m_server).run();
    }

    // The other user registers with the port.
    bool openForOtherUser() {
        return HVXCMN::GetPortManager().openPort(TLX60GUI::kSimulatedPortName, HVXCMN::HVXPortSimulatedSerial,
                                                 m_otherUser, 0) != nullptr;
    }

    static bool simulatedPortExists() {
        const std::vector<std::wstring> names =
            HVXCMN::GetPortManager().portNames(HVXCMN::HVXPortSimulatedSerial);
        return std::find(names.begin(), names.end(), TLX60GUI::kSimulatedPortName) != names.end();
    }

    const std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    // Built from m_clock, which therefore has to be declared above it.
    std::unique_ptr<moduletest::VirtualTimePump> m_pump =
        std::make_unique<moduletest::VirtualTimePump>(m_clock);
    // The port manager is given this object as a watcher; the destructor closes the ports before
    // the member goes.
    IdleWatcher m_otherUser;
    std::unique_ptr<ViscometerGroupArray> m_found = std::make_unique<ViscometerGroupArray>();
};

TEST_F(SimulatedSearchTest, APortAtTheWatcherMaximumIsLeftAloneAndSearchedOnceBelowIt) {
    setString(TLX60GUI::kAddressesValue, L"0");
    setDWORD(TLX60GUI::kMaxInstrumentsValue, 1);
    ASSERT_TRUE(openForOtherUser());

    // As many watchers as instruments allowed: no group, and the port stays as it was.
    run();
    EXPECT_EQ(m_found->GetSize(), 0);
    EXPECT_TRUE(simulatedPortExists());
    // Still the one watcher of the other user: the run added none and removed none.
    EXPECT_EQ(HVXCMN::GetPortManager().getWatcherCount(TLX60GUI::kSimulatedPortName), 1u);

    // One more allowed: the instrument that answers at address 0 is found.
    setDWORD(TLX60GUI::kMaxInstrumentsValue, 2);
    run();
    ASSERT_EQ(m_found->GetSize(), 1);
    EXPECT_EQ(m_found->GetAt(0)->getViscometerCount(), 1);
    EXPECT_FALSE(m_pump->failure());
}

TEST_F(SimulatedSearchTest, AGroupThatFindsNothingReleasesTheSimulatedPort) {
    // No emulator at any address: the new group stays empty and goes, and the port with it.
    setString(TLX60GUI::kAddressesValue, L"");
    run();
    EXPECT_EQ(m_found->GetSize(), 0);
    EXPECT_FALSE(simulatedPortExists());

    // A port another user still holds stays.
    ASSERT_TRUE(openForOtherUser());
    // The other user counts as one watcher, below the default limit of 4, so the search does go
    // ahead and its empty group must let go of the port without closing it for the other.
    run();
    EXPECT_EQ(m_found->GetSize(), 0);
    EXPECT_TRUE(simulatedPortExists());
    EXPECT_FALSE(m_pump->failure());
}

} // namespace
