/*
 * Runs the Ethernet link against a fake server, without a network. A command given to the link
 * passes through WaitForResponse and sendDataToInstrument to the fake, which answers through the
 * watcher it was handed; the link then passes the response to a recording client. The fake replies
 * either within the send or, late, from a thread of its own, which shows whether the link can take
 * input while it waits. The link holds a plain pointer to the server, so each test declares the
 * server first and it is destroyed last.
 */
#include "framework/EthernetServerCommunicationsInterface.h"

#include "LinkTestSupport.h"
#include "framework/IEthernetServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ORVANTA_CMN;
using linktest::RecordingResponseClient;
using linktest::TagClient;
using linktest::TestCommand;

namespace {

// Stands in for the Ethernet server: every address has a client; a message stays awaited until its
// reply has been handed to the link. With lateReplies, a reply comes only while the link waits for
// the address to become free, from a thread of the server as the TCP port's input would.
class FakeEthernetServer : public IEthernetServer {
public:
    explicit FakeEthernetServer(bool lateReplies) : m_lateReplies(lateReplies) {}

    // A std::thread destroyed while still joinable ends the program, so the late reply is waited
    // for here.
    ~FakeEthernetServer() override {
        if (m_input.joinable())
            m_input.join();
    }

    struct Sent {
        std::wstring text;
        unsigned address;
        HVXCMN::IPortWatcher* watcher;
    };

    bool sendDataToInstrument(const std::wstring& text, unsigned address,
                              HVXCMN::IPortWatcher* watcher) override {
        {
            // Held only while recording. The reply below goes out unlocked, so the link may call
            // back into the server from onNewInput without blocking on this mutex.
            std::lock_guard lock(m_mutex);
            m_sent.push_back({text, address, watcher});
            m_awaiting = true;
        }
        m_changed.notify_all();
        if (!m_lateReplies) {
            // Echoes the message without its first and last characters: /5AA\r comes back as
            // -5AA00\r.
            watcher->onNewInput(L"-" + text.substr(1, text.size() - 2) + L"00\r");
            std::lock_guard lock(m_mutex);
            m_awaiting = false;
        }
        return true;
    }

    void removeResponseWatcher(HVXCMN::IPortWatcher*) override {}

    // Returns at once when nothing is awaited, as before a first command. With late replies it
    // starts the thread that answers the last message, then releases the mutex in wait_for so that
    // the thread can clear m_awaiting.
    void WaitForResponse(unsigned address) override {
        std::unique_lock lock(m_mutex);
        m_waitedFor.push_back(address);
        if (m_awaiting && m_lateReplies && !m_sent.empty()) {
            // Copied, as the thread runs without the lock and m_sent may grow meanwhile.
            const Sent last = m_sent.back();
            if (m_input.joinable())
                m_input.join();
            m_input = std::thread([this, last] {
                last.watcher->onNewInput(L"-" + last.text.substr(1, last.text.size() - 2) + L"00\r");
                {
                    std::lock_guard inputLock(m_mutex);
                    m_awaiting = false;
                }
                m_changed.notify_all();
            });
        }
        // wait_for returns false only if the reply is still awaited at the deadline, so this
        // counts the waits that failed. A link that blocked its own input while waiting would end
        // up here.
        m_waitsRanOut += !m_changed.wait_for(lock, linktest::kEventDeadline, [&] { return !m_awaiting; });
    }

    bool waitForSent(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, linktest::kEventDeadline, [&] { return m_sent.size() >= count; });
    }

    // Returns a copy, so a test can look through it while the link's threads go on sending.
    std::vector<Sent> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    std::vector<unsigned> waitedFor() {
        std::lock_guard lock(m_mutex);
        return m_waitedFor;
    }

    int waitsRanOut() {
        std::lock_guard lock(m_mutex);
        return m_waitsRanOut;
    }

    void onNewInput(const std::wstring&) override {}
    void allowOutput() override {}
    bool sendOutput(const std::wstring&, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&,
                    bool) override {
        return false;
    }
    void addFoundInstrument(unsigned) override {}
    void assignPollingRecipient(HVXCMN::IPortWatcher*) override {}
    void cleanUp() override {}
    std::wstring getConnectedClientID(unsigned) const override { return L"127.0.0.1,50000"; }
    std::int64_t getDefaultPollingTimeoutInterval() const override { return 2000; }
    std::int64_t getDefaultTimeoutInterval() const override { return 20000; }
    unsigned getNumberOfPolledInstruments() const override { return 0; }
    std::int64_t getPollingTimeoutInterval() const override { return 2000; }
    std::int64_t getTimeoutInterval() const override { return 20000; }
    bool instrumentFound(unsigned) const override { return true; }
    bool serverInitialized() const override { return true; }
    void setPollingTimeoutInterval(std::int64_t) override {}
    void setTimeoutInterval(std::int64_t) override {}
    void start(const std::wstring&, unsigned) override {}

private:
    const bool m_lateReplies;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Sent> m_sent;
    std::vector<unsigned> m_waitedFor;
    // One flag for the whole server rather than one per address, which is enough as each test uses
    // a single address.
    bool m_awaiting = false;
    int m_waitsRanOut = 0;
    std::thread m_input;
};

