#include "PortTestSupport.h"
#include "TcpTestSupport.h"

#include "hvxports/HVXTCPClientPort.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/NetworkSettings.h"
#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace HVXCMN;
using porttest::frameBytes;
using porttest::RawListener;
using porttest::RawSocket;
using porttest::RecordingWatcher;

namespace {

std::vector<std::wstring> split(const std::wstring& text) {
    std::vector<std::wstring> fields;
    ParseStringW(text, L',', fields);
    return fields;
}

// Counts the pieces delivered, the empty one that tells of a lost connection included.
class PieceWatcher : public IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override {
        {
            std::lock_guard lock(m_mutex);
            m_pieces.push_back(input);
            m_text += input;
        }
        m_changed.notify_all();
    }
    bool waitForText(const std::wstring& text) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_text == text; });
    }
    bool waitForEmptyPiece() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] {
            return std::find(m_pieces.begin(), m_pieces.end(), std::wstring()) != m_pieces.end();
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_pieces;
    std::wstring m_text;
};

// A piece watcher that also hears what the port says of its output: "failing" or "written", in turn.
class OutputPieceWatcher : public PieceWatcher, public IPortOutputWatcher {
public:
    void onOutputFailing(const std::wstring&, const std::error_code&, bool) override { tell(L"failing"); }
    void onOutputWritten(const std::wstring&) override { tell(L"written"); }
    bool waitForTold(const std::vector<std::wstring>& told) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_told == told; });
    }

private:
    void tell(const std::wstring& what) {
        {
            std::lock_guard lock(m_mutex);
            m_told.push_back(what);
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_told;
};

class ClientPortTest : public ::testing::Test {
protected:
    void SetUp() override { porttest::LogRecorder::instance().clear(); }

    std::unique_ptr<HVXTCPClientPort> makePort(const std::wstring& clientAddress = L"42") {
        return std::make_unique<HVXTCPClientPort>(L"127.0.0.1," + std::to_wstring(listener.port()) + L"," +
                                                  clientAddress);
    }

    static std::vector<std::wstring> state(const HVXTCPClientPort& port) {
        std::wstring text;
        port.getPortState(text);
        return split(text);
    }

    // Accepts the port's connection and prompts it for its password.
    RawSocket acceptAndPrompt() {
        RawSocket server = listener.accept();
        EXPECT_TRUE(server.valid());
        server.send(frameBytes("ENTER PASSWORD"));
        return server;
    }

    // The rest of the port's login, after the password prompt: the port is logged in on return.
    void logIn(RawSocket& server) {
        EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
        server.send(frameBytes("ENTER CLIENT ADDRESS"));
        EXPECT_EQ(server.read(4), frameBytes("42"));
        server.send(frameBytes("READY") + "go");
        ASSERT_TRUE(watcher.waitForText(L"go"));
    }

    // Waits until the port has written count texts.
    static bool waitForWritten(const HVXTCPClientPort& port, std::uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + porttest::kDeadline;
        while (port.outputWritten() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return port.outputWritten() == count;
    }

    // Waits until the condition holds.
    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + porttest::kDeadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    RawListener listener;
    OutputPieceWatcher watcher;
};

TEST_F(ClientPortTest, OptionsNeedThreeFields) {
    EXPECT_THROW(HVXTCPClientPort(L"127.0.0.1,5"), HVXInvalidArgumentException);
    EXPECT_THROW(HVXTCPClientPort(L"127.0.0.1,5,1,2"), HVXInvalidArgumentException);
    HVXTCPClientPort port(L"127.0.0.1,5,");
    std::wstring text;
    port.getPortState(text);
    EXPECT_EQ(text, L"********,1,0,0,0.0.0.0,0.0.0.0,0");
    EXPECT_EQ(port.getPortType(), L"TCP Client Port");
}

TEST_F(ClientPortTest, LogsInAnsweringPromptsInPiecesAndHoldsOutputUntilReady) {
    auto port = makePort();
    // Queued before there is a connection: written after the login, the front one first.
    port->sendOutput(L"early", nullptr, false);
    port->sendOutput(L"first", nullptr, true);
    EXPECT_EQ(port->getWatcherCount(), 0u) << "waiting output is no watcher";
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));

    RawSocket server = listener.accept();
    ASSERT_TRUE(server.valid());
    server.send("\xFE"
                "ENTER PAS");
    server.send("SWORD\xFF");
    EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
    server.send(frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(server.read(4), frameBytes("42"));
    // "READY" and the first input in one piece; markers mean nothing after the login.
    server.send(frameBytes("READY") + "data\xFE\xFF");
    EXPECT_TRUE(watcher.waitForText(L"data\u00FE\u00FF"));
    EXPECT_EQ(server.read(10), "firstearly");

    const std::vector<std::wstring> fields = state(*port);
    const std::vector<std::wstring> peer = split(server.localKey());
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[0], L"********");
    EXPECT_EQ(fields[2], L"1");
    EXPECT_EQ(fields[4], L"127.0.0.1");
    EXPECT_EQ(fields[5], peer[0]);
    port->sendOutput(L"later", nullptr, false);
    EXPECT_EQ(server.read(5), "later");
}

