// The driver against a scripted instrument behind a simulated serial port, in virtual time.

#include "appcore/instruments/CommandClient.h"
#include "appcore/instruments/InstrErrorClient.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/CommandWait.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/protocol/LegacyFrame.h"
#include "utilities/ManualClock.h"
#include "utilities/tests/CountingClock.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>

namespace LX_41 {
namespace {

using namespace std::chrono_literals;

using namespace test;

class TakingErrorClient : public InstrErrorClient {
public:
    bool onInstrumentError(std::uint8_t code) override {
        taken = code;
        return true;
    }
    std::atomic<int> taken{0};
};

class C_ViscometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sLX" + std::to_wstring(++port);
        m_driver = C_Viscometer::Create(ScriptedSetup(m_port, m_peer, m_services, m_clock));
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        m_peer->stopReplying();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // Moves virtual time from one event to the next: the simulated ports run on the test's clock, so
    // a request or a reply crossing them holds the time still until it has been processed.
    void run(std::chrono::milliseconds span) { RunVirtualTime(*m_clock, span); }
    template <class Future>
    void runUntilReady(Future& future, std::chrono::milliseconds limit) {
        RunVirtualTime(*m_clock, limit, [&] { return future.wait_for(0s) == std::future_status::ready; });
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedPeer> m_peer = std::make_shared<ScriptedPeer>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    CountingStatusClient m_status;
    std::unique_ptr<C_Viscometer> m_driver;
};

TEST_F(C_ViscometerTest, PollsTheStatusAboutOnceASecondAndFiveTimesInFastMode) {
    run(10000ms);
    ASSERT_TRUE(m_peer->waitFor("/3QST", 9)) << m_peer->lines().size() << " lines";
    const std::size_t slow = m_peer->count("/3QST");
    EXPECT_GE(slow, 9u);
    EXPECT_LE(slow, 11u);
    EXPECT_EQ(m_peer->lines().size(), slow); // nothing else was sent

    m_driver->SetFastPolling(true);
    run(2000ms);
    ASSERT_TRUE(m_peer->waitFor("/3QST", slow + 9));
    EXPECT_LE(m_peer->count("/3QST"), slow + 11);
    EXPECT_EQ(m_driver->GetStatusFlags(), 0x02);
    EXPECT_GE(m_status.count.load(), int(slow));
}

// At rest the communication thread sleeps once a poll: the reply, which comes well before the next
// poll, does not wake it with nothing queued. A queued request still goes out as soon as the reply
// before it is in.
TEST_F(C_ViscometerTest, AnIdleLineWakesTheCommunicationThreadOnceAPoll) {
    const std::wstring port = m_port + L"c";
    const auto counting = std::make_shared<HVXCMN::CountingClock>(m_clock);
    auto peer = std::make_shared<ScriptedPeer>();
    peer->setReplyTime(m_clock, 20ms);
    auto driver = C_Viscometer::Create(ScriptedSetup(port, peer, m_services, counting));
    run(2000ms);
    const int sleeps = counting->sleeps;
    const std::size_t polls = peer->count("/3QST");
    run(10000ms);
    const int polled = int(peer->count("/3QST") - polls);
    EXPECT_GE(polled, 9);
    EXPECT_LE(counting->sleeps - sleeps, polled + 1);

    {
        CommandWait wait(*driver);
        ASSERT_TRUE(driver->SendStartTest(1, true, false, &wait));
        auto outcome = std::async(std::launch::async, [&] { return wait.wait(6000ms); });
        runUntilReady(outcome, 500ms);
        EXPECT_EQ(outcome.get(), CommandWait::Outcome::answered);
    }
    driver.reset();
    peer->stopReplying();
    ORVANTA_CMN::GetPortManager().closePort(port);
}

TEST_F(C_ViscometerTest, RefusedCommandsAreRepeatedUpToTwelveSends) {
    struct RefusalCase {
        std::size_t refusals;
        CommandWait::Outcome outcome;
        std::wstring answer;
    };
    const RefusalCase cases[] = {{11, CommandWait::Outcome::answered, L"ST"},
                          {12, CommandWait::Outcome::refused, L""}};
    std::size_t sent = 0;
    const auto start = m_clock->now();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.refusals);
        m_peer->script("CST", std::vector<std::uint8_t>(c.refusals, kCommandNotTaken));
        CommandWait wait(*m_driver);
        ASSERT_TRUE(m_driver->SendStartTest(1, true, false, &wait));
        auto outcome = std::async(std::launch::async, [&] { return wait.wait(6000ms); });
        ASSERT_TRUE(m_peer->waitFor("/3CST81", sent + 12));
        sent += 12;
        runUntilReady(outcome, 6000ms);
        EXPECT_EQ(outcome.get(), c.outcome);
        EXPECT_EQ(wait.answer(), c.answer);
    }
    // The refusals (byte 15 nonzero) asked for the error to be cleared, once a poll interval at
    // most; none was reported.
    EXPECT_TRUE(m_peer->waitFor("/3CCE", 1));
    EXPECT_LE(m_peer->count("/3CCE"), 1 + std::size_t((m_clock->now() - start) / 995ms));
    EXPECT_TRUE(m_services->reports().empty());
}

