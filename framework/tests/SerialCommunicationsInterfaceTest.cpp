/*
 * Runs serial links against simulated instruments on named simulated ports and checks what is
 * sent, what the client gets back and when the port closes. A command goes from the link through
 * the port to the device's write(); the device's own thread hands the answer to its recipient, and
 * the link passes an accepted reply on to the client. ScriptedDevice answers in real time, well or
 * badly as its mode says, while ClockedEcho answers in virtual time, so that exact moments and
 * sleeps can be checked. The tests set the status query before they call allowCommunications().
 */
#include "framework/SerialCommunicationsInterface.h"

#include "LinkTestSupport.h"
#include "framework/DefaultStatusQuery.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "utilities/IClockSleeper.h"
#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"
#include "utilities/tests/CountingClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <thread>

using namespace ORVANTA_CMN;
using linktest::RecordingResponseClient;
using linktest::TagClient;
using linktest::TestCommand;

namespace {

// A small instrument behind the simulated serial port. On its own thread it takes each command line
// ("/<address><code>...\r") and answers as its mode says.
class ScriptedDevice : public HVXCMN::IPortSimulatedDevice {
public:
    // Silent sends nothing, while WrongAddress, BadHex and OverLong each send a reply that the
    // link has to reject for a different reason.
    enum class Mode { Answer, Silent, WrongAddress, BadHex, OverLong };

    ScriptedDevice() : m_thread([this] { run(); }) {}
    ~ScriptedDevice() override { cleanUp(); }

    // Can be called again, as the destructor does, since a joined thread is no longer joinable. It
    // must not run on the device's own thread, which cannot join itself.
    void cleanUp() override {
        {
            // The flag is set under the mutex, or run() could find it false, miss the notification
            // and then sleep on.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Once it returns, the old recipient is not called again: a closing port is freed right after.
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::unique_lock lock(m_mutex);
        m_recipient = recipient;
        // run() copies the recipient under the mutex but calls it without, so a delivery to the
        // old one may still be under way. The wait releases the mutex, which run() needs to clear
        // m_delivering. Called from inside a delivery, this would wait for itself.
        m_changed.wait(lock, [&] { return !m_delivering; });
    }

    void write(const std::string& bytes) override {
        {
            std::lock_guard lock(m_mutex);
            // Bytes may come in pieces; run() takes nothing out until a '\r' has arrived.
            m_input += bytes;
        }
        m_changed.notify_all();
    }

    void setMode(Mode mode) {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
    }

    // Waits until that many lines have come in; true when they did.
    bool waitForLines(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // m_lines only grows, so lines that came in before this call count too.
        return m_changed.wait_for(lock, linktest::kEventDeadline, [&] { return m_lines.size() >= count; });
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // "/0CAA\r" splits into the address "0" and the code "CAA", and Answer makes "-0CAA0A1F\r" of
    // them. The line needs at least three characters, which run() checks. An empty result means
    // that nothing is sent.
    static std::string reply(Mode mode, const std::string& line) {
        const std::string address = line.substr(1, 1);
        const std::string code = line.substr(2, line.size() - 3);
        switch (mode) {
        case Mode::Answer:
            return "-" + address + code + "0A1F\r";
        case Mode::WrongAddress:
            // The address differs from the one asked whatever that was: 1 is answered as 2,
            // anything else as 1.
            return "-" + std::string(address == "1" ? "2" : "1") + code + "0A1F\r";
        case Mode::BadHex:
            // Differs from a good reply only in the case of the hexadecimal letters.
            return "-" + address + code + "0a1f\r";
        case Mode::OverLong:
            return "-" + address + code + std::string(200, 'F') + "\r";
        case Mode::Silent:
            break;
        }
        return {};
    }

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || m_input.find('\r') != std::string::npos; });
            if (m_stop)
                return;
            const std::size_t end = m_input.find('\r');
            const std::string line = m_input.substr(0, end + 1);
            // Further lines stay in the buffer. The wait condition then holds at once, so lines
            // that came together are handled one after another without a new notification.
            m_input.erase(0, end + 1);
            m_lines.push_back(line);
            // A bare "\r" has size 1, and cutting a code out of it would throw. The mode counts as
            // it is now, when the line is handled, not as it was when the line was written.
            const std::string answer = line.size() >= 3 ? reply(m_mode, line) : std::string();
            HVXCMN::ISimulatorDataRecipient* const recipient = m_recipient;
            // Wakes waitForLines() before the reply goes out, so a test that has seen the line
            // must still wait for the response.
            m_changed.notify_all();
            if (!answer.empty() && recipient) {
                // Set before the mutex is released, so that setRecipient() cannot slip in between
                // and overlook this delivery.
                m_delivering = true;
                lock.unlock();
                // Called without the mutex, so that write() and the other methods can run on other
                // threads meanwhile.
                recipient->write(answer);
                lock.lock();
                m_delivering = false;
                m_changed.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_input;
    std::vector<std::string> m_lines;
    Mode m_mode = Mode::Answer;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    bool m_stop = false;
    bool m_delivering = false;
    // Declared last, so that everything run() uses is constructed before the thread starts.
    std::thread m_thread;
};

// An instrument that answers every line with its code and "0A1F", a fixed time after it came, on a
// thread that sleeps on the test's clock: the reply is part of virtual time.
class ClockedEcho : public HVXCMN::IPortSimulatedDevice {
public:
    using Line = std::pair<HVXCMN::IClock::TimePoint, std::string>;

