// The legacy driver built with the TLX-42 profile, against a scripted instrument that sends the
// TLX-42's 22-byte status, in virtual time; and the TLX-42's texts, record form and warm-up lead.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacy/tlx42/Tlx42Texts.h"
#include "utilities/ManualClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

namespace LX_42 {
namespace {

using namespace std::chrono_literals;
using namespace LX_41::test;

// The rows sit at the edges of the tables. The low hex digit matches the index: 0xE7 is the last
// system entry with a text and 0xE8 the first without, while 0x4D would be index 13 of a tube
// table that ends at 12.
TEST(Tlx42TextsTest, ErrorBytesFindTheirTablesOrTheInvalidCodeText) {
    const struct {
        std::uint8_t code;
        std::wstring text;
    } cases[] = {
        {0x00, L""},
        {0xE5, L"The upper 24V supply voltage is too low"},
        {0xE7, L"Supply voltage error."},
        // System entries 8 to 11 have no text: the byte is still shown.
        {0xE8, L"An invalid error code was received from the instrument (0xe8)."},
        {0xEC, L"An invalid error code was received from the instrument (0xec)."},
        {0x4A, L"Exceeded maximum bulb empty time"},
        {0x2B, L"Tube sensors not trained at this temperature"},
        {0x4D, L"An invalid error code was received from the instrument (0x4d)."},
        {0x85, L"Persistent parameters not retrieved from EEPROM"},
        {0x1F, L"An invalid error code was received from the instrument (0x1f)."},
    };
    for (const auto& c : cases) {
        // Traced as an int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(GetErrorText(c.code), c.text);
    }
}

// 0x05 has bits 0 and 2 set and bit 1 clear, so "Not Ready" comes before the two flag texts. With
// sleeping true, the set bits 1 and 6 of 0x42 add nothing. States 22, 23 and 24 cover the end of
// the regular run, the separate delayed text and the first invalid code.
TEST(Tlx42TextsTest, StatusFlagsAndTubeStates) {
    EXPECT_EQ(FormatBitNames(0x05, false), L"Not Ready\nLocal Mode\nSeeking Temperature\n");
    EXPECT_EQ(FormatBitNames(0x82, false), L"Ready\n"); // bit 7 has no text
    EXPECT_EQ(FormatBitNames(0x42, true), L"Sleeping\n");
    EXPECT_EQ(GetTubeStateText(22), L"Tray is paused");
    EXPECT_EQ(GetTubeStateText(23), L"Tray is delayed");
    EXPECT_EQ(GetTubeStateText(24), L"Invalid Status");
}

// Writes a record to text, compares its header literally, and reads it back into a second record.
// The literal string fixes field order and separators, which a round trip alone would not catch.
TEST(Tlx42RecordTest, TheTextFormCarriesTheTlx42HeaderFields) {
    LX_41::ViscometerData data;
    data.SetLayout(LX_41::RecordLayout::tlx42, L"LX42");
    EXPECT_EQ(data.name, L"LX42");
    EXPECT_EQ(data.checkStandardDays, 25);
    EXPECT_EQ(data.checkStandardSamples, 7);
    data.dualSolvent = 1;
    data.simulateHardware = 1;
    data.promptByDays = 1;
    // Differs from the layout's default of 25, so the 30 found in the copy can only have come from
    // the text.
    data.checkStandardDays = 30;
    const std::wstring text = data.ToText();
    // Cuts the text just after the separator that closes the field holding 7. The inner find
    // locates that field, and the outer one, begun one character later, finds its closing
    // separator; the rest of the record is covered by the round trip.
    EXPECT_EQ(text.substr(0, text.find(L"\v", text.find(L"\v7\v") + 1) + 1),
              L"LX42\vUnsaved\v2\v13\v6000\v1\v0\v1\v1\v30\v0\v7\v");

    LX_41::ViscometerData copy;
    // The copy gets the same layout before it reads the text, since the record form depends on the
    // layout.
    copy.SetLayout(LX_41::RecordLayout::tlx42, L"LX42");
    copy.FromText(text, LX_41::ViscometerData::kRestoreAll);
    EXPECT_EQ(copy.dualSolvent, 1);
    EXPECT_EQ(copy.simulateHardware, 1);
    EXPECT_EQ(copy.promptByDays, 1);
    EXPECT_EQ(copy.checkStandardDays, 30);
    EXPECT_EQ(copy.checkStandardSamples, 7);
    EXPECT_EQ(copy.ToText(), text);
}

// Computes the delays twice, with the TLX-42's curve and with an all-zero one, so that the
// difference in wake delay is the lead due to the curve alone.
TEST(Tlx42EnergySaverTest, TheWarmUpLeadFollowsTheTlx42Curve) {
    std::array<LX_41::EnergySaverSchedule, 7> week;
    for (auto& day : week)
        day.disabled = 1;
    // Monday 18:00 to Tuesday 06:00, asked on Monday at noon.
    const auto now = boost::posix_time::time_from_string("2024-01-01 12:00:00");
    // 2024-01-01 is a Monday, and its schedule is entry 1. The other days stay disabled, so they
    // cannot supply an earlier sleep or wake time.
    week[1].disabled = 0;
    week[1].shutdownTime = OleDateTime::fromPtime(boost::posix_time::time_from_string("2024-01-01 18:00:00"));
    week[1].readyTime = OleDateTime::fromPtime(boost::posix_time::time_from_string("2024-01-02 06:00:00"));
    const LX_41::WarmUpCurve none{0, 0, 0};
    const struct {
        double target;
        std::int64_t leadTicks;
    } cases[] = {{60.0, 15 * 480}, {0.0, -3 * 480}};
    // Delays count eighths of a second, so 480 ticks are one minute. At 60 degrees the wake-up
    // comes 15 minutes, or 7200 ticks, earlier; at 0 degrees the negative lead puts it 3 minutes
    // later.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each call gets its own variable, so the first computation cannot influence the second.
        std::int64_t last = 0, lastWithout = 0;
        const auto with = LX_41::ComputeEnergySaverDelays(week, now, 1, c.target, last, kTlx42WarmUp);
        const auto without = LX_41::ComputeEnergySaverDelays(week, now, 1, c.target, lastWithout, none);
        // From noon to 18:00 is 6 hours, or 172800 ticks; the warm-up curve must not move the
        // sleep time.
        EXPECT_EQ(with.sleepDelay, 6 * 3600 * 8);
        EXPECT_EQ(without.wakeDelay - with.wakeDelay, c.leadTicks);
    }
}

// Here the instrument is a scripted peer at address 3, whose received lines the tests can read. A
// counting status client tells when a status has been delivered.
class Tlx42DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sLX42d" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup = ScriptedSetup(m_port, m_peer, m_services, m_clock);
        // The identity test reads the version 02.04 and the serial number SN42 back out of this
        // reply.
        setup.modelReply = L"3QMTLX42DH02.04SN42";
        setup.profile = &Tlx42Profile();
        m_driver = LX_41::C_Viscometer::Create(setup);
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        // A test may already have destroyed the driver to look at what it stored, so the pointer
        // can be null here. The client is removed while the driver still exists.
        if (m_driver)
            m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // One status poll and its reply.
    void poll() {
        // The count is read before time moves, so only a status delivered during this call ends
        // the wait. The limit is one virtual second.
        const int seen = m_status.count.load();
        LX_41::test::RunVirtualTime(*m_clock, 1000ms, [&] { return m_status.count.load() > seen; });
        ASSERT_GT(m_status.count.load(), seen);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    // The peer builds its status from the same layout constant that the profile hands to the
    // driver.
    std::shared_ptr<ScriptedPeer> m_peer = std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Real, kTlx42Status);
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    CountingStatusClient m_status;
    std::unique_ptr<LX_41::C_Viscometer> m_driver;
};

