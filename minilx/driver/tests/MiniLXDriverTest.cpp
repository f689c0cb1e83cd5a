// The MiniLX driver against a scripted instrument behind a simulated serial port, in virtual time.

#include "appcore/instruments/ViscometerInstrument.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/driver/tests/MiniLXTestPeer.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "utilities/ManualClock.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::CountingStatusClient;
using LX_41::test::RecordingServices;
using test::MiniLXPeer;

// A MiniLX of firmware 2.35 at address 1 behind a simulated serial port, the peer as its device.
LX_41::ViscometerSetup PeerSetup(const std::wstring& port, std::shared_ptr<HVXCMN::IPortSimulatedDevice> peer,
                                 std::shared_ptr<RecordingServices> services,
                                 std::shared_ptr<HVXCMN::ManualClock> clock) {
    LX_41::ViscometerSetup setup;
    setup.portName = port;
    setup.address = L'1';
    setup.modelReply = std::wstring(L"1QMTMLX1") + wchar_t(0x01) + wchar_t(0x20) + L"02.35SN42      ";
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    setup.device = std::move(peer);
    setup.services = std::move(services);
    setup.clock = std::move(clock);
    return setup;
}

class MiniLXDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sMLX" + std::to_wstring(++port);
        m_driver = C_Viscometer::Create(PeerSetup(m_port, m_peer, m_services, m_clock));
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        for (const std::string& line : m_peer->lines())
            out.push_back(line.substr(2, 3));
        return out;
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock}; // a request or a reply on its way holds the time still
    std::shared_ptr<MiniLXPeer> m_peer = std::make_shared<MiniLXPeer>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    CountingStatusClient m_status;
    std::unique_ptr<C_Viscometer> m_driver;
};

TEST_F(MiniLXDriverTest, StartsUpWithTheSettingsThenAsksWhatTheInstrumentLearned) {
    ASSERT_TRUE(m_peer->waitForLines(5));
    const auto first = m_peer->lines();
    EXPECT_EQ(first[0], "/1CSO000120");
    EXPECT_EQ(first[1], "/1CTE0009C400020000"); // 25.00 degrees, tolerance 0.02
    // The queries that follow the first status may be under way already.
    const auto sent = codes();
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5),
              (std::vector<std::string>{"CSO", "CTE", "CPR", "CPT", "CPW"}));
    // The first status answer adds the queries of firmware 2.35.
    ASSERT_TRUE(m_peer->waitForLines(8));
    const auto all = codes();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.begin() + 8),
              (std::vector<std::string>{"QLS", "QED", "QPL"}));
    EXPECT_EQ(m_driver->getType(), L"MiniLX");
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().serialNumber, L"SN42");
    EXPECT_EQ(m_driver->Data().traySize, 10); // motorised tray (flag A bit 0)
}

// An instrument found ready, whose answer to the set-point is slow in coming: what it said before the
// set-point took effect is not ready; once the settings are through and a poll answered, it is.
class MiniLXStartUpTest : public MiniLXDriverTest {
protected:
    void SetUp() override {
        m_peer->leaveUnanswered("CTE");
        MiniLXDriverTest::SetUp();
    }
};

TEST_F(MiniLXStartUpTest, AnInstrumentIsNotReadyBeforeTheSettingsOfItsStartAreThrough) {
    // The set-point goes out once the answer to the options is kept as the status, so the status
    // read next is that answer's. (Its notice to status clients may come before the test's client
    // is added: the driver starts talking as it is made.)
    ASSERT_TRUE(m_peer->waitForLines(2));
    EXPECT_FALSE(m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady);
    m_peer->leaveUnanswered("");
    EXPECT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 10s, [&] {
        return (m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0;
    })) << "never ready after the start";
    const auto sent = codes();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "QST"), sent.end()) << "ready before a poll";
}