    ClockedEcho(std::shared_ptr<HVXCMN::IClock> clock, std::chrono::milliseconds delay)
        : m_clock(std::move(clock)), m_delay(delay), m_sleeper(m_clock->makeSleeper()),
          m_thread([this] { run(); }) {}
    ~ClockedEcho() override { cleanUp(); }

    void cleanUp() override {
        // run() leaves its loop only when sleepUntil() returns false, so the sleeper is stopped
        // before the join.
        m_sleeper->stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
    }
    void write(const std::string& bytes) override {
        {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(m_clock->now(), bytes);
            // "/0CAA\r" is answered with "-0CAA0A1F\r". Each call must bring one whole line, since
            // pieces would each get an answer. The delay is fixed, so the queue is in the order of
            // due times and run() need only look at its front.
            m_replies.emplace_back(m_clock->now() + m_delay, "-" + bytes.substr(1, bytes.size() - 2) + "0A1F\r");
        }
        // With no reply queued, run() sleeps until kNever; it has to wake to work out the new due
        // time.
        m_sleeper->wake();
    }
    std::vector<Line> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void run() {
        HVXCMN::IClock::TimePoint next = HVXCMN::IClock::kNever;
        while (m_sleeper->sleepUntil(next)) {
            std::vector<std::string> due;
            HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
            {
                std::lock_guard lock(m_mutex);
                while (!m_replies.empty() && m_replies.front().first <= m_clock->now()) {
                    due.push_back(m_replies.front().second);
                    m_replies.pop_front();
                }
                next = m_replies.empty() ? HVXCMN::IClock::kNever : m_replies.front().first;
                recipient = m_recipient;
            }
            // Delivered after the lock is released, so that write() can queue the next line
            // meanwhile.
            for (const std::string& reply : due)
                if (recipient)
                    recipient->write(reply);
        }
    }

    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const std::chrono::milliseconds m_delay;
    const std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
    std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::deque<Line> m_replies;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::thread m_thread;
};

// Shortens the communication-loss interval so that silence is noticed within the test.
class QuickLossSerialLink : public SerialCommunicationsInterface {
public:
    QuickLossSerialLink(std::shared_ptr<ICommandResponseClient> client, const InstrumentSignature& signature,
                        std::shared_ptr<HVXCMN::IPortSimulatedDevice> device)
        : SerialCommunicationsInterface(std::move(client), signature, 170, std::move(device)) {
        // Set before connecting, so that the short interval is in place when the port opens.
        setCommunicationsLossInterval(std::chrono::milliseconds(30));
        ConnectToPort();
    }
    // The link's thread ends before this class's part goes: it calls the link's virtual functions.
    ~QuickLossSerialLink() override { disconnect(); }
};

InstrumentSignature signatureOn(const std::wstring& portName, InstrumentAddress address) {
    InstrumentSignature signature;
    signature.address = address;
    // The address value is used as a character code, so its text is that single character.
    signature.addressText = std::wstring(1, wchar_t(address));
    signature.portName = portName;
    return signature;
}

// Time-outs of these commands at 9600 baud: a few ms on top of the response time-out.
std::shared_ptr<TestCommand> command(wchar_t address, const std::wstring& code, unsigned responseTimeout) {
    // For the address 0 and the code CAA this sends "/0CAA\r". The code is also the client's tag,
    // by which a test tells whose response it sees.
    return std::make_shared<TestCommand>(std::wstring(L"/") + address + code + L"\r", 10, responseTimeout,
                                         std::make_shared<TagClient>(code));
}

bool portExists(const std::wstring& name) {
    const auto names = HVXCMN::GetPortManager().portNames(HVXCMN::HVXPortSimulatedSerial);
    return std::find(names.begin(), names.end(), name) != names.end();
}

class SerialLinkTest : public ::testing::Test {
protected:
    // Fixture members outlive the links, which are locals of the test bodies.
    std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
    std::shared_ptr<RecordingResponseClient> m_client = std::make_shared<RecordingResponseClient>();
};

} // namespace

TEST_F(SerialLinkTest, ExchangesCommandsAndPollsStatusWhileIdle) {
    const auto link = SerialCommunicationsInterface::create(
        m_client, signatureOn(L"SIM-POLL", InstrumentAddress0), 170, m_device);
    link->setStatusQuery(DefaultStatusQuery::create(L"0", 170), 5);
    // Queued before sending starts, the command goes first; the polls follow while the link is idle.
    link->sendCommand(command(L'0', L"CAA", 60000));
    link->allowCommunications();

    ASSERT_TRUE(m_device->waitForLines(4));
    const auto lines = m_device->lines();
    EXPECT_EQ(lines[0], "/0CAA\r");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "/0QST\r");
    ASSERT_TRUE(m_client->waitForResponses(3));
    const auto responses = m_client->responses();
    EXPECT_EQ(responses[0].tag, L"CAA");
    EXPECT_EQ(responses[0].text, L"CAA0A1F");
    // The status query has no tag client, hence the empty tag.
    EXPECT_EQ(responses[1].tag, L"");
    EXPECT_EQ(responses[1].text, L"QST0A1F");
}