// While kMaxHeldOutput texts wait for the login, new ones are refused, at the front too, none of those
// taken is dropped; they go out whole and in order once logged in, then count as written, and the
// port takes output again.
TEST_F(ClientPortTest, HeldOutputIsBoundedByRefusalAndGoesOutWholeAndInOrderOnceLoggedIn) {
    auto port = makePort();
    std::string expected = "F\x41";
    for (std::size_t i = 0; i + 1 < HVXTCPClientPort::kMaxHeldOutput; ++i) {
        const std::string text = std::string(i % 7, 'a') + std::to_string(i) + ";";
        ASSERT_TRUE(port->sendOutput(std::wstring(text.begin(), text.end()), nullptr, false)) << i;
        expected += text;
    }
    ASSERT_TRUE(port->sendOutput(L"F\u0141", nullptr, true));
    EXPECT_FALSE(port->sendOutput(L"refused;", nullptr, false));
    EXPECT_FALSE(port->sendOutput(L"refused too;", nullptr, true));
    EXPECT_EQ(port->outputTaken(), HVXTCPClientPort::kMaxHeldOutput);
    EXPECT_EQ(port->outputWritten(), 0u);

    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    ASSERT_NO_FATAL_FAILURE(logIn(server));
    EXPECT_EQ(server.read(expected.size()), expected);
    EXPECT_TRUE(waitForWritten(*port, HVXTCPClientPort::kMaxHeldOutput));
    EXPECT_TRUE(port->sendOutput(L"later", nullptr, false));
    EXPECT_EQ(server.read(5), "later");
    EXPECT_TRUE(waitForWritten(*port, HVXTCPClientPort::kMaxHeldOutput + 1));
    for (const porttest::LoggedError& error : porttest::LogRecorder::instance().errors())
        EXPECT_EQ(error.what.find("discarded"), std::string::npos) << error.what;
}

TEST_F(ClientPortTest, ClosingDiscardsTheOutputWaitingForTheLogin) {
    auto port = makePort();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(port->sendOutput(std::to_wstring(i) + L";", nullptr, false));
    port->disconnect();
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("3 texts waiting for the login"));
    EXPECT_EQ(port->outputWritten(), 0u);
}

// The server resets the connection while a write is under way: the text it did not take whole and
// the ones behind it are not counted as written, and the next connection gets them whole and in
// order.
TEST_F(ClientPortTest, TextsOfAFailedWriteGoOutWholeOnTheNextConnection) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    const std::string big(std::size_t(1) << 23, 'x');
    {
        RawSocket server = acceptAndPrompt();
        ASSERT_NO_FATAL_FAILURE(logIn(server));
        ASSERT_TRUE(port->sendOutput(std::wstring(big.begin(), big.end()), nullptr, false));
        // The write has begun once bytes come; more than the buffers hold stays under way.
        ASSERT_EQ(server.read(1), "x");
        ASSERT_TRUE(port->sendOutput(L"tail;", nullptr, false));
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    }
    EXPECT_TRUE(watcher.waitForEmptyPiece());
    EXPECT_EQ(port->outputWritten(), 0u);
    EXPECT_EQ(port->outputTaken(), 2u);

    port->setPortState(L"********,1,1");
    RawSocket again = acceptAndPrompt();
    EXPECT_EQ(again.read(10), frameBytes("Kestrels"));
    again.send(frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(again.read(4), frameBytes("42"));
    again.send(frameBytes("READY"));
    EXPECT_TRUE(again.read(big.size() + 5) == big + "tail;") << "a text was lost or cut";
    EXPECT_TRUE(waitForWritten(*port, 2));
}

