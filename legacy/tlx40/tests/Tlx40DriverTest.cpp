// The TLX-40 driver against a scripted instrument that sends the TLX-40's 15-byte status, in virtual
// time; and the TLX-40's texts, record form and status layout.

#include "appcore/instruments/Action.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/record/ViscometerData.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/Tlx40Payloads.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "utilities/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace LX_40 {
namespace {

using namespace std::chrono_literals;
using namespace LX_41::test;

TEST(Tlx40TextsTest, ErrorBytesFindTheirTablesOrTheInvalidCodeText) {
    const struct {
        std::uint8_t code;
        std::wstring text;
    } cases[] = {
        {0x00, L""},
        {0xE6, L"The lower 24V supply voltage is too low"},
        {0xE7, L"An invalid error code was received from the instrument (0xe7)."}, // 7 system entries
        {0x85, L"Persistent parameters not retrieved from EEPROM"},
        // The not-taken code beside another byte is reported as an error of its own.
        {0x8A, L"An invalid error code was received from the instrument (0x8a)."},
        {0x4D, L"RTD is shorted"},
        {0x30, L"Temperature exceeded the target plus 4.0°C"},
        {0x31, L"An invalid error code was received from the instrument (0x31)."},
        {0x1F, L"An invalid error code was received from the instrument (0x1f)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(GetErrorText(c.code), c.text);
    }
}

TEST(Tlx40TextsTest, StatusFlagsAndTubeStates) {
    EXPECT_EQ(FormatBitNames(0x00), L"Not Ready\n");
    EXPECT_EQ(FormatBitNames(0x05), L"Local Mode\nSeeking Temperature\n"); // no "Not Ready" beside flags
    EXPECT_EQ(FormatBitNames(0x42), L"Ready\nLocal Params Changed\n");
    EXPECT_EQ(FormatBitNames(0x80), L"");
    EXPECT_EQ(GetTubeStateText(19), L"Manual Abort");
    EXPECT_EQ(GetTubeStateText(20), L"Tray is paused");
    EXPECT_EQ(GetTubeStateText(21), L"Invalid Status");
}

TEST(Tlx40RecordTest, TheTextFormHasNoSchedulesAndTubesWithoutTheSoakUnit) {
    LX_41::ViscometerData data;
    data.SetLayout(LX_41::RecordLayout::tlx40, L"LX40");
    EXPECT_EQ(data.name, L"LX40");
    EXPECT_EQ(data.checkStandardDays, 25);
    EXPECT_EQ(data.checkStandardSamples, 7);
    data.synchronousWashOnly = 1;
    data.lasShuttle = 1;
    data.tubes[1].startDelay = 12;
    const std::wstring text = data.ToText();
    EXPECT_EQ(text.substr(0, text.find(L"\v", text.find(L"\v7\v") + 1) + 1),
              L"LX40\vUnsaved\v2\v13\v6000\v0\v1\v1\v0\v25\v0\v7\v");
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\v'), 14);
    const std::wstring tube = data.tubes[1].ToText();
    EXPECT_EQ(std::count(tube.begin(), tube.end(), L'\t'), 46);
    EXPECT_EQ(tube.substr(tube.size() - 3), L"12\t"); // the start delay ends it

    LX_41::ViscometerData copy;
    copy.SetLayout(LX_41::RecordLayout::tlx40, L"LX40");
    copy.FromText(text, LX_41::ViscometerData::kRestoreAll);
    EXPECT_EQ(copy.synchronousWashOnly, 1);
    EXPECT_EQ(copy.lasShuttle, 1);
    EXPECT_EQ(copy.tubes[1].startDelay, 12);
    EXPECT_EQ(copy.ToText(), text);

    // A tube text of 45 fields keeps the start delay it had.
    std::wstring older = tube.substr(0, tube.size() - 3);
    copy.tubes[1].startDelay = 5;
    copy.tubes[1].FromText(older, LX_41::ViscometerSettings::kRestoreInstrument);
    EXPECT_EQ(copy.tubes[1].startDelay, 5);
}

LX_41::ReplyPacket statusReply(std::size_t bytes) {
    LX_41::ReplyPacket reply;
    reply.items = {L'Q', L'S', L'T'};
    for (std::size_t i = 0; i < bytes; ++i)
        reply.items.push_back(std::uint16_t(i + 1));
    return reply;
}

TEST(Tlx40StatusTest, ARealInstrumentsStatusMustHoldFifteenBytes) {
    EXPECT_FALSE(LX_41::StatusFromReply(statusReply(14), false, kTlx40Status));
    EXPECT_FALSE(LX_41::StatusFromReply(statusReply(16), false, kTlx40Status));
    const auto real = LX_41::StatusFromReply(statusReply(15), false, kTlx40Status);
    ASSERT_TRUE(real);
    EXPECT_EQ((*real)[4], 5);
    EXPECT_EQ((*real)[15], 0); // past the record: counter, sensors and diagnostics read 0
    // The simulated instrument's 16-bit fields come low byte first: temperatures, efflux times and
    // code letters are turned; tube states, flags and acknowledgements are not.
    const auto simulated = LX_41::StatusFromReply(statusReply(15), true, kTlx40Status);
    ASSERT_TRUE(simulated);
    const std::array<std::uint8_t, 15> expected{2, 1, 4, 3, 5, 6, 7, 8, 9, 11, 10, 13, 12, 15, 14};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*simulated)[i], expected[i]) << i;
}