// At rest the link's thread sleeps once a poll: it sleeps through the reply to the next poll, whose
// timer still runs from the reply's end. A command queued meanwhile goes out at once.
TEST_F(SerialLinkTest, AnIdleLinkWakesItsThreadOnceAPoll) {
    const auto clock = std::make_shared<HVXCMN::CountingClock>();
    HVXCMN::setProcessClock(clock); // the link and its port, made now, run on it
    // Puts the process clock back even when an ASSERT leaves the test early. Declared before the
    // device and the link, it is destroyed after them.
    struct Restore {
        ~Restore() { HVXCMN::setProcessClock(nullptr); }
    } restore;
    HVXCMN::ManualClock& manual = *clock->manual;
    // Runs on the inner manual clock, so that the device's own sleeps are not counted with those
    // of the link.
    const auto device = std::make_shared<ClockedEcho>(clock->manual, std::chrono::milliseconds(20));
    const auto link = SerialCommunicationsInterface::create(
        m_client, signatureOn(L"SIM-REST", InstrumentAddress0), 170, device);
    link->setStatusQuery(DefaultStatusQuery::create(L"0", 170), 500);
    link->allowCommunications();
    manual.advance(std::chrono::milliseconds(1100));
    ASSERT_EQ(device->lines().size(), 2u);
    const int sleeps = clock->sleeps;
    // Polls are 500 + 20 = 520 ms apart, the interval plus the reply's delay, so 5200 ms hold ten
    // more and bring the lines to 12. One sleep for each poll and one to spare give the limit of
    // 11.
    manual.advance(std::chrono::milliseconds(5200));
    const auto lines = device->lines();
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].first - lines[i - 1].first, std::chrono::milliseconds(520)) << i;
    EXPECT_LE(clock->sleeps - sleeps, 11);

    manual.advance(std::chrono::milliseconds(100)); // no reply is under way now
    const auto queued = manual.now();
    link->sendCommand(command(L'0', L"CAA", 60000));
    manual.settle();
    ASSERT_EQ(device->lines().size(), 13u);
    // The clock was not advanced after the command was queued, so the equal time shows that it did
    // not wait for the poll timer.
    EXPECT_EQ(device->lines().back(), std::make_pair(queued, std::string("/0CAA\r")));
    // This device's setRecipient() does not wait for a delivery under way, so its thread is ended
    // before the link lets go of the port.
    device->cleanUp();
    link->disconnect();
}