// The server stops reading with more output under way than the sockets hold, then resets the
// connection: the port counts as written only texts the server acknowledged, says once that its
// output fails, and on the next connection sends every other text, whole and in order, and nothing
// counted; then it says it writes again.
TEST_F(ClientPortTest, OnlyTextsTheServerAcknowledgedCountAsWrittenAndTheRestGoOutOnTheNextConnection) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    // About a megabyte, far more than the sockets hold.
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; ++i)
        texts.push_back("row " + std::to_string(10000 + i) + std::string(240, '.') + "\r\n");
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::string bytes;
        for (std::size_t i = from; i < to; ++i)
            bytes += texts[i];
        return bytes;
    };
    const auto bytesOf = [&](std::size_t count) { return joined(0, count).size(); };
    std::string held; // what the first server's socket held when it reset
    {
        RawSocket server = acceptAndPrompt();
        ASSERT_NO_FATAL_FAILURE(logIn(server));
        for (const std::string& text : texts)
            ASSERT_TRUE(port->sendOutput(std::wstring(text.begin(), text.end()), nullptr, false));
        // The server reads nothing more: the port counts the texts whose bytes the server holds.
        const auto holds = [&] {
            int bytes = 0;
            return ::ioctl(server.fd(), FIONREAD, &bytes) == 0 ? std::size_t(bytes) : 0;
        };
        ASSERT_TRUE(waitFor([&] {
            const std::uint64_t written = port->outputWritten();
            return written > 0 && written < texts.size() && bytesOf(std::size_t(written) + 1) > holds();
        })) << port->outputWritten() << " written, the server holds " << holds();
        held.resize(holds());
        ASSERT_EQ(::recv(server.fd(), held.data(), held.size(), MSG_PEEK | MSG_DONTWAIT), ssize_t(held.size()));
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    }
    ASSERT_TRUE(watcher.waitForEmptyPiece());
    EXPECT_TRUE(watcher.waitForTold({L"failing"}));
    const std::size_t written = std::size_t(port->outputWritten());
    ASSERT_LT(written, texts.size());
    EXPECT_EQ(held.compare(0, bytesOf(written), joined(0, written)), 0) << "a text counted as written never came";

    port->setPortState(L"********,1,1");
    RawSocket again = acceptAndPrompt();
    EXPECT_EQ(again.read(10), frameBytes("Kestrels"));
    again.send(frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(again.read(4), frameBytes("42"));
    again.send(frameBytes("READY"));
    const std::string rest = joined(written, texts.size());
    EXPECT_TRUE(again.read(rest.size()) == rest) << "a text was lost, cut or sent again";
    EXPECT_TRUE(waitForWritten(*port, texts.size()));
    EXPECT_TRUE(watcher.waitForTold({L"failing", L"written"}));
}

// A text larger than the socket buffers keeps the write under way while the server does not read;
// what is queued meanwhile is not held for a login: none of it is refused or dropped.
TEST_F(ClientPortTest, OutputQueuedWhileLoggedInIsNeverDropped) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    ASSERT_NO_FATAL_FAILURE(logIn(server));

    std::string expected(std::size_t(1) << 20, 'x');
    EXPECT_TRUE(port->sendOutput(std::wstring(expected.begin(), expected.end()), nullptr, false));
    for (std::size_t i = 0; i < HVXTCPClientPort::kMaxHeldOutput + 10; ++i) {
        EXPECT_TRUE(port->sendOutput(std::to_wstring(i) + L";", nullptr, false)) << i;
        expected += std::to_string(i) + ";";
    }
    EXPECT_TRUE(server.read(expected.size()) == expected) << "output was lost";
}