class Tlx40DriverTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void start(bool simulated = false) {
        static int port = 0;
        m_port = L"sLX40d" + std::to_wstring(++port);
        m_peer = std::make_shared<ScriptedPeer>(simulated ? ScriptedPeer::Layout::Simulated : ScriptedPeer::Layout::Real,
                                                kTlx40Status);
        m_peer->setStatusFlags(0x00); // Ready: the bit travels inverted
        LX_41::ViscometerSetup setup = ScriptedSetup(m_port, m_peer, m_services, m_clock);
        setup.modelReply = L"3QMTLX40DH01.00SN40";
        setup.simulated = simulated;
        m_driver = CTlx40Viscometer::Create(setup);
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        if (m_driver)
            m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    void poll() {
        const int seen = m_status.count.load();
        RunVirtualTime(*m_clock, 1000ms, [&] { return m_status.count.load() > seen; });
        ASSERT_GT(m_status.count.load(), seen);
    }
    bool runUntilSent(const std::string& line, std::size_t times = 1, std::chrono::milliseconds span = 60s) {
        return RunVirtualTime(*m_clock, span, [&] { return m_peer->count(line) >= times; });
    }
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& line : m_peer->lines())
            if (line.size() > 2 && line[2] == 'C')
                out.push_back(line);
        return out;
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedPeer> m_peer;
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    CountingStatusClient m_status;
    std::unique_ptr<CTlx40Viscometer> m_driver;
};

TEST_F(Tlx40DriverTest, TheReadyBitIsTurnedBackOnReceipt) {
    start();
    EXPECT_EQ(m_driver->getType(), L"LX40");
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().highTemperature, 1);
        EXPECT_EQ(m_driver->Data().firmwareVersion, L"01.00");
    }
    const struct {
        std::uint8_t sent, held;
        std::wstring text;
    } cases[] = {
        {0x00, 0x02, L"Ready\n"},
        {0x02, 0x00, L"Not Ready\n"},
        {0x05, 0x07, L"Local Mode\nReady\nSeeking Temperature\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.sent));
        m_peer->setStatusFlags(c.sent);
        poll();
        poll(); // the first may have been sent before the change
        EXPECT_EQ(m_driver->GetStatusFlags(), c.held);
        EXPECT_EQ(m_driver->FormatBitNames(m_driver->GetStatusFlags()), c.text);
    }
    EXPECT_EQ(m_driver->GetReportedTargetTemperature(0), 40.0);
    EXPECT_EQ(m_driver->GetReportedTargetTemperature(1), 40.0); // the one bath
    m_driver.reset();
    EXPECT_EQ(m_services->stored().count(L"LX40" + m_port + L":3"), 1u);
}

// The levels page lists what the table holds: the TLX-40 has no energy-saver page to list.
TEST_F(Tlx40DriverTest, TheConfigureSecurityTableHasNoEnergySaver) {
    start();
    const auto entries = m_driver->GetActionSecurities(0)->Entries();
    ASSERT_EQ(entries.size(), 11u);
    for (const LX_41::CActionSecurity& entry : entries)
        EXPECT_NE(entry.name, LX_41::CatalogueName(13));
    EXPECT_EQ(entries[9].name, LX_41::CatalogueName(12)); // the calibration, adjustable
    EXPECT_TRUE(entries[9].adjustable);
    EXPECT_EQ(entries[10].name, LX_41::CatalogueName(14)); // the setup, service only
    EXPECT_EQ(entries[10].level, 100);
    EXPECT_FALSE(entries[10].adjustable);
    EXPECT_EQ(m_driver->GetActionSecurities(1)->Size(), 3u);
}