// Checks the identity taken from the model reply, then the values from one polled status, and at
// last the stored entry.
TEST_F(Tlx42DriverTest, ReadsTheTwentyTwoByteStatusAndItsIdentity) {
    EXPECT_EQ(m_driver->getType(), L"LX42");
    EXPECT_EQ(m_driver->getName(), L"LX42");
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().firmwareVersion, L"02.04");
        EXPECT_EQ(m_driver->Data().serialNumber, L"SN42");
        EXPECT_EQ(m_driver->Data().dualSolvent, 1);
        EXPECT_EQ(m_driver->Data().highTemperature, 0); // the TLX-42 has no such option
    }
    poll();
    EXPECT_EQ(m_driver->GetStatusFlags(), 0x02);
    EXPECT_EQ(m_driver->GetReportedTargetTemperature(0), 40.0);
    EXPECT_EQ(m_driver->GetReportedTargetTemperature(1), 40.0);
    EXPECT_EQ(m_driver->GetRawTargetTemperature(1), 4000);
    LX_41::InstrumentStatus status;
    m_driver->GetStatusSnapshot(status);
    EXPECT_EQ(status.bathTarget[1], 40.0);
    EXPECT_EQ(m_driver->FormatBitNames(status.statusFlags), L"Ready\n");
    // The entry is looked up once the driver is gone. Its key joins type, port and address: for
    // port sLX42d1 it is "LX42sLX42d1:3".
    m_driver.reset();
    EXPECT_EQ(m_services->stored().count(L"LX42" + m_port + L":3"), 1u);
}

