// The TLX-42 driver against the simulated TLX-42 in virtual time: each side's bath reaches its own
// target, the instrument reports Ready only when both have settled, and the driver reads the
// simulator's 22-byte record field by field.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/tlx42/SimulatedTlx42.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "platform/system/Registry.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace LX_42 {
namespace {

using namespace std::chrono_literals;
using namespace LX_41::test;

// Masks for the status flag byte: bit 1 is ready and bit 2 is seeking temperature.
constexpr std::uint8_t kReady = 0x02, kSeeking = 0x04;

// Joins the legacy driver, built with the TLX-42 profile, to the simulated instrument over a
// simulated serial port. Both take their time from m_clock, so baths heat and tests proceed as Run
// moves it.
class SimulatedTlx42Test : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sLX42s" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'1';
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        // The device is given the same address, 1, as the setup above.
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedTlx42(m_clock));
        setup.services = m_services;
        setup.clock = m_clock;
        // The profile's layout has to describe the record the simulator sends; kTlx42Status and
        // kSimulatedTlx42 place the fields at the same offsets.
        setup.profile = &Tlx42Profile();
        m_driver = LX_41::C_Viscometer::Create(setup);
    }
    void TearDown() override {
        // The driver is destroyed before its port is closed, so it never works on a closed port.
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done) {
        return RunVirtualTime(*m_clock, span, done);
    }
    LX_41::InstrumentStatus Snapshot() {
        LX_41::InstrumentStatus status;
        m_driver->GetStatusSnapshot(status);
        return status;
    }
    bool Ready() { return (m_driver->GetStatusFlags() & kReady) != 0; }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::wstring m_port;
    std::unique_ptr<LX_41::C_Viscometer> m_driver;
};

// Checks the two baths first at equal targets and then with only the right one moved to 60.00, so
// that a mix-up of sides shows in the readings.
TEST_F(SimulatedTlx42Test, EachBathReachesItsOwnTargetBeforeTheInstrumentIsReady) {
    // The simulated instrument starts with its parameters changed: the driver sends both targets.
    ASSERT_TRUE(Run(300s, [&] { return Ready(); })) << "never ready at the configured 40.00";
    LX_41::InstrumentStatus status = Snapshot();
    // Raw readings are in hundredths of a degree: 4000 is 40.00.
    EXPECT_EQ(status.bathTemperatureReading, (std::array<std::uint16_t, 2>{4000, 4000}));
    EXPECT_EQ(status.bathTargetReading, (std::array<std::uint16_t, 2>{4000, 4000}));
    EXPECT_EQ(status.calibrationFlags, 0xC0); // the diagnostic byte: not sleeping
    EXPECT_FALSE(m_driver->IsSleeping());

    {
        // The data lock is taken before the tube's, and both are released at the end of this
        // block, before the targets are sent.
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tubes[1]);
        m_driver->Data().tubes[1].targetTemperature = 60.0;
    }
    m_driver->SendTargetTemperatures();
    // Waiting for the seeking flag first proves that the new target has arrived; otherwise the
    // ready state left from 40.00 could pass for the new one.
    ASSERT_TRUE(Run(60s, [&] { return (m_driver->GetStatusFlags() & kSeeking) != 0; }));
    // The right bath climbs while the left one stays; the instrument waits for both.
    ASSERT_TRUE(Run(60s, [&] { return Snapshot().bathTemperatureReading[1] > 5000; }));
    // Taken in mid-climb: the right bath is above 50.00 on its way to 60.00, and the left one must
    // still read exactly 4000.
    status = Snapshot();
    EXPECT_EQ(status.bathTemperatureReading[0], 4000);
    EXPECT_EQ(status.bathTargetReading, (std::array<std::uint16_t, 2>{4000, 6000}));
    EXPECT_FALSE(Ready());
    ASSERT_TRUE(Run(300s, [&] { return Ready(); }));
    status = Snapshot();
    EXPECT_EQ(status.bathTemperatureReading, (std::array<std::uint16_t, 2>{4000, 6000}));
    // The converted temperature must agree with the raw one: 6000 hundredths are 60.0 degrees.
    EXPECT_DOUBLE_EQ(status.bathTemperature[1], 60.0);
    EXPECT_TRUE(m_services->reports().empty());
}

// Starts a test on side 1 alone, so any value that appears on side 0 would mean that the fields of
// the two sides are confused.
TEST_F(SimulatedTlx42Test, ADropOnTheRightSideShowsInItsOwnFields) {
    ASSERT_TRUE(Run(300s, [&] { return Ready(); }));
    ASSERT_TRUE(m_driver->SendStartTest(1, true, false));
    // The tube has to leave state 0 first, which shows that the test really started.
    ASSERT_TRUE(Run(60s, [&] { return Snapshot().tubeStates[1] != 0; }));
    EXPECT_EQ(Snapshot().tubeStates[0], 0);
    // State 0 is also the idle state before a test, so the end is recognised by state 0 together
    // with an efflux time above zero.
    ASSERT_TRUE(Run(600s, [&] { return Snapshot().tubeStates[1] == 0 && Snapshot().effluxTime[1] > 0; }));
    const LX_41::InstrumentStatus status = Snapshot();
    // Every sensor covered: bulb 2 or, with a bulb 3 soak and a quick bulb 1 fill, bulb 3.
    EXPECT_TRUE(status.effluxTime[1] == 18.8 || status.effluxTime[1] == 23.8) << status.effluxTime[1];
    EXPECT_EQ(status.effluxTime[0], 0.0);
    EXPECT_TRUE(m_services->reports().empty());
}

// Reads the switch three times: with nothing stored, with only the LX41 key set, and with the LX42
// key set. Just the last may give true.
TEST(Tlx42SimulateSettingTest, ReadsTheLx42Switch) {
    namespace reg = platform::registry;
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's registry data.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("lx42-simulate-" + std::to_string(::getpid()));
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    // The reset comes after the home folder is changed, so that the reads below do not rest on
    // state kept from an earlier home.
    reg::resetForTests();
    EXPECT_FALSE(ReadTlx42SimulateSetting());
    const std::wstring base = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\";
    // The TLX-41's switch is not the TLX-42's.
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, base + L"LX41", L"Simulate", 1), reg::kSuccess);
    EXPECT_FALSE(ReadTlx42SimulateSetting());
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, base + L"LX42", L"Simulate", 1), reg::kSuccess);
    EXPECT_TRUE(ReadTlx42SimulateSetting());
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace LX_42