// A refusal comes in a reply that the communication thread may be sleeping through to its next poll:
// the refused request goes out again as soon as that reply is in. The instrument answers each line
// 20 ms later from a thread of its own: with the line's own time, eleven refusals and the acceptance
// take about a second, not a poll interval each (eleven seconds, past the command's time-out). The
// answer's time is taken where the driver hands it over, in the instrument's time.
TEST_F(C_ViscometerTest, ARefusedRequestGoesOutAgainAsSoonAsTheRefusalIsIn) {
    // Outlives the driver: a request still queued at a failure is answered during its end.
    struct AnswerTime : CommandClient {
        void onCommandResponse(std::wstring reply) override {
            std::lock_guard lock(mutex);
            answer = std::move(reply);
            at = clock->now();
            answered = true;
        }
        std::mutex mutex;
        HVXCMN::ManualClock* clock = nullptr;
        bool answered = false;
        std::wstring answer;
        HVXCMN::IClock::TimePoint at{};
    };
    static AnswerTime client;
    {
        std::lock_guard lock(client.mutex);
        client.clock = m_clock.get();
        client.answered = false;
        client.answer.clear();
    }
    m_peer->setReplyTime(m_clock, 20ms);
    run(2000ms);
    m_peer->script("CST", std::vector<std::uint8_t>(11, kCommandNotTaken));
    const auto start = m_clock->now();
    ASSERT_TRUE(m_driver->SendStartTest(1, true, false, &client));
    ASSERT_TRUE(RunVirtualTime(*m_clock, 15000ms, [&] {
        std::lock_guard lock(client.mutex);
        return client.answered;
    }));
    std::lock_guard lock(client.mutex);
    EXPECT_EQ(client.answer, L"ST");
    EXPECT_EQ(m_peer->count("/3CST81"), 12u);
    EXPECT_LT(client.at - start, 2000ms) << "refused requests waited for the polls";
}

// An instrument that keeps its error in every reply, also in those to the clear-error requests:
// one request a poll interval, the polls going on between them, and one stored record while the
// error lasts; after a reply without it, the error is a new one.
TEST_F(C_ViscometerTest, AnErrorTheInstrumentKeepsReportingIsClearedOnceAPollAndStoredOnce) {
    m_peer->setReplyTime(m_clock, 20ms); // else a flood of requests would take no time at all
    run(2000ms);
    for (std::size_t spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        const std::size_t clears = m_peer->count("/3CCE"), polls = m_peer->count("/3QST");
        m_peer->setShaper([](const std::string&, std::string& data) { data[kTlx41Status.acknowledgement] = 0x49; });
        run(60000ms);
        const std::size_t cleared = m_peer->count("/3CCE") - clears;
        EXPECT_GE(cleared, 50u);
        EXPECT_LE(cleared, 61u);
        EXPECT_GE(m_peer->count("/3QST") - polls, 50u);
        EXPECT_EQ(m_services->reports().size(), spell);
        m_peer->setShaper({});
        run(3000ms);
    }
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].reason, L"Tube already in use");
}

TEST_F(C_ViscometerTest, AnErrorByteBecomesAStoredErrorRecordUnlessAClientTakesIt) {
    TakingErrorClient taker;
    m_driver->AddErrorClient(&taker);
    {
        // Removed however this part ends: the driver's thread calls it.
        struct Removal {
            C_Viscometer& driver;
            TakingErrorClient& taker;
            ~Removal() { driver.RemoveErrorClient(&taker); }
        } removal{*m_driver, taker};
        m_peer->script("CST", {0x49});
        m_driver->SendStartTest(0, false, false);
        ASSERT_TRUE(m_peer->waitFor("/3CST00", 1));
        ASSERT_TRUE(m_peer->waitFor("/3CCE", 1));
        EXPECT_EQ(taker.taken.load(), 0x49);
    }

    m_peer->script("CST", {0x49});
    m_driver->SendStartTest(0, false, false);
    ASSERT_TRUE(m_services->waitForReports(1));
    m_peer->script("CSW", {0xE3});
    m_driver->SendStartWash(1, true, true);
    ASSERT_TRUE(m_services->waitForReports(2));
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].reason, L"Tube already in use");
    EXPECT_EQ(reports[0].level, 0);
    EXPECT_TRUE(reports[0].archived);
    EXPECT_EQ(reports[0].instrumentType, L"LX41");
    EXPECT_EQ(reports[0].instrument, L"LX41");
    EXPECT_EQ(reports[0].technician, L"tester");
    EXPECT_EQ(reports[0].source, m_driver.get());
    EXPECT_EQ(reports[1].reason, L"RTD is open");
    EXPECT_EQ(reports[1].level, 1);
}

