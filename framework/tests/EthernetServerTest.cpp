#include "framework/EthernetServer.h"

#include "LinkTestSupport.h"
#include "framework/EthernetServerCommunicationsInterface.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/NetworkSettings.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ORVANTA_CMN;

namespace {

// Long enough for a loaded sanitizer build; tests wait for events, never for the time itself.
constexpr std::chrono::seconds kDeadline{10};
constexpr unsigned kServerWatcherAddress = 0xFFFFFFFF;

const std::shared_ptr<linktest::RecordingLogSink> g_ethernetLog = linktest::installedLogSink();

class EthernetTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        // A death test's child, this program started again, ends without TearDown: it works in the
        // data folder it inherits, which its parent removes.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            return;
        m_home =
            std::filesystem::temp_directory_path() / ("orvantacmn-ethernet-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_home);
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        platform::registry::resetForTests();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::filesystem::path m_home;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new EthernetTestEnvironment);

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string frame(const std::string& text) {
    return "\xFE" + text + "\xFF";
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A networked instrument, played on a raw loopback socket.
class Instrument {
public:
    // From the loopback address given, or the system's choice.
    explicit Instrument(std::uint16_t port, const char* from = nullptr)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (m_fd >= 0 && from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
                throw std::runtime_error("cannot bind");
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error("cannot connect");
        sockaddr_in local{};
        socklen_t size = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
        m_id = std::string(address) + "," + std::to_string(ntohs(local.sin_port));
    }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;
    ~Instrument() { close(); }

    // The client id the server knows this instrument by.
    const std::string& id() const { return m_id; }
    std::wstring wideId() const { return wide(m_id); }

    bool logIn(const std::string& password, const std::string& address) {
        if (read(16) != frame("ENTER PASSWORD"))
            return false;
        send(frame(password));
        if (read(22) != frame("ENTER CLIENT ADDRESS"))
            return false;
        send(frame(address));
        return read(7) == frame("READY");
    }

    void send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR)
                throw std::runtime_error("send failed");
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
    }
    // Answers for an address as an instrument does: its id, the address, the reply.
    void reply(unsigned address, const std::string& text) const {
        send(m_id + "," + std::to_string(address) + "," + text);
    }

    std::string read(std::size_t count) const {
        std::string result;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (result.size() < count) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, millisecondsLeft(deadline)) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - result.size()), 0);
            if (n <= 0)
                break;
            result.append(buffer, static_cast<std::size_t>(n));
        }
        return result;
    }
    // The next message the server sends, which is expected to be this one.
    std::string readMessage(const std::string& expected) const { return read(expected.size()); }

    bool waitForClose() const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, millisecondsLeft(deadline)) <= 0)
                return false;
            char buffer[256];
            if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
    }

    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::string m_id;
};

// Collects the replies handed to it.
class ReplyWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override {
        // Notified under the lock: a test may destroy the watcher as soon as its wait is over.
        std::lock_guard lock(m_mutex);
        m_replies.push_back(input);
        m_changed.notify_all();
    }
    bool waitForReplies(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_replies.size() >= count; });
    }
    std::vector<std::wstring> replies() {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_replies;
};

class EthernetServerTest : public ::testing::Test {
protected:
    static constexpr const wchar_t* kPortName = L"127.0.0.1,0";

    void SetUp() override {
        server = std::make_unique<EthernetServer>();
        server->start(kPortName, kServerWatcherAddress);
        port = listeningPort();
        ASSERT_NE(port, 0);
        server->assignPollingRecipient(&polling);
    }

    void TearDown() override {
        server->assignPollingRecipient(nullptr);
        server.reset();
        GetPortManager().closeAllPorts();
    }

    // The port the system chose: asked of the TCP server port itself.
    static std::uint16_t listeningPort() { return serverPort().localPort(); }

    // The server's TCP server port, reached through a watcher of its own.
    static HVXCMN::HVXTCPServerPort& serverPort() {
        ReplyWatcher probe;
        HVXCMN::IPortManager& ports = HVXCMN::GetPortManager();
        auto* talker = ports.openPort(kPortName, HVXCMN::HVXPortTCPServer, probe, kServerWatcherAddress - 1);
        auto* serverPort = dynamic_cast<HVXCMN::HVXTCPServerPort*>(talker);
        ports.removePortWatcher(kPortName, probe);
        if (!serverPort)
            throw std::runtime_error("the Ethernet server has no TCP server port");
        return *serverPort;
    }

