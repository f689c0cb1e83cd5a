/*
 * Exercises the port manager through its public interface, along with the port type names and the
 * message resources. The manager is one object shared by the tests, so a port left open by one
 * would be met by the next; the fixture closes them after each test and gives each test its own
 * folder for file ports.
 */
#include "PortTestSupport.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <future>

using namespace HVXCMN;
using porttest::RecordingWatcher;

namespace {

class PortManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = porttest::testHome() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
    }
    // Runs before the fixture's members are destroyed, so the ports are closed while first and
    // second still exist.
    void TearDown() override { manager.closeAllPorts(); }

    std::wstring file(const char* name) const { return (folder / name).wstring(); }

    IPortManager& manager = GetPortManager();
    std::filesystem::path folder;
    RecordingWatcher first, second;
};

TEST(PortTypeTest, DisplayNames) {
    // Values 0 and 6 lie just outside the known kinds 1 to 5; an empty name marks a row whose kind
    // must be reported as unknown.
    const std::pair<unsigned, const wchar_t*> rows[] = {
        {1, L"Serial Port"},     {2, L"File Port"}, {3, L"Simulated Serial Port"}, {4, L"TCP Client Port"},
        {5, L"TCP Server Port"}, {0, L""},          {6, L""},
    };
    for (const auto& [value, name] : rows) {
        EXPECT_EQ(name, portTypeName(static_cast<HVXPortType>(value))) << value;
        EXPECT_EQ(*name != 0, isKnownPortType(static_cast<HVXPortType>(value))) << value;
    }
}

TEST(PortStringsTest, EveryMessageHasARussianText) {
    const platform::resources::Module module = platform::resources::findModule("hvxports");
    ASSERT_NE(nullptr, module);
    for (unsigned id : {101u, 102u, 103u, 104u, 105u, 107u, 108u, 111u}) {
        const std::wstring english = platform::resources::loadString(module, id, "en");
        const std::wstring russian = platform::resources::loadString(module, id, "ru");
        EXPECT_FALSE(english.empty()) << id;
        EXPECT_FALSE(russian.empty()) << id;
        // Differing texts show that the Russian one is not the English one handed back.
        EXPECT_NE(english, russian) << id;
    }
}

TEST_F(PortManagerTest, OneNameIsOnePortWhateverKindIsAskedForLater) {
    IPortTalker* talker = manager.openPort(file("a.txt"), HVXPortFile, first, 48);
    ASSERT_NE(nullptr, talker);
    // The name alone finds the port: the file port is returned although a simulated one is asked
    // for, and second joins first on it, giving two watchers.
    EXPECT_EQ(talker, manager.openPort(file("a.txt"), HVXPortSimulatedSerial, second, 49));
    EXPECT_EQ(2u, manager.getWatcherCount(file("a.txt")));
    EXPECT_EQ(std::vector<std::wstring>{file("a.txt")}, manager.portNames(HVXPortFile));
    EXPECT_TRUE(manager.portNames(HVXPortSimulatedSerial).empty());
}

TEST_F(PortManagerTest, ClosePortWaitsForTheLastWatcher) {
    ASSERT_NE(nullptr, manager.openPort(L"SIM", HVXPortSimulatedSerial, first, 48));
    // Has no effect while first is registered; the same call after its removal closes the port.
    manager.closePort(L"SIM");
    EXPECT_EQ(1u, manager.portNames(HVXPortSimulatedSerial).size());
    manager.removePortWatcher(L"SIM", first);
    manager.closePort(L"SIM");
    EXPECT_TRUE(manager.portNames(HVXPortSimulatedSerial).empty());
}

TEST_F(PortManagerTest, PortNamesListOneKindInNameOrder) {
    // Opened out of order, so that the sorted list cannot come from the order of opening.
    for (const char* name : {"c.txt", "a.txt", "b.txt"})
        ASSERT_NE(nullptr, manager.openPort(file(name), HVXPortFile, first, 48));
    manager.createPort(L"SIM", HVXPortSimulatedSerial);
    EXPECT_EQ((std::vector<std::wstring>{file("a.txt"), file("b.txt"), file("c.txt")}), manager.portNames(HVXPortFile));
    EXPECT_EQ(std::vector<std::wstring>{L"SIM"}, manager.portNames(HVXPortSimulatedSerial));
    EXPECT_TRUE(manager.portNames(static_cast<HVXPortType>(9)).empty());
}

TEST_F(PortManagerTest, UnknownKindsAndNamesDoNothing) {
    manager.createPort(L"X", static_cast<HVXPortType>(9));
    EXPECT_EQ(nullptr, manager.openPort(L"X", static_cast<HVXPortType>(9), first, 48));
    for (unsigned type = 1; type <= 5; ++type)
        EXPECT_TRUE(manager.portNames(static_cast<HVXPortType>(type)).empty());

    // A preset text shows that an unknown name leaves the caller's string alone rather than
    // clearing it.
    std::wstring state = L"untouched";
    manager.getPortState(L"none", state);
    EXPECT_EQ(L"untouched", state);
    EXPECT_EQ(0u, manager.getWatcherCount(L"none"));
    EXPECT_FALSE(manager.isAddressAvailable(L"none", 48));
    EXPECT_FALSE(manager.setMaxWatchers(L"none", 1));
    manager.setPortState(L"none", L"9600,n,8,1,0");
    manager.removePortWatcher(L"none", first);
    manager.closePort(L"none");
    manager.closeAllPorts();
    manager.closeAllPorts();
}

TEST_F(PortManagerTest, ARefusedOpenLeavesNoPortBehind) {
    // The folder "missing" is not there, so the file cannot be opened and no port may stay listed
    // for it.
    EXPECT_EQ(nullptr, manager.openPort(file("missing/x.txt"), HVXPortFile, first, 48));
    EXPECT_TRUE(manager.portNames(HVXPortFile).empty());
    manager.createPort(L"SIM", HVXPortSimulatedSerial);
    ASSERT_TRUE(manager.setMaxWatchers(L"SIM", 1));
    ASSERT_NE(nullptr, manager.openPort(L"SIM", HVXPortSimulatedSerial, first, 48));
    // With a maximum of 1 the only place is taken by first, so second is refused although address
    // 49 is unused; for the same reason 50 is reported as unavailable.
    EXPECT_EQ(nullptr, manager.openPort(L"SIM", HVXPortSimulatedSerial, second, 49));
    EXPECT_FALSE(manager.isAddressAvailable(L"SIM", 50));
}

TEST_F(PortManagerTest, ConcurrentFirstCallsSeeOneManager) {
    std::vector<std::future<IPortManager*>> calls;
    // The async policy gives each call a thread of its own; a deferred call would run on this
    // thread inside get().
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] { return &GetPortManager(); }));
    for (auto& call : calls)
        EXPECT_EQ(&manager, call.get());
}

} // namespace
