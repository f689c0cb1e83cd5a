/*
 * Checks that the manager from ORVANTA_CMN and the one from HVXCMN are separate objects working on
 * one set of ports. The fixture holds a reference to each, and the tests make a change through one
 * and look for its effect through the other. Because ports outlast a single test, teardown closes
 * them all. The last test runs in a child process and calls the manager from an exit handler.
 */
#include "framework/InterimPortManager.h"

#include "hvxports/IPortTalker.h"
#include "hvxports/IPortWatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

class NullWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {}
};

class InterimPortManagerTest : public ::testing::Test {
protected:
    // Closing through the library also clears ports made through the adapter, so names such as
    // SIM2 don't leak into the next test.
    void TearDown() override { HVXCMN::GetPortManager().closeAllPorts(); }

    HVXCMN::IPortManager& adapter = ORVANTA_CMN::GetPortManager();
    HVXCMN::IPortManager& library = HVXCMN::GetPortManager();
    NullWatcher first, second;
};

TEST_F(InterimPortManagerTest, TypesOutsideTheKnownOnesCreateNothing) {
    // 0 and 6 lie just outside the range 1 to 5 that is queried below.
    for (unsigned type : {0u, 6u}) {
        const auto kind = static_cast<HVXCMN::HVXPortType>(type);
        EXPECT_EQ(nullptr, adapter.openPort(L"SIM", kind, first, 48)) << type;
        adapter.createPort(L"SIM", kind);
    }
    // createPort's result isn't examined, so the proof is that no type from 1 to 5 lists a port.
    for (unsigned type = 1; type <= 5; ++type)
        EXPECT_TRUE(library.portNames(static_cast<HVXCMN::HVXPortType>(type)).empty());
}

TEST_F(InterimPortManagerTest, OneObjectEvenForConcurrentFirstCalls) {
    std::vector<std::future<HVXCMN::IPortManager*>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] { return &ORVANTA_CMN::GetPortManager(); }));
    for (auto& call : calls)
        EXPECT_EQ(&adapter, call.get());
    EXPECT_NE(&adapter, &library);
}

TEST_F(InterimPortManagerTest, BothReachTheSamePortTable) {
    HVXCMN::IPortTalker* talker = adapter.openPort(L"SIM", HVXCMN::HVXPortSimulatedSerial, first, 48);
    ASSERT_NE(nullptr, talker);
    // Opening SIM again with another watcher and address yields the same talker, so the count
    // becomes 2 and address 49 is taken.
    EXPECT_EQ(talker, library.openPort(L"SIM", HVXCMN::HVXPortSimulatedSerial, second, 49));
    EXPECT_EQ(2u, adapter.getWatcherCount(L"SIM"));
    EXPECT_FALSE(adapter.isAddressAvailable(L"SIM", 49));

    library.createPort(L"SIM2", HVXCMN::HVXPortSimulatedSerial);
    EXPECT_EQ((std::vector<std::wstring>{L"SIM", L"SIM2"}), adapter.portNames(HVXCMN::HVXPortSimulatedSerial));
    adapter.setPortState(L"SIM2", L"4800,e,7,2,1");
    std::wstring state;
    library.getPortState(L"SIM2", state);
    EXPECT_EQ(L"4800,e,7,2,1", state);
    EXPECT_TRUE(adapter.setMaxWatchers(L"SIM2", 1));
    // The limit of 1 set through the adapter makes the library refuse 2.
    EXPECT_FALSE(library.setMaxWatchers(L"SIM2", 2));

    adapter.removePortWatcher(L"SIM", first);
    library.removePortWatcher(L"SIM", second);
    adapter.closePort(L"SIM");
    EXPECT_EQ(std::vector<std::wstring>{L"SIM2"}, library.portNames(HVXCMN::HVXPortSimulatedSerial));
    adapter.closeAllPorts();
    EXPECT_TRUE(library.portNames(HVXCMN::HVXPortSimulatedSerial).empty());
}

// The toolkit ends the process with exit() when the X server goes, while the instruments' links
// still poll on their threads: the port managers must outlive the process's static destructors.
// A handler registered before the managers exist runs after anything they would destroy, as a
// link's late call does. A fresh process, so that no earlier test has made them.
TEST(PortManagersAtExit, StillServeCallsMadeWhileTheProcessEnds) {
    // This style re-executes the test binary for the child instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                std::wstring state;
                ORVANTA_CMN::GetPortManager().getPortState(L"SIM", state);
                // _Exit ends the process inside the handler, so its status replaces the 2 given to
                // exit: 0 if the state was read back, otherwise 1.
                std::_Exit(state == L"4800,e,7,2,1" ? 0 : 1);
            });
            ORVANTA_CMN::GetPortManager().createPort(L"SIM", HVXCMN::HVXPortSimulatedSerial);
            ORVANTA_CMN::GetPortManager().setPortState(L"SIM", L"4800,e,7,2,1");
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