    std::unique_ptr<Instrument> registeredInstrument(unsigned address, const char* from = nullptr) {
        auto instrument = std::make_unique<Instrument>(port, from);
        EXPECT_TRUE(instrument->logIn("quietMeadowBicycle47", std::to_string(address)));
        EXPECT_TRUE(server->waitForClient(address, true, kDeadline));
        return instrument;
    }

    static std::string command(const Instrument& instrument, unsigned address, const std::string& text) {
        return instrument.id() + "," + std::to_string(address) + "," + text;
    }

    std::unique_ptr<EthernetServer> server;
    std::uint16_t port = 0;
    ReplyWatcher polling;
};

TEST_F(EthernetServerTest, CarriesACommandToTheInstrumentAndItsReplyBack) {
    const auto instrument = registeredInstrument(5);
    EXPECT_EQ(server->getConnectedClientID(5), instrument->wideId());
    EXPECT_TRUE(server->serverInitialized());

    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"/5AA\r", 5, &link));
    EXPECT_EQ(instrument->readMessage(command(*instrument, 5, "/5AA\r")), command(*instrument, 5, "/5AA\r"));
    // Commas in the reply are part of it.
    instrument->reply(5, "-AA,100\r");
    ASSERT_TRUE(link.waitForReplies(1));
    EXPECT_EQ(link.replies(), std::vector<std::wstring>{L"-AA,100\r"});
    ASSERT_TRUE(polling.waitForReplies(1));
    EXPECT_EQ(polling.replies(), std::vector<std::wstring>{L"-AA,100\r"});
    server->WaitForResponse(5);
}

TEST_F(EthernetServerTest, MessagesForABusyAddressWaitTheirTurnAndGoOutOnce) {
    const auto instrument = registeredInstrument(5);
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"first\r", 5, &link));
    ASSERT_TRUE(server->sendDataToInstrument(L"second\r", 5, &link));
    ASSERT_TRUE(server->sendOutput(L"x5poll\r", nullptr, false));

    EXPECT_EQ(instrument->readMessage(command(*instrument, 5, "first\r")),
              command(*instrument, 5, "first\r"));
    instrument->reply(5, "r1\r");
    EXPECT_EQ(instrument->readMessage(command(*instrument, 5, "second\r")),
              command(*instrument, 5, "second\r"));
    instrument->reply(5, "r2\r");
    const std::string poll = instrument->id() + ",x5poll\r";
    EXPECT_EQ(instrument->readMessage(poll), poll);
    instrument->reply(5, "p\r");
    ASSERT_TRUE(polling.waitForReplies(3));
    EXPECT_EQ(link.replies(), (std::vector<std::wstring>{L"r1\r", L"r2\r"}));

    // Nothing was sent again meanwhile: the next message is the next one queued.
    ASSERT_TRUE(server->sendDataToInstrument(L"third\r", 5, &link));
    EXPECT_EQ(instrument->readMessage(command(*instrument, 5, "third\r")),
              command(*instrument, 5, "third\r"));
}

TEST_F(EthernetServerTest, UnansweredMessageFreesItsAddressAfterTheTimeOut) {
    server->setTimeoutInterval(99);
    EXPECT_EQ(server->getTimeoutInterval(), EthernetServer::kDefaultTimeoutInterval);
    server->setTimeoutInterval(100);
    EXPECT_EQ(server->getTimeoutInterval(), 100);
    EXPECT_EQ(server->getDefaultTimeoutInterval(), 20000);
    server->setPollingTimeoutInterval(-5);
    EXPECT_EQ(server->getPollingTimeoutInterval(), 2000);

    const auto instrument = registeredInstrument(3);
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"a\r", 3, &link));
    ASSERT_TRUE(server->sendDataToInstrument(L"b\r", 3, &link));
    EXPECT_EQ(instrument->readMessage(command(*instrument, 3, "a\r")), command(*instrument, 3, "a\r"));
    server->WaitForResponse(3);
    EXPECT_EQ(instrument->readMessage(command(*instrument, 3, "b\r")), command(*instrument, 3, "b\r"));
}