TEST_F(Tlx40DriverTest, EitherAcknowledgementByteCanRefuseACommand) {
    const struct {
        std::uint8_t second;
        std::size_t reports;
    } cases[] = {{0, 1}, {kCommandNotTaken, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.second));
        m_services = std::make_shared<RecordingServices>();
        start();
        m_peer->script("CAB", {kCommandNotTaken});
        bool refused = false;
        m_peer->setShaper([&, second = c.second](const std::string& code, std::string& data) {
            if (code == "CAB" && !refused) {
                refused = true;
                data[kSecondAcknowledgement] = char(second);
            }
        });
        m_driver->SendAbort(0);
        ASSERT_TRUE(runUntilSent("/3CAB00", 2)); // put back once
        poll();
        const auto reports = m_services->reports();
        ASSERT_EQ(reports.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(reports[0].reason, L"An invalid error code was received from the instrument (0x8a).");
        }
        for (const std::string& line : m_peer->lines())
            EXPECT_NE(line.substr(0, 5), "/3CCE"); // the TLX-40 has no clear-error command
        TearDown();
    }
}

// An instrument that keeps an error in one or both acknowledgement bytes for a minute: each error is
// stored once while it lasts, and again once it has been gone for a reply; no clear-error request.
TEST_F(Tlx40DriverTest, AnErrorTheInstrumentKeepsReportingIsStoredOnceWhileItLasts) {
    const struct {
        std::uint8_t first, second;
        std::vector<std::wstring> reasons;
    } cases[] = {
        {0x45, 0, {L"Exceeded maximum bulb 1 fill time"}},
        {0x45, 0xE2, {L"Exceeded maximum bulb 1 fill time", L"Bath fluid level is too low"}},
        {0, 0x26, {L"Exceeded maximum bulb 2 fill time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.first) * 256 + c.second);
        m_services = std::make_shared<RecordingServices>();
        start();
        m_peer->setReplyTime(m_clock, 20ms);
        RunVirtualTime(*m_clock, 2000ms);
        for (std::size_t spell = 1; spell <= 2; ++spell) {
            SCOPED_TRACE(spell);
            const std::size_t polls = m_peer->count("/3QST");
            m_peer->setShaper([&c](const std::string&, std::string& data) {
                data[kTlx40Status.acknowledgement] = char(c.first);
                data[kSecondAcknowledgement] = char(c.second);
            });
            RunVirtualTime(*m_clock, 60000ms);
            EXPECT_GE(m_peer->count("/3QST") - polls, 50u);
            const auto reports = m_services->reports();
            ASSERT_EQ(reports.size(), spell * c.reasons.size());
            for (std::size_t i = 0; i < c.reasons.size(); ++i)
                EXPECT_EQ(reports[(spell - 1) * c.reasons.size() + i].reason, c.reasons[i]);
            m_peer->setShaper({});
            RunVirtualTime(*m_clock, 3000ms);
        }
        for (const std::string& line : m_peer->lines())
            EXPECT_NE(line.substr(0, 5), "/3CCE");
        m_peer->stopReplying();
        TearDown();
    }
}

TEST_F(Tlx40DriverTest, ParametersChangedAtTheInstrumentAreRestoredOneAcknowledgedCommandAtATime) {
    start();
    // Tube 0's CPT is given up: both bytes say not taken, so no refusal is an error of its own.
    m_peer->script("CPT", std::vector<std::uint8_t>(12, kCommandNotTaken));
    m_peer->setShaper([](const std::string&, std::string& data) {
        data[kSecondAcknowledgement] = data[kTlx40Status.acknowledgement];
    });
    m_peer->setStatusFlags(0x40); // Ready, parameters changed
    ASSERT_TRUE(runUntilSent("/3CPR0000C8690A01900F"));
    const auto sent = m_clock->now();
    ASSERT_TRUE(runUntilSent("/3CPT00787896"));
    EXPECT_GE(m_clock->now() - sent, CTlx40Viscometer::kAcknowledgePause);
    ASSERT_TRUE(runUntilSent("/3CTE0FA043"));
    std::vector<std::string> expected{"/3CPR0000C8690A01900F"};
    expected.insert(expected.end(), 12, "/3CPT00787896");
    for (const char* line : {"/3CPW000F0C090F0C090102051E", "/3CPR0100C8690A01900F", "/3CPT01787896",
                             "/3CPW010F0C090F0C090102051E", "/3CTE0FA043"})
        expected.push_back(line);
    EXPECT_EQ(commands(), expected);
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"Instrument did not recognize Test Parameters Command (CPT).");
    EXPECT_EQ(reports[0].level, 0);
    // Once only while the instrument keeps reporting the change.
    RunVirtualTime(*m_clock, 5s);
    EXPECT_EQ(m_peer->count("/3CTE0FA043"), 1u);
}

TEST_F(Tlx40DriverTest, RestoringSavedSettingsSendsEachCommandAfterTheLastOnesAcknowledgement) {
    start();
    std::unique_ptr<Action> restore(m_driver->createAction(6));
    m_services->chosen = 1; // sample information only: nothing for the instrument
    EXPECT_TRUE(restore->edit());
    EXPECT_TRUE(commands().empty());

    m_services->chosen = 2;
    m_peer->script("CPT", std::vector<std::uint8_t>(12, kCommandNotTaken));
    m_peer->setShaper([](const std::string&, std::string& data) {
        data[kSecondAcknowledgement] = data[kTlx40Status.acknowledgement];
    });
    std::atomic<bool> done{false};
    // The action blocks its caller while the driver's clock runs.
    std::thread caller([&] {
        EXPECT_TRUE(restore->edit());
        done = true;
    });
    // Time stands until the restore has begun: the caller's thread waits on the clock only from then on.
    ASSERT_TRUE(m_peer->waitFor("/3CPR0000C8690A01900F", 1));
    ASSERT_TRUE(runUntilSent("/3CPT00787896"));
    const auto refused = m_clock->now();
    ASSERT_TRUE(runUntilSent("/3CPW000F0C090F0C090102051E"));
    EXPECT_GE(m_clock->now() - refused, CTlx40Viscometer::kAcknowledgePause) << "the wash parameters follow the pause";
    // The caller returns after the last acknowledgement without waiting on the clock: once the span
    // has run, the clock stands and the caller's thread has real time to get there on a busy machine.
    EXPECT_TRUE(RunVirtualTimeUntilShown(*m_clock, 60s, [&] { return done.load(); }));
    caller.join();
    const std::vector<std::string> sent = commands();
    ASSERT_EQ(sent.size(), 18u); // tube 0's CPT given up after twelve sends
    EXPECT_EQ(sent.front(), "/3CPR0000C8690A01900F");
    EXPECT_EQ(sent.back(), "/3CTE0FA043");
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"Instrument did not recognize Test Parameters Command (CPT).");
}

