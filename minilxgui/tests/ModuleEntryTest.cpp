// The module's instrument search: the finder's model check, CreateInstruments with "Simulate" on
// giving one simulated MiniLX that its driver finds ready, in virtual time, and the simulated lab's
// polymer read from the module's registry key.

#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/MINILXFinder.h"
#include "minilxgui/ModuleEntry.h"
#include "platform/system/Registry.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

extern "C" void CreateInstruments(ViscometerGroupArray** groups);

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;

TEST(ModuleEntryTest, TheFinderTakesOnlyAMiniLXAtItsAddress) {
    struct Case {
        std::wstring input;
        bool found;
    };
    const Case cases[] = {
        {L"-0QMTMLX1\xD3\x10" L"2.26ABC123\r", true},
        {L"noise-0QMTMLX1AB2.26\r", true},          // resynchronised on "-"
        {L"-0QMTLX41AB2.26\r", false},              // another model
        {L"-1QMTMLX1AB2.26\r", false},              // another address
        {L"-0QMTMLX1AB2.26-0123456789ABCDEF\r", false}, // longer than a packet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        MINILXFinder finder;
        finder.onNewInput(c.input);
        EXPECT_EQ(finder.instrumentFound(), c.found);
        if (c.found) {
            EXPECT_EQ(finder.getResponsePacket().substr(0, 8), L"0QMTMLX1");
            finder.responseRetrieved();
            EXPECT_FALSE(finder.instrumentFound());
            EXPECT_TRUE(finder.getResponsePacket().empty());
        }
    }
}

// The module as the core calls it: one group on the simulated port with one simulated MiniLX at "1"
// (never at "0", never a second one), which its driver brings to ready.
TEST(ModuleEntryTest, CreateInstrumentsWithSimulateOnGivesOneReadySimulatedMiniLX) {
    // The driver reads its stored settings from the program's database: none, a new instrument.
    archivetest::TestHome::instance().recreateDatabase();
    namespace reg = platform::registry;
    constexpr const wchar_t* kKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
    struct SimulateOff {
        ~SimulateOff() { reg::writeDword(reg::kLocalMachine, kKey, L"Simulate", 0); }
    } off;
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, kKey, L"Simulate", 1), reg::kSuccess);
    EXPECT_EQ(IsSimulationEnabled(), 1u);
    auto clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts ports{clock};
    SetSimulationClock(clock);
    {
        ViscometerGroupArray groups;
        ViscometerGroupArray* array = &groups;
        CreateInstruments(&array);
        ASSERT_EQ(groups.GetSize(), 1);
        ViscometerGroup* group = groups.GetAt(0);
        EXPECT_EQ(group->getType(), L"MiniLX");
        EXPECT_EQ(group->getPort(), kSimulatedPort);
        EXPECT_EQ(group->getMaxTrayCount(), 4);
        ASSERT_EQ(group->getViscometerCount(), 1);
        auto* driver = dynamic_cast<C_Viscometer*>(group->getInstrumentForTray(0));
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->GetAddress(), L'1');
        EXPECT_TRUE(driver->IsSimulated());

        EXPECT_TRUE(LX_41::test::RunVirtualTime(*clock, 300s, [&] {
            // Ready at the configured temperature, with no error pending.
            return (driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) && driver->GetAcknowledgement() == 0 &&
                   driver->GetTargetTemperature() == driver->GetConfiguredTemperature() &&
                   std::abs(driver->GetBathTemperature() - driver->GetConfiguredTemperature()) < 0.05;
        })) << "the simulated MiniLX never came ready";
        EXPECT_FALSE(driver->IsLinkLost());

        CreateInstruments(&array); // a poll: the group searches again and adds no second instrument
        EXPECT_EQ(groups.GetSize(), 1);
        EXPECT_EQ(group->getViscometerCount(), 1);
    }
    EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*clock, kSimulatedPort));
    SetSimulationClock(nullptr);
}

// A site's texts for the simulated polymer: C-form numbers are taken, anything else keeps the
// default of that value.
TEST(ModuleEntryTest, TheSimulatedPolymerIsReadFromTheRegistryAndNonsenseKeepsTheDefaults) {
    namespace reg = platform::registry;
    constexpr const wchar_t* kKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\MiniLX";
    constexpr const wchar_t *kIntrinsic = L"Simulated Intrinsic Viscosity", *kHuggins = L"Simulated Huggins Constant";
    struct Cleared {
        Cleared() { clear(); }
        ~Cleared() { clear(); }
        static void clear() {
            reg::Key key{};
            if (reg::openKey(reg::kLocalMachine, kKey, reg::kKeyAllAccess, &key) != reg::kSuccess)
                return;
            reg::deleteValue(key, kIntrinsic);
            reg::deleteValue(key, kHuggins);
            reg::closeKey(key);
        }
    } cleared;
    const double defaultIv = SimulatedPolymer::kIntrinsicViscosity, defaultK = SimulatedPolymer::kHugginsConstant;
    EXPECT_EQ(SimulatedPolymerSettings().intrinsicViscosity, defaultIv) << "missing";
    EXPECT_EQ(SimulatedPolymerSettings().hugginsConstant, defaultK) << "missing";
    const struct {
        const wchar_t *intrinsic, *huggins;
        double iv, k;
    } cases[] = {
        {L"2.25", L"0.5", 2.25, 0.5},
        {L"0.8", L"0", 0.8, 0.0},
        {L"1e0", L"3.5e-1", 1.0, 0.35},
        {L"0", L"-0.1", defaultIv, defaultK},
        {L"-1.5", L"0.3x", defaultIv, defaultK},
        {L"1,5", L"", defaultIv, defaultK},
        {L" 2", L"nan", defaultIv, defaultK},
        {L"abc", L"inf", defaultIv, defaultK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.intrinsic).toStdString() + " / " +
                     QString::fromWCharArray(c.huggins).toStdString());
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, kKey, kIntrinsic, c.intrinsic), reg::kSuccess);
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, kKey, kHuggins, c.huggins), reg::kSuccess);
        const SimulatedPolymer polymer = SimulatedPolymerSettings();
        EXPECT_EQ(polymer.intrinsicViscosity, c.iv);
        EXPECT_EQ(polymer.hugginsConstant, c.k);
    }
}

} // namespace
} // namespace MINI_LX