TEST_F(EthernetServerTest, AddressServesOneClientAndRepliesComeOnlyFromIt) {
    const auto first = registeredInstrument(5);
    const auto other = registeredInstrument(6);
    // From another host: one of the first's own would be the instrument coming back.
    Instrument duplicate(port, "127.0.0.72");
    ASSERT_TRUE(duplicate.logIn("quietMeadowBicycle47", "5"));
    EXPECT_TRUE(duplicate.waitForClose());
    EXPECT_EQ(server->getConnectedClientID(5), first->wideId());

    // Input as the port hands it on, with the connection it came from: another client answering for
    // address 5, even under the first one's id, is not heard; neither is input that only claims an id.
    server->onConnectionInput(other->wideId(), first->wideId() + L",5,forged\r");
    server->onNewInput(other->wideId() + L",5,claimed\r");
    EXPECT_TRUE(polling.replies().empty());
    server->onConnectionInput(first->wideId(), first->wideId() + L",5,real\r");
    EXPECT_EQ(polling.replies(), std::vector<std::wstring>{L"real\r"});
}

TEST_F(EthernetServerTest, SecondClientForAnAddressIsReportedWithBothPeers) {
    const auto first = registeredInstrument(5);
    const std::size_t logged = g_ethernetLog->texts().size();
    Instrument impostor(port, "127.0.0.72");
    ASSERT_TRUE(impostor.logIn("quietMeadowBicycle47", "5"));
    EXPECT_TRUE(impostor.waitForClose());
    const std::string report = g_ethernetLog->waitForEntry(
        logged, [&](const std::string& text) { return text.find(impostor.id()) != std::string::npos; });
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.find(first->id()), std::string::npos) << report;
    EXPECT_EQ(server->getConnectedClientID(5), first->wideId());
}

// Clients refused again and again do not fill the log: a run of each cause is reported once as it
// begins, and with its count once it ends, at the latest when the server is cleaned up.
TEST_F(EthernetServerTest, RefusedClientsAreReportedOnceARunAndCountedWhenItEnds) {
    struct Case {
        const char* what;
        const char* announced; // the client address of each refused client
        const char* cause;
        bool endedByTime; // else by the clean-up
    };
    const Case cases[] = {
        {"no instrument address", "gateway", "invalid instrument address", true},
        {"the address is held", "5", "duplicate instrument address", false},
    };
    const auto first = registeredInstrument(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->setRefusalRunQuiet(c.endedByTime ? std::chrono::seconds(3) : std::chrono::minutes(10));
        const std::size_t logged = g_ethernetLog->texts().size();
        std::string firstId;
        for (int i = 0; i < 3; ++i) {
            Instrument refused(port, "127.0.0.74");
            if (firstId.empty())
                firstId = refused.id();
            ASSERT_TRUE(refused.logIn("quietMeadowBicycle47", c.announced));
            EXPECT_TRUE(refused.waitForClose());
        }
        if (!c.endedByTime)
            server->cleanUp();
        const std::string counted =
            "3 clients refused in a run that began with '" + firstId + "' due to " + c.cause;
        EXPECT_FALSE(
            g_ethernetLog
                ->waitForEntry(
                    logged, [&](const std::string& text) { return text.find(counted) != std::string::npos; })
                .empty())
            << counted;
        const std::vector<std::string> texts = g_ethernetLog->texts();
        EXPECT_EQ(
            std::count_if(texts.begin() + std::ptrdiff_t(logged), texts.end(),
                          [&](const std::string& text) { return text.find(c.cause) != std::string::npos; }),
            2);
    }
}

TEST_F(EthernetServerTest, ClientWhoseAddressIsNoNumberIsClosedAndReported) {
    const std::size_t logged = g_ethernetLog->texts().size();
    Instrument stranger(port);
    ASSERT_TRUE(stranger.logIn("quietMeadowBicycle47", "gateway"));
    EXPECT_TRUE(stranger.waitForClose());
    const std::string report = g_ethernetLog->waitForEntry(
        logged, [&](const std::string& text) { return text.find(stranger.id()) != std::string::npos; });
    EXPECT_NE(report.find("gateway"), std::string::npos) << report;
}