// The two tubes differ slightly in target and also in unit, so each command can belong to one tube
// only.
TEST_F(Tlx42DriverTest, EachBathGetsItsOwnTargetTemperatureCommand) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].targetTemperature = 40.0;
        // Hundredths are rounded, not cut off: 40.005 goes out as 0FA1, which is 4001, while 40.0
        // is 0FA0, or 4000.
        m_driver->Data().tubes[1].targetTemperature = 40.005;
        m_driver->Data().tubes[1].celsius = 0;
    }
    m_driver->SendTargetTemperatures();
    // Byte 0: 0x40 with the tube, or 0x80 for the last of the batch; then hundredths and the unit.
    EXPECT_TRUE(m_peer->waitFor("/3CTE400FA043", 1));
    // 81 is 0x80 for the last command plus tube 1. The closing 46 is the letter F, because celsius
    // is 0 for this tube, where the left one sends 43, the letter C.
    EXPECT_TRUE(m_peer->waitFor("/3CTE810FA146", 1));
}

// The peer goes on reporting 40.00 for both baths, so the test steers the condition through the
// right tube's configured target alone.
TEST_F(Tlx42DriverTest, TheEnergySaverIsSentOnceBothBathsReportTheirTargets) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[1].targetTemperature = 60.0;
    }
    m_driver->RequestEnergySaverUpdate();
    // Two full polls give the driver two chances to send too early; no line received so far may
    // then begin with /3CES.
    poll();
    poll();
    for (const std::string& line : m_peer->lines())
        EXPECT_NE(line.substr(0, 5), "/3CES") << "right bath not at its target yet";
    {
        std::lock_guard lock(m_driver->Data());
        // Now the configured target equals the reported one. The update is not requested again, so
        // the first request must have stayed pending.
        m_driver->Data().tubes[1].targetTemperature = 40.0;
    }
    poll();
    // The result of this wait is not used; the lines are searched again below, and that search
    // decides the test.
    RunVirtualTime(*m_clock, 500ms, [&] {
        for (const std::string& line : m_peer->lines())
            if (line.substr(0, 5) == "/3CES")
                return true;
        return false;
    });
    bool sent = false;
    for (const std::string& line : m_peer->lines())
        sent = sent || line.substr(0, 5) == "/3CES";
    EXPECT_TRUE(sent);
}

// A real instrument's reply must have exactly the layout's length: one byte less or more gives no
// status at all.
TEST(Tlx42StatusTest, ARealInstrumentsStatusMustHoldTwentyTwoBytes) {
    // 44 hex digits for 22 bytes, in layout order: counter, actual temperatures, targets, efflux
    // times, flags, two tube states, sensors, diagnostics, acknowledgement and code letters. Left
    // and right values differ where the checks need to tell the sides apart.
    const std::wstring data22 = L"0001" L"0FA0" L"1004" L"0FA0" L"1770" L"0000" L"04B0" L"82" L"00" L"0A" L"00"
                                L"20" L"00" L"5354";
    const auto packet = [](const std::wstring& data) { return LX_41::ParseReplyFrame(L"-3QST" + data + L"\r", L'3'); };
    const auto status = LX_41::StatusFromReply(packet(data22), false, kTlx42Status);
    ASSERT_TRUE(status);
    EXPECT_EQ(LX_41::StatusWord(*status, kTlx42Status.actualTemperature[1]), 0x1004);
    // 0x1770 is 6000, or 60.00 degrees, read high byte first.
    EXPECT_EQ(LX_41::StatusWord(*status, kTlx42Status.targetTemperature[1]), 6000);
    EXPECT_EQ((*status)[kTlx42Status.tubeStates + 1], 0x0A);
    EXPECT_EQ((*status)[kTlx42Status.codeLetters], 'S');
    EXPECT_FALSE(LX_41::StatusFromReply(packet(data22.substr(0, 42)), false, kTlx42Status)); // 21 bytes
    EXPECT_FALSE(LX_41::StatusFromReply(packet(data22 + L"00"), false, kTlx42Status));       // 23 bytes
    // The simulated instrument's is taken as far as it goes, its words low byte first.
    const auto simulated = LX_41::StatusFromReply(packet(data22), true, kTlx42Status);
    ASSERT_TRUE(simulated);
    // The bytes 17 70 now give 0x7017, because the low byte is taken to come first.
    EXPECT_EQ(LX_41::StatusWord(*simulated, kTlx42Status.targetTemperature[1]), 0x7017);
    // The two code letters are swapped like a word, so 53 54 puts T in front where the real reply
    // has S.
    EXPECT_EQ((*simulated)[kTlx42Status.codeLetters], 'T');
}

} // namespace
} // namespace LX_42