// Logged-in texts queued from several threads at once: each text arrives whole and each thread's texts
// in its order.
TEST_F(ClientPortTest, TextsFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    ASSERT_NO_FATAL_FAILURE(logIn(server));

    constexpr int kThreads = 4;
    constexpr int kTexts = 2000;
    // Every text "<thread>:<n>;", one in fifty long enough to fill the socket now and then.
    const auto text = [](int thread, int n) {
        return std::to_string(thread) + ":" + std::to_string(n) +
               (n % 50 == 0 ? std::string(20000, '.') : "") + ";";
    };
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kTexts; ++n)
            total += text(t, n).size();
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int n = 0; n < kTexts; ++n) {
                const std::string bytes = text(t, n);
                port->sendOutput(std::wstring(bytes.begin(), bytes.end()), nullptr, false);
            }
        });
    const std::string received = server.read(total);
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_EQ(received.size(), total);

    int next[kThreads] = {};
    std::size_t begin = 0;
    for (std::size_t end = received.find(';'); end != std::string::npos; end = received.find(';', begin)) {
        const std::string piece = received.substr(begin, end - begin + 1);
        begin = end + 1;
        const int thread = piece[0] - '0';
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << piece.substr(0, 20);
        ASSERT_EQ(piece, text(thread, next[thread])) << "thread " << thread << " text " << next[thread];
        ++next[thread];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kTexts) << "thread " << t;
}

// Closing while a long text is still being written and more wait behind it: what reaches the server
// is the texts in order, cut off at most, and then the connection ends.
TEST_F(ClientPortTest, ClosingWithTextsWaitingSendsNothingOutOfOrder) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    ASSERT_NO_FATAL_FAILURE(logIn(server));

    std::string expected(std::size_t(4) << 20, 'x');
    port->sendOutput(std::wstring(expected.begin(), expected.end()), nullptr, false);
    for (int i = 0; i < 100; ++i) {
        port->sendOutput(std::to_wstring(i) + L";", nullptr, false);
        expected += std::to_string(i) + ";";
    }
    port->disconnect();
    const std::string received = server.read(expected.size());
    EXPECT_TRUE(expected.compare(0, received.size(), received) == 0) << "out of order or corrupted";
    EXPECT_TRUE(server.waitForClose());
}