InstrumentSignature signature(const std::wstring& addressText) {
    InstrumentSignature signature;
    signature.addressText = addressText;
    signature.portName = L"0.0.0.0:6000";
    return signature;
}

// The tag goes into both the message and its response client, so a recorded response tells which
// command it was given to, whatever its text says.
std::shared_ptr<TestCommand> command(const std::wstring& address, const std::wstring& tag,
                                     unsigned responseTimeout) {
    return std::make_shared<TestCommand>(L"/" + address + tag + L"\r", 4, responseTimeout,
                                         std::make_shared<TagClient>(tag));
}

} // namespace

TEST(EthernetServerCommunicationsInterfaceTest, AddressesTheInstrumentByItsHexadecimalAddress) {
    struct Case {
        const wchar_t* addressText;
        unsigned serverAddress;
    } const cases[] = {{L"0", 0}, {L"5", 5}, {L"9", 9}, {L"A", 10}, {L"B", 11}, {L"F", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << char(c.addressText[0]));
        FakeEthernetServer server(false);
        auto client = std::make_shared<RecordingResponseClient>();
        const auto link =
            EthernetServerCommunicationsInterface::create(client, signature(c.addressText), 170, &server);
        link->setStatusQuery(nullptr, 500);
        link->allowCommunications();
        link->sendCommand(command(c.addressText, L"AA", 60000));

        ASSERT_TRUE(client->waitForResponses(1));
        EXPECT_EQ(client->responses()[0].text, L"AA00");
        // Asserted before the element is read; it also shows that nothing besides the command was
        // sent.
        ASSERT_EQ(server.sent().size(), 1u);
        EXPECT_EQ(server.sent()[0].address, c.serverAddress);
        EXPECT_EQ(server.sent()[0].text, std::wstring(L"/") + c.addressText + L"AA\r");
        EXPECT_EQ(server.sent()[0].watcher, link->portWatcher());
        // The link waits for the address once even before its first command, when no reply is
        // outstanding.
        EXPECT_EQ(server.waitedFor(), std::vector<unsigned>{c.serverAddress});
    }
}

TEST(EthernetServerCommunicationsInterfaceTest, AddressThatIsNoNumberSendsNothing) {
    FakeEthernetServer server(false);
    auto client = std::make_shared<RecordingResponseClient>();
    const auto link = EthernetServerCommunicationsInterface::create(client, signature(L"G"), 170, &server);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    link->sendCommand(command(L"G", L"AA", 1));
    // The command still gets a response, an empty one, so its sender is not left waiting for a
    // message that never went out.
    ASSERT_TRUE(client->waitForResponses(1));
    EXPECT_EQ(client->responses()[0].text, L"");
    EXPECT_TRUE(server.sent().empty());
}

TEST(EthernetServerCommunicationsInterfaceTest, ReplyArrivingWhileTheLinkWaitsForTheServerGetsThrough) {
    FakeEthernetServer server(true);
    auto client = std::make_shared<RecordingResponseClient>();
    const auto link = EthernetServerCommunicationsInterface::create(client, signature(L"5"), 170, &server);
    link->setStatusQuery(nullptr, 500);
    link->allowCommunications();
    // The first reply is late: it comes while the link waits to send the second command, and is
    // taken, by order, as the reply to that one.
    link->sendCommand(command(L"5", L"AA", 1));
    link->sendCommand(command(L"5", L"BB", 60000));

    ASSERT_TRUE(client->waitForResponses(2));
    // Zero means that the late reply got through during the wait, and not after the wait had given
    // up.
    EXPECT_EQ(server.waitsRanOut(), 0);
    const auto responses = client->responses();
    EXPECT_EQ(responses[0].text, L"");
    EXPECT_EQ(responses[1].tag, L"BB");
    // The tag is that of the second command, the text that of the first: a reply is matched by
    // order and not by content.
    EXPECT_EQ(responses[1].text, L"AA00");
    // The second command may get its response before it is sent, so the send is waited for.
    EXPECT_TRUE(server.waitForSent(2));
}