TEST_F(MiniLXDriverTest, DecodesTheStatusAndClearsARefusal) {
    // The last start-up query goes out once every start-up status was handled.
    ASSERT_TRUE(m_peer->waitForLines(8));
    InstrumentStatus s;
    m_driver->GetStatusSnapshot(s);
    EXPECT_DOUBLE_EQ(s.targetTemperature, 40.0);
    EXPECT_DOUBLE_EQ(s.effluxTime, 46.6);
    EXPECT_EQ(s.bulb, 2);
    EXPECT_EQ(s.tubeState, 40);
    EXPECT_TRUE(s.cupUp);
    EXPECT_EQ(s.motorMode, 2);
    EXPECT_EQ(s.trayPosition, 5);
    EXPECT_EQ(C_Viscometer::GetTubeStatusText(s.tubeState), L"Invalid Status");
    // A refused CPT (129): a clear-error request follows, and nothing is reported.
    m_peer->nextAck = 129;
    m_driver->SendTestParams(false);
    EXPECT_TRUE(LX_41::test::RunVirtualTime(*m_clock, 10s, [&] {
        const auto all = codes();
        return std::find(all.begin(), all.end(), "CCE") != all.end();
    })) << "no clear-error request";
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(MiniLXDriverTest, AnInstrumentErrorIsReportedWithItsText) {
    ASSERT_TRUE(m_peer->waitForLines(5));
    m_peer->nextAck = 0x45;
    m_driver->SendAbort();
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Sample not detected by tube sensors.");
    EXPECT_EQ(m_services->reports()[0].level, 0);
}

// An instrument that keeps an error in every reply for a minute, also in those to the clear-error
// requests, answering 20 ms after each request: one clear-error request a poll interval with the polls
// going on between them, and one stored record while the error lasts; gone for a reply, it is a new one.
TEST(MiniLXLastingErrorTest, AnErrorTheInstrumentKeepsReportingIsClearedOnceAPollAndStoredOnce) {
    // The MiniLX's 27 status bytes as the scripted instrument fills them: target at 4, flags at 15,
    // acknowledgement at 24, code letters at 25.
    constexpr LX_41::StatusLayout kMiniLXStatus{27, 0, {2, 2}, {4, 4}, {10, 10}, 15, 16, 18, 23, 24, 25, 23, 0};
    const auto clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts ports{clock};
    const auto peer = std::make_shared<LX_41::test::ScriptedPeer>(LX_41::test::ScriptedPeer::Layout::Real, kMiniLXStatus);
    const auto services = std::make_shared<RecordingServices>();
    const std::wstring port = L"sMLXLasting";
    peer->setReplyTime(clock, 20ms); // else a flood of requests would take no instrument time at all
    auto driver = C_Viscometer::Create(PeerSetup(port, peer, services, clock));
    LX_41::test::RunVirtualTime(*clock, 2000ms);
    for (std::size_t spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        const std::size_t clears = peer->count("/1CCE"), polls = peer->count("/1QST");
        peer->setShaper([](const std::string&, std::string& data) { data[kMiniLXStatus.acknowledgement] = 0x40; });
        LX_41::test::RunVirtualTime(*clock, 60000ms);
        const std::size_t cleared = peer->count("/1CCE") - clears;
        EXPECT_GE(cleared, 100u);
        EXPECT_LE(cleared, 1 + 60000u / C_Viscometer::kPollInterval);
        EXPECT_GE(peer->count("/1QST") - polls, 100u);
        EXPECT_EQ(services->reports().size(), spell);
        peer->setShaper({});
        LX_41::test::RunVirtualTime(*clock, 3000ms);
    }
    const auto reports = services->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].reason, L"Exceeded maximum bulb 1 fill time");
    driver.reset();
    peer->stopReplying();
    ORVANTA_CMN::GetPortManager().closePort(port);
}

TEST_F(MiniLXDriverTest, ReportsACommunicationLossOnceAfterTwentySecondsOfSilence) {
    // The last start-up query goes out once every start-up status was handled.
    ASSERT_TRUE(m_peer->waitForLines(8));
    m_peer->silent = true;
    m_peer->waitQuiet(); // no earlier reply arrives after the silence has begun
    for (int i = 0; i < 60 && m_services->reports().empty(); ++i)
        m_clock->advance(1s);
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Communication loss abort");
    EXPECT_EQ(m_services->reports()[0].level, 1);
    EXPECT_EQ(m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady, 0);
    m_clock->advance(30s);
    EXPECT_EQ(m_services->reports().size(), 1u);
}

// Only a reply after the time point counts: a silent instrument's last status is no news of it.
TEST_F(MiniLXDriverTest, AnsweredAfterCountsOnlyRepliesAfterTheTimePoint) {
    ASSERT_TRUE(m_peer->waitForLines(8));
    const auto before = m_clock->now();
    const int statuses = m_status.count;
    m_clock->advance(1s); // the next poll
    ASSERT_TRUE(m_status.waitFor(std::size_t(statuses) + 1));
    EXPECT_TRUE(m_driver->AnsweredAfter(before));
    m_peer->silent = true;
    m_peer->waitQuiet(); // no earlier reply arrives after the silence has begun
    const auto silence = m_clock->now();
    for (int i = 0; i < 6; ++i)
        m_clock->advance(1s);
    EXPECT_FALSE(m_driver->AnsweredAfter(silence));
    EXPECT_TRUE(m_driver->AnsweredAfter(before));
}