// Holds every delivery until released, as a watcher does that waits for the window it sent to.
class BlockingWatcher : public IPortWatcher {
public:
    void onNewInput(const std::wstring& input) override {
        std::unique_lock lock(m_mutex);
        m_received += input;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool waitForText(const std::wstring& text) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, porttest::kDeadline, [&] { return m_received == text; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::wstring m_received;
    bool m_released = false;
};

// Client ports share their I/O: a watcher that blocks holds up its own port's deliveries only, never
// another port's input or output.
TEST_F(ClientPortTest, ABlockedWatcherDoesNotStallAnotherPort) {
    BlockingWatcher blocking;
    auto blocked = makePort();
    // A failed check still lets the watcher go, before the port closes.
    struct Release {
        BlockingWatcher& watcher;
        ~Release() { watcher.release(); }
    } releaseAtEnd{blocking};
    ASSERT_TRUE(blocked->addPortWatcher(blocking, 1));
    RawSocket blockedServer = acceptAndPrompt();
    EXPECT_EQ(blockedServer.read(10), frameBytes("Kestrels"));
    blockedServer.send(frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(blockedServer.read(4), frameBytes("42"));
    blockedServer.send(frameBytes("READY") + "stop");
    ASSERT_TRUE(blocking.waitForText(L"stop"));
    // More input for the blocked port waits for its watcher, not for the other port.
    blockedServer.send("more");

    auto other = makePort();
    ASSERT_TRUE(other->addPortWatcher(watcher, 1));
    RawSocket otherServer = acceptAndPrompt();
    ASSERT_NO_FATAL_FAILURE(logIn(otherServer));
    other->sendOutput(L"ping", nullptr, false);
    EXPECT_EQ(otherServer.read(4), "ping");
    otherServer.send("pong");
    EXPECT_TRUE(watcher.waitForText(L"gopong"));
    blocked->sendOutput(L"out", nullptr, false);
    EXPECT_EQ(blockedServer.read(3), "out") << "the blocked port still writes";

    blocking.release();
    EXPECT_TRUE(blocking.waitForText(L"stopmore"));
    blocked->disconnect();
}

// Many ports written from several threads each: every port's server gets every text whole and each
// thread's texts in that thread's order.
TEST_F(ClientPortTest, ManyPortsFromSeveralThreadsKeepEachThreadsOrder) {
    constexpr int kPorts = 8;
    constexpr int kThreads = 3;
    constexpr int kTexts = 500;
    std::vector<std::unique_ptr<PieceWatcher>> watchers; // outlive the ports
    std::vector<std::unique_ptr<HVXTCPClientPort>> ports;
    std::vector<RawSocket> servers;
    for (int p = 0; p < kPorts; ++p) {
        ports.push_back(makePort());
        watchers.push_back(std::make_unique<PieceWatcher>());
        ASSERT_TRUE(ports.back()->addPortWatcher(*watchers.back(), 1));
        RawSocket server = acceptAndPrompt();
        EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
        server.send(frameBytes("ENTER CLIENT ADDRESS"));
        EXPECT_EQ(server.read(4), frameBytes("42"));
        server.send(frameBytes("READY") + "go");
        ASSERT_TRUE(watchers.back()->waitForText(L"go"));
        servers.push_back(std::move(server));
    }
    // "<thread>:<n>;", one in a hundred long enough to keep a write under way now and then.
    const auto text = [](int thread, int n) {
        return std::to_string(thread) + ":" + std::to_string(n) +
               (n % 100 == 0 ? std::string(30000, '.') : "") + ";";
    };
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kTexts; ++n)
            total += text(t, n).size();
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int n = 0; n < kTexts; ++n)
                for (auto& port : ports) {
                    const std::string bytes = text(t, n);
                    port->sendOutput(std::wstring(bytes.begin(), bytes.end()), nullptr, false);
                }
        });
    std::vector<std::string> received(kPorts);
    for (int p = 0; p < kPorts; ++p)
        received[p] = servers[p].read(total);
    for (std::thread& sender : senders)
        sender.join();
    for (int p = 0; p < kPorts; ++p) {
        SCOPED_TRACE("port " + std::to_string(p));
        ASSERT_EQ(received[p].size(), total);
        int next[kThreads] = {};
        std::size_t begin = 0;
        for (std::size_t end = received[p].find(';'); end != std::string::npos;
             end = received[p].find(';', begin)) {
            const std::string piece = received[p].substr(begin, end - begin + 1);
            begin = end + 1;
            const int thread = piece[0] - '0';
            ASSERT_TRUE(thread >= 0 && thread < kThreads) << piece.substr(0, 20);
            ASSERT_EQ(piece, text(thread, next[thread])) << "thread " << thread << " text " << next[thread];
            ++next[thread];
        }
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(next[t], kTexts) << "thread " << t;
    }
}

TEST_F(ClientPortTest, InvalidPasswordIsShownUntilTheLoginCompletes) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
    server.send(frameBytes("INVALID PASSWORD") + frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(server.read(4), frameBytes("42"));
    EXPECT_EQ(state(*port)[3], L"1");
    EXPECT_EQ(state(*port)[2], L"0");
    server.send(frameBytes("READY") + "x");
    EXPECT_TRUE(watcher.waitForText(L"x"));
    EXPECT_EQ(state(*port)[3], L"0");
    EXPECT_EQ(state(*port)[2], L"1");
}

TEST_F(ClientPortTest, WithoutPasswordTheAddressGoesOutAtOnce) {
    for (const wchar_t* address : {L"7", L""}) {
        SCOPED_TRACE(WStringToString(address));
        auto port = makePort(address);
        port->setPortState(L"********,0,0");
        ASSERT_TRUE(port->addPortWatcher(watcher, 1));
        RawSocket server = listener.accept();
        const std::string expected = frameBytes(WStringToString(address));
        EXPECT_EQ(server.read(expected.size()), expected);
    }
}