TEST_F(EthernetServerTest, InstrumentThatReconnectsGetsItsNextCommandWithoutWaitingOutTheOldOne) {
    ASSERT_EQ(server->getTimeoutInterval(), EthernetServer::kDefaultTimeoutInterval);
    auto before = registeredInstrument(5);
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"lost\r", 5, &link));
    ASSERT_EQ(before->readMessage(command(*before, 5, "lost\r")), command(*before, 5, "lost\r"));
    // Queued behind the one under way, for the same connection.
    ASSERT_TRUE(server->sendDataToInstrument(L"stale\r", 5, &link));
    before->close();
    ASSERT_TRUE(server->waitForClient(5, false, kDeadline));

    const auto after = registeredInstrument(5);
    // The wait for the lost reply ended with its connection, well before its 20 s time-out.
    auto waited = std::async(std::launch::async, [&] { server->WaitForResponse(5); });
    ASSERT_EQ(waited.wait_for(kDeadline), std::future_status::ready);
    ASSERT_TRUE(server->sendDataToInstrument(L"next\r", 5, &link));
    EXPECT_EQ(after->readMessage(command(*after, 5, "next\r")), command(*after, 5, "next\r"));
    after->reply(5, "ok\r");
    ASSERT_TRUE(link.waitForReplies(1));
    EXPECT_EQ(link.replies(), std::vector<std::wstring>{L"ok\r"});
}

// The instrument's link drops without the host noticing, and it logs in again from its address while
// the host still holds its old connection, silent since: the new connection takes the address over.
TEST_F(EthernetServerTest, InstrumentComingBackWhileItsOldConnectionIsHeldTakesTheAddressOver) {
    // Silent as long as it must be: the old connection sends nothing after its login.
    serverPort().setLinkSilence(std::chrono::milliseconds(0));
    const auto before = registeredInstrument(5, "127.0.0.71");
    Instrument after(port, "127.0.0.71");
    ASSERT_TRUE(after.logIn("quietMeadowBicycle47", "5"));
    EXPECT_TRUE(before->waitForClose());
    // Registered on the port's delivery thread, after the login's "READY".
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (server->getConnectedClientID(5) != after.wideId() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server->getConnectedClientID(5), after.wideId());
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"next\r", 5, &link));
    EXPECT_EQ(after.readMessage(command(after, 5, "next\r")), command(after, 5, "next\r"));
}

// Two instruments behind one address set to the same instrument address: the one whose connection
// still speaks keeps the address, and the other is refused at its login.
TEST_F(EthernetServerTest, SecondInstrumentOfAnAddressWithTheSameInstrumentAddressIsRefused) {
    serverPort().setLinkSilence(std::chrono::minutes(10));
    const auto first = registeredInstrument(5, "127.0.0.73");
    Instrument second(port, "127.0.0.73");
    EXPECT_FALSE(second.logIn("quietMeadowBicycle47", "5"));
    EXPECT_TRUE(second.waitForClose());
    EXPECT_EQ(server->getConnectedClientID(5), first->wideId());
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"next\r", 5, &link));
    EXPECT_EQ(first->readMessage(command(*first, 5, "next\r")), command(*first, 5, "next\r"));
}

TEST_F(EthernetServerTest, LinkDestroyedWhileItsReplyIsAwaitedIsNeverCalled) {
    const auto instrument = registeredInstrument(5);
    InstrumentSignature signature;
    signature.addressText = L"5";
    auto link = EthernetServerCommunicationsInterface::create(
        std::make_shared<linktest::RecordingResponseClient>(), signature, 170, server.get());
    link->setStatusQuery(nullptr, 500);
    link->sendCommand(std::make_shared<linktest::TestCommand>(L"/5AA\r", 10, 60000));
    link->allowCommunications();
    ASSERT_EQ(instrument->readMessage(command(*instrument, 5, "/5AA\r")), command(*instrument, 5, "/5AA\r"));

    link.reset();
    instrument->reply(5, "-5AA00\r");
    // The reply goes on to the others; the link's memory is not touched.
    ASSERT_TRUE(polling.waitForReplies(1));
}

TEST_F(EthernetServerTest, IdleServerLeavesThePortAlone) {
    const auto first = registeredInstrument(1);
    const auto second = registeredInstrument(2);
    GetPortManager().setPortState(kPortName, L"********,1," + first->wideId() + L",1,0");
    // Long enough for many rounds of a server that looked at the port by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::wstring state;
    GetPortManager().getPortState(kPortName, state);
    std::vector<std::wstring> fields;
    HVXCMN::ParseStringW(state, L',', fields);
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(fields[5] + L"," + fields[6], first->wideId());
}