// The count stored when the program last closed meets the limit as the driver starts: at or past
// it the waste container is asked for at once and the count starts again; below it, or with the
// limit off, the count waits for the next wash.
TEST(MiniLXRunLimitTest, AStoredCountAtTheLimitAsksForTheWasteContainerAtStart) {
    struct StoredCount : RecordingServices {
        bool on = false;
        int count = 0;
        bool restoreSettings(const std::wstring&, ViscometerInstrument& instrument) override {
            auto& driver = dynamic_cast<C_Viscometer&>(instrument);
            std::lock_guard lock(driver.Data());
            driver.Data().runLimitOn = on;
            driver.Data().runLimit = 5;
            driver.Data().runCount = count;
            return true;
        }
    };
    struct Case {
        bool on;
        int count;
        bool asked;
        int countAfter;
    };
    for (const Case& c :
         {Case{true, 5, true, 0}, Case{true, 7, true, 0}, Case{true, 4, false, 4}, Case{false, 9, false, 9}}) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.count);
        auto services = std::make_shared<StoredCount>();
        services->on = c.on;
        services->count = c.count;
        LX_41::ViscometerSetup setup;
        setup.portName = L"sMLXLimit";
        setup.address = L'1';
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = std::make_shared<MiniLXPeer>();
        setup.services = services;
        setup.clock = std::make_shared<HVXCMN::ManualClock>();
        auto driver = C_Viscometer::Create(setup);
        int asked = 0;
        for (const ExceptionInfo& report : services->reports())
            asked += report.reason == LoadMiniLXString(kStrEmptyWaste) && report.level == 0;
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        {
            std::lock_guard lock(driver->Data());
            EXPECT_EQ(driver->Data().runCount, c.countAfter);
        }
        driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(setup.portName);
    }
}

// Stored settings that cannot be read hold the start-up commands back, so that nothing of the
// driver's defaults reaches the instrument, and are not stored over at the end; read later, they go
// out then.
TEST(MiniLXUnreadSettingsTest, TheStartUpCommandsWaitForStoredSettingsThatCouldNotBeRead) {
    struct Unreadable : RecordingServices {
        std::atomic<bool> readable{false};
        bool restoreSettings(const std::wstring&, ViscometerInstrument& instrument) override {
            if (!readable) {
                ExceptionInfo info;
                info.reason = L"Unable to load MiniLXsMLXU:1.";
                throw ArchiveException(info);
            }
            auto& driver = dynamic_cast<C_Viscometer&>(instrument);
            std::lock_guard lock(driver.Data());
            std::lock_guard tubeLock(driver.Data().tube);
            driver.Data().tube.targetTemperature = 40.0;
            return true;
        }
    };
    const std::vector<std::string> startUp{"CSO", "CTE", "CPR", "CPT", "CPW"};
    for (const bool readLater : {false, true}) {
        SCOPED_TRACE(readLater ? "read later" : "never read");
        auto clock = std::make_shared<HVXCMN::ManualClock>();
        LX_41::test::VirtualPorts ports{clock};
        auto peer = std::make_shared<MiniLXPeer>();
        auto services = std::make_shared<Unreadable>();
        const std::wstring port = readLater ? L"sMLXU2" : L"sMLXU1";
        auto driver = C_Viscometer::Create(PeerSetup(port, peer, services, clock));
        const auto sent = [&](const std::string& code) {
            for (const std::string& line : peer->lines())
                if (line.compare(2, 3, code) == 0)
                    return line;
            return std::string();
        };
        LX_41::test::RunVirtualTime(*clock, 2s);
        EXPECT_TRUE(driver->SettingsUnread());
        for (const std::string& code : startUp)
            EXPECT_EQ(sent(code), "") << code;
        EXPECT_EQ(services->reports().size(), 1u);
        if (readLater) {
            services->readable = true;
            EXPECT_TRUE(LX_41::test::RunVirtualTime(*clock, 4 * C_Viscometer::kSettingsRetry,
                                                    [&] { return !sent("CPW").empty(); }));
            for (const std::string& code : startUp)
                EXPECT_NE(sent(code), "") << code;
            EXPECT_EQ(sent("CTE").substr(0, 11), "/1CTE000FA0"); // 40.00 degrees, as stored
        }
        driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(port);
        EXPECT_EQ(services->stored().size(), readLater ? 1u : 0u);
    }
}

TEST_F(MiniLXDriverTest, TemperatureOffsetsAndTrainingByFirmware) {
    EXPECT_EQ(m_driver->TemperatureToOffsetIndex(20.4), 5);
    EXPECT_EQ(m_driver->TemperatureToOffsetIndex(17.0), 2);
    m_driver->SetTemperatureOffset(2, 0.25); // 17 degrees: slot 83
    m_driver->SetTemperatureOffset(5, -0.5); // 20 degrees: slot 0
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(m_driver->Data().offsets[83], 0.25);
        EXPECT_DOUBLE_EQ(m_driver->Data().offsets[0], -0.5);
        m_driver->Data().offsets[ViscometerData::kGlobalOffset] = 0.1;
        m_driver->Data().training[0] = std::uint16_t(10 << 8 | 1);
    }
    EXPECT_DOUBLE_EQ(m_driver->GetTemperatureCorrection(17.0), 0.35);
    // Outside the table (below 15, above 150 degrees): no offset, no out-of-bounds slot.
    for (double t : {-40.0, 10.0, 151.0, 1000.0})
        EXPECT_DOUBLE_EQ(m_driver->GetTemperatureCorrection(t), 0.1) << t;
    EXPECT_TRUE(m_driver->IsSensorLearnedAt(25.0)); // index 10
    EXPECT_FALSE(m_driver->IsSensorAdjustedAt(25.0));
    EXPECT_FALSE(m_driver->IsSensorLearnedAt(26.0));
}

} // namespace
} // namespace MINI_LX
