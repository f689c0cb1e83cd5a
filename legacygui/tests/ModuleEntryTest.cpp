// The module's instrument search on a simulated port, with scripted instruments behind it, in
// virtual time.

#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacygui/ModuleEntry.h"
#include "platform/system/Registry.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

extern "C" void CreateInstruments(ViscometerGroupArray** groups);

namespace LX_41 {
namespace {

using namespace test;

TEST(ModuleEntryTest, SortsPortsByNumber) {
    struct Case {
        std::vector<std::wstring> ports, sorted;
    };
    const Case cases[] = {
        {{L"COM10", L"COM2", L"COM1"}, {L"COM1", L"COM2", L"COM10"}},
        {{L"COM3", L"PRN", L"COM0"}, {L"COM0", L"COM3"}},
        {{L"PRN"}, {L"PRN"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortPorts(c.ports), c.sorted);
}

TEST(ModuleEntryTest, ASimulatedSearchFindsTwoInstrumentsOnceAndTheirTrays) {
    auto clock = std::make_shared<HVXCMN::ManualClock>();
    auto services = std::make_shared<RecordingServices>();
    std::vector<std::shared_ptr<ScriptedPeer>> peers;
    GroupSetup setup;
    setup.simulated = true;
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    setup.simulator = [&](wchar_t) { return peers.emplace_back(std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Simulated)); };
    setup.services = services;
    setup.clock = clock;
    {
        ViscometerGroupArray groups;
        CreateInstrumentGroups(groups, setup);
        ASSERT_EQ(groups.GetSize(), 1);
        ViscometerGroup* group = groups.GetAt(0);
        EXPECT_EQ(group->getPort(), kSimulatedPort);
        ASSERT_EQ(group->getViscometerCount(), 2);
        EXPECT_EQ(peers.size(), 2u);
        auto* first = dynamic_cast<CTrayViscometer*>(group->getViscometerInstrument(0));
        auto* second = dynamic_cast<CTrayViscometer*>(group->getViscometerInstrument(1));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->GetAddress(), L'1');
        EXPECT_EQ(second->GetAddress(), L'2');
        EXPECT_EQ(group->getInstrumentForTray(1), first);
        EXPECT_EQ(group->getInstrumentForTray(2), second);
        EXPECT_EQ(group->getFrame(), nullptr) << "no window yet";

        CreateInstrumentGroups(groups, setup); // a poll: the group searches again and stays full
        EXPECT_EQ(groups.GetSize(), 1);
        EXPECT_EQ(group->getViscometerCount(), 2);
    }
    ORVANTA_CMN::GetPortManager().closePort(kSimulatedPort);
}

// The module as the core calls it, with "Simulate" on: the simulated instruments answer their drivers.
TEST(ModuleEntryTest, CreateInstrumentsWithSimulateOnTalksToSimulatedInstruments) {
    namespace reg = platform::registry;
    constexpr const wchar_t* kKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41";
    // The switch goes off again however the test ends: later views in this process would take
    // every instrument for a simulated one.
    struct SimulateOff {
        ~SimulateOff() { reg::writeDword(reg::kLocalMachine, kKey, L"Simulate", 0); }
    } off;
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, kKey, L"Simulate", 1), reg::kSuccess);
    auto clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts ports{clock};
    SetSimulationClock(clock);
    {
        ViscometerGroupArray groups;
        ViscometerGroupArray* array = &groups;
        CreateInstruments(&array);
        ASSERT_EQ(groups.GetSize(), 1);
        ViscometerGroup* group = groups.GetAt(0);
        ASSERT_EQ(group->getViscometerCount(), 2);
        std::vector<C_Viscometer*> drivers;
        CountingStatusClient statuses[2];
        // Removed however the test ends: the drivers' threads call them.
        struct Removal {
            std::vector<C_Viscometer*>& drivers;
            CountingStatusClient* statuses;
            ~Removal() {
                for (std::size_t i = 0; i < drivers.size(); ++i)
                    drivers[i]->RemoveStatusClient(&statuses[i]);
            }
        } removal{drivers, statuses};
        for (int i = 0; i < 2; ++i) {
            C_Viscometer* driver = dynamic_cast<C_Viscometer*>(group->getViscometerInstrument(i));
            ASSERT_TRUE(driver);
            drivers.push_back(driver);
            driver->AddStatusClient(&statuses[i]);
        }
        // Past the 20 s after which a silent instrument counts as lost.
        RunVirtualTime(*clock, 30s);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(drivers[std::size_t(i)]->IsLinkLost());
            EXPECT_GE(statuses[i].count.load(), 20);
        }
    }
    ORVANTA_CMN::GetPortManager().closePort(kSimulatedPort);
    SetSimulationClock(nullptr);
}

} // namespace
} // namespace LX_41