TEST_F(EthernetServerTest, ClientWhoseConnectionEndsIsDropped) {
    auto instrument = registeredInstrument(7);
    instrument->close();
    EXPECT_TRUE(server->waitForClient(7, false, kDeadline));
    EXPECT_EQ(server->getConnectedClientID(7), L"");
    ReplyWatcher link;
    EXPECT_FALSE(server->sendDataToInstrument(L"cmd\r", 7, &link));
    // The address is free for a new client.
    const auto again = registeredInstrument(7);
    EXPECT_EQ(server->getConnectedClientID(7), again->wideId());
}

TEST_F(EthernetServerTest, PollingTextsNeedARegisteredHexadecimalAddress) {
    ReplyWatcher link;
    EXPECT_FALSE(server->sendDataToInstrument(L"cmd\r", 11, &link));
    const auto instrument = registeredInstrument(11);
    struct Case {
        const wchar_t* text;
        bool queued;
    } const cases[] = {{L"", false},   {L"B", false},  {L"xG", false},
                       {L"x5", false}, {L"xB?", true}, {L"xb!", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        EXPECT_EQ(server->sendOutput(c.text, nullptr, false), c.queued);
    }
    const std::string first = instrument->id() + ",xB?";
    EXPECT_EQ(instrument->readMessage(first), first);
}

TEST_F(EthernetServerTest, InputIsReadAsIdAddressAndReply) {
    const auto instrument = registeredInstrument(4);
    const std::wstring id = instrument->wideId();
    // Input without a connection of its own is taken from the client whose id it echoes.
    struct Case {
        std::wstring input;
        const wchar_t* heard; // null: nobody hears it
    } const cases[] = {
        {id + L",4,a,b,c\r", L"a,b,c\r"},
        {id + L",4,plain\r", L"plain\r"},
        {id + L",x4,bad address\r", nullptr},
        {id + L",4", nullptr},
        {L"10.0.0.1,1,4,not the client\r", nullptr},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.input));
        server->onNewInput(c.input);
        if (c.heard) {
            ASSERT_EQ(polling.replies().size(), ++expected);
            EXPECT_EQ(polling.replies().back(), c.heard);
        } else {
            EXPECT_EQ(polling.replies().size(), expected);
        }
    }
    // A piece without the terminator is kept until the rest comes.
    server->onNewInput(id + L",4,par");
    EXPECT_EQ(polling.replies().size(), expected);
    server->onNewInput(id + L",4,t\r");
    EXPECT_EQ(polling.replies().back(), L"part\r");
}

// A module cleaned up and made again in one process starts its server again: it listens anew and
// knows nothing of the clients and instruments of before.
TEST_F(EthernetServerTest, CleanUpLeavesThePortAndALaterStartServesAnew) {
    server->addFoundInstrument(3);
    server->addFoundInstrument(3);
    EXPECT_TRUE(server->instrumentFound(3));
    EXPECT_FALSE(server->instrumentFound(4));
    EXPECT_EQ(server->getNumberOfPolledInstruments(), 2u);
    const auto before = registeredInstrument(5);

    server->cleanUp();
    server->cleanUp();
    EXPECT_TRUE(GetPortManager().portNames(HVXCMN::HVXPortTCPServer).empty());
    EXPECT_FALSE(server->serverInitialized());
    EXPECT_TRUE(before->waitForClose());
    EXPECT_EQ(server->getConnectedClientID(5), L"");
    EXPECT_FALSE(server->instrumentFound(3));
    EXPECT_EQ(server->getNumberOfPolledInstruments(), 0u);

    server->start(kPortName, kServerWatcherAddress);
    EXPECT_TRUE(server->serverInitialized());
    port = listeningPort();
    const auto after = registeredInstrument(5);
    ReplyWatcher link;
    ASSERT_TRUE(server->sendDataToInstrument(L"/5AA\r", 5, &link));
    EXPECT_EQ(after->readMessage(command(*after, 5, "/5AA\r")), command(*after, 5, "/5AA\r"));
}

