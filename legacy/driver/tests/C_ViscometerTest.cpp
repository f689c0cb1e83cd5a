// The driver against a scripted instrument behind a simulated serial port, in virtual time.

#include "appcore/instruments/InstrErrorClient.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacy/driver/CommandWait.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyFrame.h"
#include "utilities/ManualClock.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>

namespace LX_41 {
namespace {

using namespace std::chrono_literals;

// Answers each request line with a status reply of the real instrument's layout: ready, at 40.00 °C,
// byte 15 the next acknowledgement scripted for the command's code (0 when none), bytes 16-17 the
// code letters of the last C command. Silent when told so.
class ScriptedPeer : public HVXCMN::IPortSimulatedDevice {
public:
    void cleanUp() override {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
    }
    void write(const std::string& bytes) override {
        std::string replies;
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos;) {
                const std::string line = m_partial.substr(0, end);
                m_partial.erase(0, end + 1);
                m_lines.push_back(line);
                if (!m_silent) {
                    replies += statusFor(line);
                    ++m_replies;
                }
            }
            recipient = m_recipient;
        }
        m_changed.notify_all();
        if (recipient && !replies.empty())
            recipient->write(replies);
    }

    void script(const std::string& code, std::vector<std::uint8_t> acks) {
        std::lock_guard lock(m_mutex);
        m_acks[code].assign(acks.begin(), acks.end());
    }
    void setSilent(bool silent) {
        std::lock_guard lock(m_mutex);
        m_silent = silent;
    }
    std::size_t replies() {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::size_t count(const std::string& line) {
        std::lock_guard lock(m_mutex);
        return std::size_t(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool waitFor(const std::string& line, std::size_t times) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            return std::size_t(std::count(m_lines.begin(), m_lines.end(), line)) >= times;
        });
    }

private:
    std::string statusFor(const std::string& line) {
        const std::string code = line.substr(2, 3);
        std::uint8_t ack = 0;
        if (code[0] == 'C') {
            m_lastCode = code.substr(1);
            auto& acks = m_acks[code];
            if (!acks.empty()) {
                ack = acks.front();
                acks.pop_front();
            }
        }
        std::string data(18, '\0');
        data[4] = 0x0F, data[5] = char(0xA0), data[10] = 0x02, data[15] = char(ack);
        data[16] = m_lastCode[0], data[17] = m_lastCode[1];
        const std::wstring hex = HexEncode(data);
        return "-" + std::string(1, line[1]) + "QST" + std::string(hex.begin(), hex.end()) + "\r";
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial;
    std::vector<std::string> m_lines;
    std::map<std::string, std::deque<std::uint8_t>> m_acks;
    std::string m_lastCode = "ST";
    bool m_silent = false;
    std::size_t m_replies = 0;
};

class RecordingServices : public IViscometerServices {
public:
    void reportError(const ExceptionInfo& info) override {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(info);
        m_changed.notify_all();
    }
    std::wstring userName() override { return L"tester"; }
    bool restoreSettings(const std::wstring&, ViscometerInstrument&) override { return false; }
    void storeSettings(const std::wstring& id, ViscometerInstrument& instrument) override {
        std::lock_guard lock(m_mutex);
        m_stored[id] = instrument.saveTray();
    }
    void notifyMonitors() override {}

    bool waitForReports(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_reports.size() >= count; });
    }
    std::vector<ExceptionInfo> reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::map<std::wstring, std::wstring> stored() {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ExceptionInfo> m_reports;
    std::map<std::wstring, std::wstring> m_stored;
};

class CountingStatusClient : public InstrStatusClient {
public:
    void statusChanged() override {
        std::lock_guard lock(m_mutex);
        ++count;
        m_changed.notify_all();
    }
    bool waitFor(std::size_t statuses) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return count >= int(statuses); });
    }
    std::atomic<int> count{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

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
        ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'3';
        // Firmware 1.01: no energy-saver command joins the requests counted here.
        setup.modelReply = L"3QMTLX41DH01.01SN77";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
        m_driver->AddStatusClient(&m_status);
    }
    void TearDown() override {
        m_driver->RemoveStatusClient(&m_status);
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // Moves virtual time in small steps, each once every reply the peer sent has been processed: a
    // reply on its way through the port takes real time, in which virtual time must stand still.
    void step() {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        // A request on its way to the peer, or the peer's reply on its way back.
        auto inFlight = [&] {
            const std::size_t received = m_peer->lines().size(), answered = m_peer->replies();
            return m_driver->IsAwaitingReply() && received == answered &&
                   m_status.count.load() < int(answered);
        };
        auto requestUnseen = [&] { return m_driver->IsAwaitingReply() && m_peer->lines().size() == m_peer->replies() &&
                                          m_status.count.load() >= int(m_peer->replies()); };
        while ((inFlight() || requestUnseen()) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        ASSERT_TRUE(m_status.waitFor(m_peer->replies()));
        m_clock->advance(5ms);
    }
    void run(std::chrono::milliseconds span) {
        for (auto done = 0ms; done < span; done += 5ms)
            step();
    }
    template <class Future>
    void runUntilReady(Future& future, std::chrono::milliseconds limit) {
        for (auto done = 0ms; done < limit && future.wait_for(0s) != std::future_status::ready; done += 5ms)
            step();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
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

TEST_F(C_ViscometerTest, RefusedCommandsAreRepeatedUpToTwelveSends) {
    struct RefusalCase {
        std::size_t refusals;
        CommandWait::Outcome outcome;
        std::wstring answer;
    };
    const RefusalCase cases[] = {{11, CommandWait::Outcome::answered, L"ST"},
                          {12, CommandWait::Outcome::refused, L""}};
    std::size_t sent = 0;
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
    // Every refusal (byte 15 nonzero) asked for the error to be cleared; none was reported.
    EXPECT_TRUE(m_peer->waitFor("/3CCE", 23));
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(C_ViscometerTest, AnErrorByteBecomesAStoredErrorRecordUnlessAClientTakesIt) {
    TakingErrorClient taker;
    m_driver->AddErrorClient(&taker);
    m_peer->script("CST", {0x49});
    m_driver->SendStartTest(0, false, false);
    ASSERT_TRUE(m_peer->waitFor("/3CST00", 1));
    ASSERT_TRUE(m_peer->waitFor("/3CCE", 1));
    EXPECT_EQ(taker.taken.load(), 0x49);
    m_driver->RemoveErrorClient(&taker);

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

    // The instrument answers again: the link is back.
    m_peer->setSilent(false);
    run(6000ms);
    EXPECT_FALSE(m_driver->IsLinkLost());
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

} // namespace
} // namespace LX_41