TEST_F(SerialLinkTest, RejectsMalformedRepliesAndTimesOutEmpty) {
    const auto link = SerialCommunicationsInterface::create(
        m_client, signatureOn(L"SIM-BAD", InstrumentAddress0), 170, m_device);
    // Without polls, each response counted below belongs to a command.
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    const ScriptedDevice::Mode modes[] = {ScriptedDevice::Mode::Silent, ScriptedDevice::Mode::WrongAddress,
                                          ScriptedDevice::Mode::BadHex, ScriptedDevice::Mode::OverLong};
    std::size_t count = 0;
    for (const ScriptedDevice::Mode mode : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        m_device->setMode(mode);
        link->sendCommand(command(L'0', L"CAA", 20));
        // Each command gets one response even when its reply is rejected: the text is empty, and
        // the tag still names the command.
        ASSERT_TRUE(m_client->waitForResponses(++count));
        EXPECT_EQ(m_client->responses().back().text, L"");
        EXPECT_EQ(m_client->responses().back().tag, L"CAA");
    }
    // A good reply still gets through afterwards.
    m_device->setMode(ScriptedDevice::Mode::Answer);
    // The long time-out keeps a slow machine from turning a good reply into a lost one. The bad
    // rounds have to run out, so they get only 20 ms.
    link->sendCommand(command(L'0', L"CBB", 60000));
    ASSERT_TRUE(m_client->waitForResponses(++count));
    EXPECT_EQ(m_client->responses().back().text, L"CBB0A1F");
}

TEST_F(SerialLinkTest, SignalsCommunicationLossAfterSilence) {
    m_device->setMode(ScriptedDevice::Mode::Silent);
    const auto link = std::make_shared<QuickLossSerialLink>(
        m_client, signatureOn(L"SIM-LOSS", InstrumentAddress0), m_device);
    // The short interval and time-out let polls fail in quick succession until the 30 ms of
    // silence have gathered.
    link->setStatusQuery(std::make_shared<TestCommand>(L"/0QST\r", 10, 1), 1);
    link->allowCommunications();
    ASSERT_TRUE(m_client->waitForLosses(1));
    EXPECT_TRUE(m_client->responses().back().text.empty());
}

TEST_F(SerialLinkTest, LinksShareAPortAndTheLastOneClosesIt) {
    const std::wstring port = L"SIM-SHARED";
    auto second = std::make_shared<RecordingResponseClient>();
    auto first =
        SerialCommunicationsInterface::create(m_client, signatureOn(port, InstrumentAddress0), 170, m_device);
    auto other =
        SerialCommunicationsInterface::create(second, signatureOn(port, InstrumentAddressB), 170, m_device);
    ASSERT_TRUE(portExists(port));
    EXPECT_EQ(HVXCMN::GetPortManager().getWatcherCount(port), 2u);
    // The braces hold copies of both pointers, but only until the loop ends. A copy that lived on
    // would keep its link alive, and the resets below would not close the port.
    for (const auto& link : {first, other}) {
        link->setStatusQuery(nullptr, 500);
        link->allowCommunications();
    }

    // Both see every reply on the port; each takes only its own address.
    first->sendCommand(command(L'0', L"CAA", 60000));
    other->sendCommand(command(L'B', L"CBB", 60000));
    ASSERT_TRUE(m_client->waitForResponses(1));
    ASSERT_TRUE(second->waitForResponses(1));
    EXPECT_EQ(m_client->responses()[0].text, L"CAA0A1F");
    EXPECT_EQ(second->responses()[0].text, L"CBB0A1F");

    first.reset();
    EXPECT_TRUE(portExists(port));
    other.reset();
    EXPECT_FALSE(portExists(port));
}

TEST_F(SerialLinkTest, RefusedLinkStaysSilentAndLeavesThePortAlone) {
    const std::wstring port = L"SIM-FULL";
    const auto owner =
        SerialCommunicationsInterface::create(m_client, signatureOn(port, InstrumentAddress0), 170, m_device);
    // The owner already takes the only place, so the next link is refused.
    ASSERT_TRUE(HVXCMN::GetPortManager().setMaxWatchers(port, 1));

    auto refusedClient = std::make_shared<RecordingResponseClient>();
    auto refused = SerialCommunicationsInterface::create(refusedClient, signatureOn(port, InstrumentAddress1),
                                                         170, m_device);
    refused->setStatusQuery(nullptr, 500);
    refused->allowCommunications();
    // A refused link still answers its client, with an empty text, so that no caller is left
    // waiting.
    refused->sendCommand(command(L'1', L"CAA", 1));
    ASSERT_TRUE(refusedClient->waitForResponses(1));
    EXPECT_EQ(refusedClient->responses()[0].text, L"");
    // The owner was never allowed to send, so a line here could only come from the refused link.
    EXPECT_TRUE(m_device->lines().empty());

    // The end of the refused link must neither close the port nor take the owner off the count.
    refused.reset();
    EXPECT_TRUE(portExists(port));
    EXPECT_EQ(HVXCMN::GetPortManager().getWatcherCount(port), 1u);
}