TEST(EthernetServerSettingsTest, ServerPasswordComesFromTheSettings) {
    namespace reg = platform::registry;
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                               EthernetServer::kEthernetServerPasswordValue, L"Kite-9"),
              0u);
    EthernetServer server;
    server.start(L"127.0.0.1,0", kServerWatcherAddress);
    reg::UniqueKey key;
    ASSERT_EQ(reg::openKey(reg::kLocalMachine, HVXCMN::kNetworkSettingsPath, reg::kKeySetValue, key.out()),
              0u);
    reg::deleteValue(key.get(), EthernetServer::kEthernetServerPasswordValue);

    ReplyWatcher probe;
    auto* talker = HVXCMN::GetPortManager().openPort(L"127.0.0.1,0", HVXCMN::HVXPortTCPServer, probe, 1);
    const auto* serverPort = dynamic_cast<HVXCMN::HVXTCPServerPort*>(talker);
    ASSERT_NE(serverPort, nullptr);
    Instrument refused(serverPort->localPort());
    Instrument instrument(serverPort->localPort());
    HVXCMN::GetPortManager().removePortWatcher(L"127.0.0.1,0", probe);

    ASSERT_EQ(refused.read(16), frame("ENTER PASSWORD"));
    refused.send(frame("quietMeadowBicycle47"));
    EXPECT_EQ(refused.read(18), frame("INVALID PASSWORD"));
    EXPECT_TRUE(instrument.logIn("Kite-9", "2"));
    EXPECT_TRUE(server.waitForClient(2, true, kDeadline));
    server.cleanUp();
    GetPortManager().closeAllPorts();
}

// Gateways that hold their share of the port's logged-in connections leave places for instruments of
// other addresses: one that lost its link comes back, while a gateway's next instrument is refused.
TEST(EthernetServerSettingsTest, GatewaysHoldingTheirShareLeavePlacesForAnInstrumentComingBack) {
    namespace reg = platform::registry;
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                              HVXCMN::kTCPServerConnectionLimitValue, 6),
              0u);
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, HVXCMN::kNetworkSettingsPath,
                              HVXCMN::kTCPServerAddressConnectionLimitValue, 2),
              0u);
    EthernetServer server;
    server.start(L"127.0.0.1,0", kServerWatcherAddress);
    reg::UniqueKey key;
    ASSERT_EQ(reg::openKey(reg::kLocalMachine, HVXCMN::kNetworkSettingsPath, reg::kKeySetValue, key.out()),
              0u);
    reg::deleteValue(key.get(), HVXCMN::kTCPServerConnectionLimitValue);
    reg::deleteValue(key.get(), HVXCMN::kTCPServerAddressConnectionLimitValue);

    ReplyWatcher probe;
    auto* talker = HVXCMN::GetPortManager().openPort(L"127.0.0.1,0", HVXCMN::HVXPortTCPServer, probe, 1);
    const auto* serverPort = dynamic_cast<HVXCMN::HVXTCPServerPort*>(talker);
    ASSERT_NE(serverPort, nullptr);
    const std::uint16_t port = serverPort->localPort();
    HVXCMN::GetPortManager().removePortWatcher(L"127.0.0.1,0", probe);

    // Two gateways with two instruments each, and a third with one: the last two places are kept.
    std::vector<std::unique_ptr<Instrument>> held;
    unsigned address = 1;
    for (const char* gateway : {"127.0.0.61", "127.0.0.61", "127.0.0.62", "127.0.0.62", "127.0.0.63"}) {
        held.push_back(std::make_unique<Instrument>(port, gateway));
        ASSERT_TRUE(held.back()->logIn("quietMeadowBicycle47", std::to_string(address)));
        ASSERT_TRUE(server.waitForClient(address++, true, kDeadline));
    }
    Instrument refused(port, "127.0.0.63");
    EXPECT_FALSE(refused.logIn("quietMeadowBicycle47", "8"));
    EXPECT_TRUE(refused.waitForClose());

    Instrument back(port, "127.0.0.64");
    EXPECT_TRUE(back.logIn("quietMeadowBicycle47", "9"));
    EXPECT_TRUE(server.waitForClient(9, true, kDeadline));
    server.cleanUp();
    GetPortManager().closeAllPorts();
}

} // namespace