TEST_F(ClientPortTest, LostConnectionIsToldToWatchersAndReconnectStartsANewOne) {
    auto port = makePort();
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    {
        RawSocket server = acceptAndPrompt();
        ASSERT_EQ(server.read(10), frameBytes("Kestrels"));
        server.send(frameBytes("ENTER CLIENT ADDRESS"));
        ASSERT_EQ(server.read(4), frameBytes("42"));
        server.send(frameBytes("READY"));
        port->sendOutput(L"ping", nullptr, false);
        ASSERT_EQ(server.read(4), "ping");
    }
    EXPECT_TRUE(watcher.waitForEmptyPiece());
    EXPECT_EQ(state(*port)[2], L"0");

    port->setPortState(L"********,1,1");
    RawSocket again = acceptAndPrompt();
    EXPECT_EQ(again.read(10), frameBytes("Kestrels"));
}

TEST_F(ClientPortTest, RefusedStateTextChangesNothing) {
    auto port = makePort();
    struct Case {
        const wchar_t* text;
        bool conversion;
    } const cases[] = {
        {L"Secret,1", false}, {L"Secret,1,0,0", false}, {L"Secret,word,0", true}, {L"Secret,1,2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToString(c.text));
        try {
            port->setPortState(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const HVXConversionException& e) {
            EXPECT_TRUE(c.conversion);
            EXPECT_EQ(std::string(e.what()).find("Secret"), std::string::npos) << e.what();
        } catch (const HVXInvalidArgumentException& e) {
            EXPECT_FALSE(c.conversion);
            EXPECT_EQ(std::string(e.what()).find("Secret"), std::string::npos) << e.what();
        }
    }
    // Giving the mask back keeps the password too.
    port->setPortState(L"********,1,0");
    ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    RawSocket server = acceptAndPrompt();
    EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
}

TEST_F(ClientPortTest, PasswordComesFromTheSettingsOrTheStateText) {
    namespace reg = platform::registry;
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, kNetworkSettingsPath, kTCPPortPasswordValue, L"Osprey-4"),
              0u);
    auto fromSettings = makePort();
    auto fromState = makePort();
    reg::UniqueKey key;
    ASSERT_EQ(reg::openKey(reg::kLocalMachine, kNetworkSettingsPath, reg::kKeySetValue, key.out()), 0u);
    reg::deleteValue(key.get(), kTCPPortPasswordValue);

    ASSERT_TRUE(fromSettings->addPortWatcher(watcher, 1));
    RawSocket first = acceptAndPrompt();
    EXPECT_EQ(first.read(10), frameBytes("Osprey-4"));

    fromState->setPortState(L"Heron,1,0");
    ASSERT_TRUE(fromState->addPortWatcher(watcher, 1));
    RawSocket second = acceptAndPrompt();
    EXPECT_EQ(second.read(7), frameBytes("Heron"));
}