TEST_F(C_ViscometerTest, LossAfterTwentySecondsEndsEveryWaitWithAnError) {
    run(1000ms);
    ASSERT_TRUE(m_peer->waitFor("/3QST", 1));
    m_peer->setSilent(true);
    CommandWait pending(*m_driver);
    m_driver->SendAbort(0, &pending);
    auto outcome = std::async(std::launch::async, [&] { return pending.wait(60000ms); });
    runUntilReady(outcome, 30000ms);
    EXPECT_EQ(outcome.get(), CommandWait::Outcome::linkLost);
    ASSERT_TRUE(m_services->waitForReports(1));
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"Communication loss abort");
    EXPECT_EQ(reports[0].level, 1);
    EXPECT_TRUE(reports[0].archived);
    EXPECT_EQ(m_driver->GetStatusFlags() & 0x02, 0); // no longer ready

    // A wait begun during the outage ends at once; one report per outage.
    CommandWait later(*m_driver);
    EXPECT_EQ(later.wait(6000ms), CommandWait::Outcome::linkLost);
    run(25000ms);
    EXPECT_EQ(m_services->reports().size(), 1u);

    // The instrument answers again: the link is back with the next polls (a reply racing the
    // moment the peer spoke again may be lost, so a few polls are allowed).
    m_peer->setSilent(false);
    EXPECT_TRUE(RunVirtualTime(*m_clock, 20000ms, [&] { return !m_driver->IsLinkLost(); }));
}

TEST_F(C_ViscometerTest, IdentityAndStoredSettings) {
    EXPECT_EQ(m_driver->getDisplayName(), m_port + L" 3h");
    m_driver->setName(L"");
    m_driver->setName(L"Line\tTwo");
    EXPECT_EQ(m_driver->getName(), L"LX41");
    m_driver->setName(L"  Bath A ");
    EXPECT_EQ(m_driver->getName(), L"Bath A");
    EXPECT_FALSE(m_driver->SendSerialNumber(L"AB\r"));
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().firmwareVersion, L"01.01");
        EXPECT_EQ(m_driver->Data().serialNumber, L"SN77");
        EXPECT_EQ(m_driver->Data().dualSolvent, 1);
    }
    EXPECT_FALSE(m_driver->SendEnergySaverCommand(false)); // firmware older than 1.02
    m_driver.reset();
    EXPECT_EQ(m_services->stored().count(L"LX41" + m_port + L":3"), 1u);
    m_driver = C_Viscometer::Create([&] {
        ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'3';
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        setup.simulated = true;
        return setup;
    }());
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().firmwareVersion, L"01.00");
    EXPECT_EQ(m_driver->Data().serialNumber, L"Simulator");
}

// A driver whose Start the test calls itself.
class UnstartedDriver : public C_Viscometer {
public:
    using C_Viscometer::C_Viscometer;
    ~UnstartedDriver() override { StoreAndDisconnect(); }
    void StartNow() { Start(); }
};

// The port calls its watchers on its own thread, with every instrument's replies: a driver becomes
// one only once built whole, at its start, and stops being one before its parts go.
TEST_F(C_ViscometerTest, ADriverWatchesItsPortFromItsStartToItsEnd) {
    const std::wstring port = m_port + L"b";
    auto& ports = ORVANTA_CMN::GetPortManager();
    auto driver = std::make_unique<UnstartedDriver>(
        ScriptedSetup(port, std::make_shared<ScriptedPeer>(), m_services, m_clock));
    EXPECT_EQ(ports.getWatcherCount(port), 0u);
    driver->StartNow();
    EXPECT_EQ(ports.getWatcherCount(port), 1u);
    driver.reset();
    EXPECT_EQ(ports.getWatcherCount(port), 0u);
    ports.closePort(port);
}

} // namespace
} // namespace LX_41