TEST_F(Tlx40DriverTest, AnAcknowledgementWithOtherLettersRunsIntoTheTimeOut) {
    start();
    m_peer->setShaper([](const std::string& code, std::string& data) {
        if (code == "CPR")
            data[kTlx40Status.codeLetters] = 'X', data[kTlx40Status.codeLetters + 1] = 'X';
    });
    m_peer->setStatusFlags(0x40);
    ASSERT_TRUE(runUntilSent("/3CPR0000C8690A01900F"));
    const auto sent = m_clock->now();
    ASSERT_TRUE(runUntilSent("/3CPT00787896"));
    EXPECT_GE(m_clock->now() - sent, 6000ms + CTlx40Viscometer::kAcknowledgePause);
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"Command Response Timeout : \"CPR\".");
}

TEST_F(Tlx40DriverTest, TheSimulatedInstrumentGetsTheTubeWithBitSevenAndLowBytesFirst) {
    start(true);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[1].fastRun = 1;
    }
    m_driver->SendAdvancedParams(1);
    m_driver->SendTestParams(1);
    EXPECT_TRUE(runUntilSent("/3CPR81C800690A90010F"));
    EXPECT_TRUE(runUntilSent("/3CPT81787800")); // no bulb 3 soak on a fast-run tube
}

} // namespace
} // namespace LX_40