// Records each piece with the connection it came from.
class SourceWatcher : public PieceWatcher, public IConnectionInputWatcher {
public:
    void onConnectionInput(const std::wstring& key, const std::wstring& input) override {
        {
            std::lock_guard lock(m_mutex);
            m_keys.push_back(key);
        }
        onNewInput(input);
    }
    std::vector<std::wstring> keys() {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_keys;
};

TEST(ClientServerPortTest, ClientPortLogsInToServerPortAndBothWaysWork) {
    // Declared first, so that they outlive the ports' threads that call them: the client port is
    // gone before the server port, which tells its watcher of the connection's end.
    SourceWatcher serverWatcher;
    PieceWatcher clientWatcher;
    RecordingWatcher secondWatcher;
    HVXTCPServerPort server(L"127.0.0.1,0");
    ASSERT_TRUE(server.addPortWatcher(serverWatcher, 0));
    HVXTCPClientPort client(L"127.0.0.1," + std::to_wstring(server.localPort()) + L",5");
    client.sendOutput(L"hello", nullptr, false);
    ASSERT_TRUE(client.addPortWatcher(clientWatcher, 1));
    ASSERT_TRUE(client.addPortWatcher(secondWatcher, 2));
    ASSERT_TRUE(serverWatcher.waitForText(L"hello"));

    std::wstring clientState;
    client.getPortState(clientState);
    const std::vector<std::wstring> fields = split(clientState);
    const std::wstring key = fields[4] + L"," + fields[6];
    EXPECT_EQ(serverWatcher.keys(), std::vector<std::wstring>{key});
    std::wstring serverState;
    server.getPortState(serverState);
    // One connection although two watchers: the second one started nothing.
    EXPECT_EQ(split(serverState)[7], L"1");
    EXPECT_EQ(split(serverState)[8], L"5");

    server.sendOutput(key + L",reply", nullptr, false);
    EXPECT_TRUE(clientWatcher.waitForText(key + L",reply"));

    // A burst queued faster than it is written: texts queued during a write go out with the next one,
    // every one once and in order.
    std::wstring burst = L"hello";
    for (int n = 0; n < 3000; ++n) {
        const std::wstring text = std::to_wstring(n) + L";";
        client.sendOutput(text, nullptr, false);
        burst += text;
    }
    EXPECT_TRUE(serverWatcher.waitForText(burst));
}

// The watcher lets the port go while texts wait for the login: the manager leaves the port open until
// the server has acknowledged all of them, as a serial port stays until its queue is written.
TEST_F(ClientPortTest, TheManagerClosesAPortOnlyOnceTheServerHasAcknowledgedItsTexts) {
    IPortManager& manager = GetPortManager();
    struct CloseAll {
        IPortManager& manager;
        ~CloseAll() { manager.closeAllPorts(); }
    } closeAll{manager};
    const std::wstring name = L"127.0.0.1," + std::to_wstring(listener.port()) + L",42";
    IPortTalker* talker = manager.openPort(name, HVXPortTCPClient, watcher, 1);
    ASSERT_NE(talker, nullptr);
    RawSocket server = acceptAndPrompt();
    ASSERT_TRUE(talker->sendOutput(L"first;", nullptr, false));
    ASSERT_TRUE(talker->sendOutput(L"second;", nullptr, false));
    manager.removePortWatcher(name, watcher);
    EXPECT_EQ(manager.getWatcherCount(name), 1u);
    manager.closePort(name);
    ASSERT_EQ(manager.portNames(HVXPortTCPClient), std::vector<std::wstring>{name})
        << "closed with texts waiting";

    EXPECT_EQ(server.read(10), frameBytes("Kestrels"));
    server.send(frameBytes("ENTER CLIENT ADDRESS"));
    EXPECT_EQ(server.read(4), frameBytes("42"));
    server.send(frameBytes("READY"));
    EXPECT_EQ(server.read(13), "first;second;");
    EXPECT_TRUE(waitFor([&] { return manager.getWatcherCount(name) == 0; }));
    manager.closePort(name);
    EXPECT_TRUE(manager.portNames(HVXPortTCPClient).empty());
    for (const porttest::LoggedError& error : porttest::LogRecorder::instance().errors())
        EXPECT_EQ(error.what.find("discarded"), std::string::npos) << error.what;
}

TEST(TCPPortManagerTest, ManagerBuildsBothKindsByName) {
    IPortManager& manager = GetPortManager();
    RecordingWatcher watcher;
    // The ports go before the watcher they call, however the test ends.
    struct CloseAll {
        IPortManager& manager;
        ~CloseAll() { manager.closeAllPorts(); }
    } closeAll{manager};
    IPortTalker* server = manager.openPort(L"127.0.0.1,0", HVXPortTCPServer, watcher, 1);
    ASSERT_NE(server, nullptr);
    const auto* serverPort = dynamic_cast<HVXTCPServerPort*>(server);
    ASSERT_NE(serverPort, nullptr);
    const std::wstring clientName = L"127.0.0.1," + std::to_wstring(serverPort->localPort()) + L",9";
    ASSERT_NE(manager.openPort(clientName, HVXPortTCPClient, watcher, 1), nullptr);
    EXPECT_EQ(manager.portNames(HVXPortTCPServer), std::vector<std::wstring>{L"127.0.0.1,0"});
    EXPECT_EQ(manager.portNames(HVXPortTCPClient), std::vector<std::wstring>{clientName});
    EXPECT_THROW(manager.createPort(L"127.0.0.1", HVXPortTCPServer), HVXInvalidArgumentException);
}

} // namespace
