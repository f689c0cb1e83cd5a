#include "PortTestSupport.h"
#include "TcpTestSupport.h"

#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "hvxports/NetworkSettings.h"
#include "platform/system/Registry.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <condition_variable>
#include <deque>
#include <poll.h>
#include <mutex>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace HVXCMN;
using porttest::frameBytes;
using porttest::RawSocket;
using porttest::RecordingWatcher;

namespace {

constexpr std::chrono::milliseconds kShortLoginLimit{200};

std::vector<std::wstring> split(const std::wstring& text) {
    std::vector<std::wstring> fields;
    ParseStringW(text, L',', fields);
    return fields;
}

// Records each piece of input with the connection it came from.
class SourceRecordingWatcher : public RecordingWatcher, public IConnectionInputWatcher {
public:
    void onConnectionInput(const std::wstring& key, const std::wstring& input) override {
        {
            std::lock_guard lock(m_mutex);
            m_byKey[key] += input;
        }
        onNewInput(input);
    }
    std::wstring textFrom(const std::wstring& key) {
        std::lock_guard lock(m_mutex);
        return m_byKey[key];
    }

private:
    std::mutex m_mutex;
    std::map<std::wstring, std::wstring> m_byKey;
};

// Notes, in the order it hears of them, "in <key>" for each login and "end <key>" for each end.
class EventWatcher : public IPortWatcher, public IConnectionInputWatcher {
public:
    void onNewInput(const std::wstring&) override {}
    void onConnectionInput(const std::wstring&, const std::wstring&) override {}
    void onConnectionLoggedIn(const std::wstring& key, const std::wstring&) override { note(L"in " + key); }
    void onConnectionEnded(const std::wstring& key) override { note(L"end " + key); }
    // Waits until every one of the events has been heard of; the events heard so far.
    std::vector<std::wstring> waitFor(const std::vector<std::wstring>& wanted) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, porttest::kDeadline, [&] {
            return std::all_of(wanted.begin(), wanted.end(), [&](const std::wstring& event) {
                return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
            });
        });
        return m_events;
    }

private:
    void note(std::wstring event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_events;
};

// The descriptor of the socket listening on 127.0.0.1:port, or -1.
int listeningSocket(std::uint16_t port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        socklen_t size = sizeof local;
        int listening = 0;
        socklen_t flagSize = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 && listening)
            return fd;
    }
    return -1;
}

class ServerPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        porttest::LogRecorder::instance().clear();
        port = std::make_unique<HVXTCPServerPort>(L"127.0.0.1,0");
        ASSERT_NE(port->localPort(), 0);
        ASSERT_TRUE(port->addPortWatcher(watcher, 1));
    }

    RawSocket connect(const char* from = nullptr) { return RawSocket::connectTo(port->localPort(), from); }

    // A peer that holds a login place: the start of a frame, and nothing more.
    RawSocket holdingPeer(const char* from) {
        RawSocket peer = connect(from);
        EXPECT_EQ(peer.read(16), frameBytes("ENTER PASSWORD"));
        peer.send("\xFE");
        return peer;
    }

    RawSocket loggedInClient(const std::string& clientAddress, const char* from = nullptr) {
        RawSocket client = connect(from);
        EXPECT_TRUE(client.logIn("Kestrels", clientAddress));
        return client;
    }

    std::vector<std::wstring> state() {
        std::wstring text;
        port->getPortState(text);
        return split(text);
    }

    // Waits until the table holds that many connections.
    bool waitForConnections(std::size_t count) { return port->waitForConnections(count, porttest::kDeadline); }

    // For a client that has read the password prompt: sends the password and the client address, and
    // returns what the server answers to the address ("READY", or nothing when it refuses).
    static std::string finishLogin(const RawSocket& client, const std::string& clientAddress) {
        client.send(frameBytes("Kestrels"));
        if (client.read(22) != frameBytes("ENTER CLIENT ADDRESS"))
            return "no address prompt";
        client.send(frameBytes(clientAddress));
        return client.read(7);
    }

    void select(int number, bool remove = false) {
        port->setPortState(L"********,1,0.0.0.0,0," + std::to_wstring(number) + (remove ? L",1" : L",0"));
    }

    void send(const std::wstring& key, const std::wstring& text) {
        port->sendOutput(key + L"," + text, nullptr, false);
    }

    SourceRecordingWatcher watcher;
    std::unique_ptr<HVXTCPServerPort> port;
};

TEST_F(ServerPortTest, LoginTakesTheExactPasswordThenAnyClientAddress) {
    RawSocket client = connect();
    EXPECT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
    // A password that differs only in letter case is wrong; the server waits for another one.
    client.send(frameBytes("kestrels"));
    EXPECT_EQ(client.read(18), frameBytes("INVALID PASSWORD"));
    EXPECT_EQ(state()[4], L"1");
    client.send(frameBytes("Kestrels"));
    EXPECT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    client.send(frameBytes("gateway 7"));
    EXPECT_EQ(client.read(7), frameBytes("READY"));

    const std::vector<std::wstring> fields = state();
    const std::vector<std::wstring> key = split(client.localKey());
    const std::vector<std::wstring> expected = {L"********", L"1",   L"1", L"1",        L"0",
                                                key[0],      key[1], L"1", L"gateway 7"};
    EXPECT_EQ(fields, expected);
}

TEST_F(ServerPortTest, WithoutPasswordTheLoginStartsWithTheClientAddress) {
    port->setPortState(L"********,0,0.0.0.0,0,1,0");
    RawSocket client = connect();
    EXPECT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    client.send(frameBytes("3"));
    EXPECT_EQ(client.read(7), frameBytes("READY"));
}

TEST_F(ServerPortTest, FramesAreAssembledFromPiecesAndOneReadMayHoldSeveral) {
    RawSocket client = connect();
    ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
    // Text after a begun frame belongs to it, so this password is "Kesxxtrels".
    client.send("\xFE"
                "Kes");
    client.send("xx");
    client.send("trels\xFF");
    EXPECT_EQ(client.read(18), frameBytes("INVALID PASSWORD"));
    client.send("\xFEKest");
    client.send("rels\xFF");
    EXPECT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    // The address frame and the first input in one piece: the input is not lost with the frame.
    client.send("\xFE"
                "12\xFF"
                "first");
    EXPECT_EQ(client.read(7), frameBytes("READY"));
    ASSERT_TRUE(watcher.waitForLength(5));
    EXPECT_EQ(watcher.text(), L"first");
    EXPECT_EQ(state().back(), L"12");
}

TEST_F(ServerPortTest, InputOfLoggedInConnectionsReachesEveryWatcherWithItsSource) {
    RecordingWatcher second;
    porttest::WatcherRemoval removeSecond(*port, second);
    ASSERT_TRUE(port->addPortWatcher(second, 2));
    RawSocket a = loggedInClient("1");
    RawSocket b = loggedInClient("2");
    // Markers mean nothing after the login.
    a.send("a1\xFE\xFF");
    b.send("b1");
    ASSERT_TRUE(watcher.waitForLength(6));
    ASSERT_TRUE(second.waitForLength(6));
    EXPECT_EQ(watcher.textFrom(a.localKey()), L"a1\u00FE\u00FF");
    EXPECT_EQ(watcher.textFrom(b.localKey()), L"b1");
    EXPECT_EQ(second.text().size(), 6u);
}

TEST_F(ServerPortTest, OutputGoesWholeToTheNamedLoggedInConnectionOnly) {
    RawSocket a = loggedInClient("1");
    RawSocket b = connect();
    ASSERT_EQ(b.read(16), frameBytes("ENTER PASSWORD"));

    send(b.localKey(), L"not logged in");
    send(L"10.1.2.3,99", L"no such connection");
    send(a.localKey(), L"to a");
    EXPECT_EQ(a.read(a.localKey().size() + 5), WStringToString(a.localKey()) + ",to a");

    b.send(frameBytes("Kestrels"));
    ASSERT_EQ(b.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    b.send(frameBytes("2"));
    const std::string expected = frameBytes("READY") + WStringToString(b.localKey()) + ",to b";
    ASSERT_EQ(b.read(7), frameBytes("READY"));
    send(b.localKey(), L"to b");
    EXPECT_EQ(b.read(expected.size() - 7), WStringToString(b.localKey()) + ",to b");

    EXPECT_THROW(port->sendOutput(L"127.0.0.1,5", nullptr, false), HVXInvalidArgumentException);
}

TEST_F(ServerPortTest, StateTextDescribesTheSelectedOrTheLastConnection) {
    EXPECT_TRUE(state().empty());
    RawSocket a = loggedInClient("1");
    RawSocket b = loggedInClient("2");
    EXPECT_EQ(state()[2], L"2");
    EXPECT_EQ(state()[6], split(b.localKey())[1]);
    EXPECT_EQ(state()[7], L"2");
    select(1);
    EXPECT_EQ(state()[6], split(a.localKey())[1]);
    EXPECT_EQ(state()[8], L"1");
}

TEST_F(ServerPortTest, RefusedStateTextChangesNothing) {
    RawSocket a = loggedInClient("1");
    RawSocket b = loggedInClient("2");
    select(1);
    const std::vector<std::wstring> before = state();

    struct Case {
        const wchar_t* text;
        const char* what; // part of the technical text
        bool conversion;
    } const cases[] = {
        {L"Secret,1,0.0.0.0,0,1", "incorrect number of arguments", false},
        {L"Secret,2,0.0.0.0,0,2,0", "unable to convert", true},
        {L"Secret,1,0.0.0.0,0,x,1", "Connection Number:x is not an integer!", true},
        {L"Secret,1,0.0.0.0,0,1.5,1", "Connection Number:1.5 is not an integer!", true},
        {L"Secret,1,0.0.0.0,0,3,1", "Connection Number:3 is invalid!", false},
        {L"Secret,1,10.9.9.9,1,1,1", "Connection ID:10.9.9.9,1 is no longer in the list!", false},
        {L"Secret,1,0.0.0.0,0,0,1", "is no longer in the list!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToString(c.text));
        try {
            port->setPortState(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const HVXConversionException& e) {
            EXPECT_TRUE(c.conversion);
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("Secret"), std::string::npos) << "password in " << e.what();
        } catch (const HVXInvalidArgumentException& e) {
            EXPECT_FALSE(c.conversion);
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("Secret"), std::string::npos) << "password in " << e.what();
        }
        EXPECT_EQ(state(), before);
    }
    // The password stayed too: a new client logs in with the old one.
    RawSocket c = loggedInClient("3");
    EXPECT_TRUE(a.valid() && b.valid() && c.valid());
}

TEST_F(ServerPortTest, RemovalTakesTheAddressedConnectionAndKeepsAcceptanceOrder) {
    // Keys whose text order is the reverse of the acceptance order.
    RawSocket a = loggedInClient("1", "127.0.0.3");
    RawSocket b = loggedInClient("2", "127.0.0.2");
    RawSocket c = loggedInClient("3", "127.0.0.1");

    select(1, true);
    EXPECT_TRUE(a.waitForClose());
    // The last accepted one is selected now, and the others moved up.
    EXPECT_EQ(state()[5], L"127.0.0.1");
    EXPECT_EQ(state()[2], L"2");
    EXPECT_EQ(state()[7], L"2");
    select(1);
    EXPECT_EQ(state()[5], L"127.0.0.2");
    EXPECT_EQ(state()[2], L"1");

    select(2, true);
    EXPECT_TRUE(c.waitForClose());
    select(1);
    EXPECT_EQ(state()[5], L"127.0.0.2");
    EXPECT_EQ(state()[7], L"1");
    send(b.localKey(), L"still here");
    EXPECT_EQ(b.read(b.localKey().size() + 11), WStringToString(b.localKey()) + ",still here");
}

TEST_F(ServerPortTest, PasswordIsMaskedAndReachesNewConnectionsAndTheSelectedOne) {
    RawSocket waiting = connect();
    ASSERT_EQ(waiting.read(16), frameBytes("ENTER PASSWORD"));
    port->setPortState(L"Swift,1," + waiting.localKey() + L",1,0");
    EXPECT_EQ(state()[0], L"********");
    // Giving the mask back keeps the password.
    port->setPortState(L"********,1," + waiting.localKey() + L",1,0");

    waiting.send(frameBytes("Kestrels"));
    EXPECT_EQ(waiting.read(18), frameBytes("INVALID PASSWORD"));
    waiting.send(frameBytes("Swift"));
    EXPECT_EQ(waiting.read(22), frameBytes("ENTER CLIENT ADDRESS"));

    RawSocket next = connect();
    ASSERT_EQ(next.read(16), frameBytes("ENTER PASSWORD"));
    next.send(frameBytes("Swift"));
    EXPECT_EQ(next.read(22), frameBytes("ENTER CLIENT ADDRESS"));
}

TEST(ServerPortSettingsTest, LoginPasswordComesFromTheSettings) {
    namespace reg = platform::registry;
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, kNetworkSettingsPath, kTCPPortPasswordValue, L"Osprey-4"),
              0u);
    RecordingWatcher watcher;
    HVXTCPServerPort port(L"127.0.0.1,0");
    ASSERT_TRUE(port.addPortWatcher(watcher, 1));
    RawSocket old = RawSocket::connectTo(port.localPort());
    ASSERT_EQ(old.read(16), frameBytes("ENTER PASSWORD"));
    old.send(frameBytes("Kestrels"));
    EXPECT_EQ(old.read(18), frameBytes("INVALID PASSWORD"));
    RawSocket client = RawSocket::connectTo(port.localPort());
    EXPECT_TRUE(client.logIn("Osprey-4", "1"));

    reg::UniqueKey key;
    ASSERT_EQ(reg::openKey(reg::kLocalMachine, kNetworkSettingsPath, reg::kKeySetValue, key.out()), 0u);
    reg::deleteValue(key.get(), kTCPPortPasswordValue);
}

TEST_F(ServerPortTest, LoginNotCompletedInTimeIsDroppedAndLeavesTheTable) {
    port->setLoginTimeLimit(kShortLoginLimit);
    port->setPasswordRefusal(3, std::chrono::milliseconds(0));
    RawSocket loggedIn = loggedInClient("1");
    RawSocket partial = connect();
    ASSERT_EQ(partial.read(16), frameBytes("ENTER PASSWORD"));
    partial.send("\xFEKest");
    RawSocket silent = connect();
    RawSocket wrong = connect();
    ASSERT_EQ(wrong.read(16), frameBytes("ENTER PASSWORD"));
    wrong.send(frameBytes("guess"));
    ASSERT_EQ(wrong.read(18), frameBytes("INVALID PASSWORD"));

    EXPECT_TRUE(partial.waitForClose());
    EXPECT_TRUE(silent.waitForClose());
    EXPECT_TRUE(wrong.waitForClose());
    EXPECT_TRUE(waitForConnections(1));
    // A logged-in connection has no time limit.
    send(loggedIn.localKey(), L"alive");
    EXPECT_EQ(loggedIn.read(loggedIn.localKey().size() + 6), WStringToString(loggedIn.localKey()) + ",alive");
}

TEST_F(ServerPortTest, LoginTimeLimitCountsFromTheStartWhateverComesMeanwhile) {
    port->setLoginTimeLimit(std::chrono::milliseconds(500));
    RawSocket slow = connect();
    ASSERT_EQ(slow.read(16), frameBytes("ENTER PASSWORD"));
    slow.send("\xFE");
    // A byte of the frame whenever 100 ms pass without the end; the connection is dropped all the same.
    const auto deadline = std::chrono::steady_clock::now() + porttest::kDeadline;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        closed = slow.waitForClose(std::chrono::milliseconds(100));
        try {
            if (!closed)
                slow.send("K");
        } catch (const std::runtime_error&) {
            closed = true; // ended between the two
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(waitForConnections(0));
}

TEST_F(ServerPortTest, EndedConnectionsLeaveTheTableAndTheOthersMoveUp) {
    port->setLoginTimeLimit(std::chrono::milliseconds(300));
    port->setPasswordRefusal(1, std::chrono::milliseconds(0));
    // One way to end each; the survivors keep their acceptance order.
    struct Case {
        const char* how;
        std::function<void(RawSocket&)> end;
    };
    const Case cases[] = {
        {"the client closes after its login", [](RawSocket& c) { c.close(); }},
        {"the client closes during its login", [](RawSocket& c) { c.send("\xFEKe"); c.close(); }},
        {"the login runs out of time", [](RawSocket& c) { c.send("\xFEKe"); }},
        {"the password is wrong", [](RawSocket& c) { c.send(frameBytes("guess")); }},
    };
    RawSocket first = loggedInClient("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        RawSocket ending = c.how == std::string("the client closes after its login") ? loggedInClient("2")
                                                                                     : connect();
        if (c.how != std::string("the client closes after its login")) {
            ASSERT_EQ(ending.read(16), frameBytes("ENTER PASSWORD"));
        }
        RawSocket last = loggedInClient("3");
        c.end(ending);
        EXPECT_TRUE(waitForConnections(2));
        select(2);
        EXPECT_EQ(state()[5] + L"," + state()[6], last.localKey());
        EXPECT_EQ(state()[2], L"2");
        port->setPortState(L"********,1," + last.localKey() + L",1,1");
        EXPECT_TRUE(last.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(1));
    EXPECT_EQ(state()[5] + L"," + state()[6], first.localKey());
}

TEST_F(ServerPortTest, WrongPasswordsAreAnsweredLateLoggedWithThePeerAndEndTheConnection) {
    port->setPasswordRefusal(3, std::chrono::milliseconds(0));
    RawSocket client = connect();
    ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
    for (const char* guess : {"guess-one", "guess-two"}) {
        client.send(frameBytes(guess));
        EXPECT_EQ(client.read(18), frameBytes("INVALID PASSWORD"));
    }
    client.send(frameBytes("guess-three"));
    EXPECT_TRUE(client.waitForClose());
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("wrong password"));
    int refusals = 0;
    for (const porttest::LoggedError& error : porttest::LogRecorder::instance().errors()) {
        if (error.what.find("wrong password") == std::string::npos)
            continue;
        ++refusals;
        EXPECT_NE(error.what.find(WStringToString(client.localKey())), std::string::npos) << error.what;
        EXPECT_EQ(error.what.find("guess"), std::string::npos) << error.what;
    }
    // The three make a run: its first is logged as it comes, its count with the end of the run.
    EXPECT_EQ(refusals, 1);

    // The refusal waits: a login that runs out of time meanwhile never hears it.
    port->setPasswordRefusal(3, std::chrono::hours(1));
    port->setLoginTimeLimit(kShortLoginLimit);
    RawSocket hasty = connect();
    ASSERT_EQ(hasty.read(16), frameBytes("ENTER PASSWORD"));
    hasty.send(frameBytes("guess") + frameBytes("Kestrels"));
    EXPECT_EQ(hasty.read(18), "");
    EXPECT_TRUE(hasty.waitForClose());
}

TEST_F(ServerPortTest, ConnectionsBeyondTheLoginsInProgressAreRefused) {
    port->setMaxLoginsInProgress(2);
    RawSocket a = connect();
    RawSocket b = connect();
    ASSERT_EQ(a.read(16), frameBytes("ENTER PASSWORD"));
    ASSERT_EQ(b.read(16), frameBytes("ENTER PASSWORD"));
    RawSocket refused = connect();
    EXPECT_EQ(refused.read(16), "");
    EXPECT_TRUE(refused.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("too many logins in progress"));
    EXPECT_EQ(state()[7], L"2");

    // A completed login makes room.
    ASSERT_EQ(finishLogin(a, "1"), frameBytes("READY"));
    RawSocket next = connect();
    EXPECT_EQ(next.read(16), frameBytes("ENTER PASSWORD"));
}

// How many logged errors contain the fragment.
long loggedWith(const std::string& fragment) {
    const auto errors = porttest::LogRecorder::instance().errors();
    return std::count_if(errors.begin(), errors.end(), [&](const porttest::LoggedError& error) {
        return error.what.find(fragment) != std::string::npos;
    });
}

// A peer trying again and again must not fill the log: a run of refusals is logged once as it begins,
// and how many it had when it ends, the latest with the port.
TEST_F(ServerPortTest, ARunOfRefusalsIsLoggedOnceAndItsCountWithTheEndOfThePort) {
    enum class Refused { AtAccept, AtLogin, AtPassword };
    struct Case {
        const char* what;
        Refused at;
        const char* first;   // the run's first line
        const char* counted; // its last: "5 <counted> in a run that began with '<first key>'"
        const char* cause;
    };
    const Case cases[] = {
        {"every login place taken", Refused::AtAccept, "connection from '", "connections refused",
         "too many logins in progress"},
        {"every logged-in place taken", Refused::AtLogin, "login of '", "logins refused", "too many connections"},
        {"a wrong password", Refused::AtPassword, "wrong password from '", "wrong passwords",
         "invalid password"},
    };
    constexpr int kRefusals = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        porttest::LogRecorder::instance().clear();
        RecordingWatcher recording; // outlives the port that calls it
        HVXTCPServerPort server(L"127.0.0.1,0");
        ASSERT_TRUE(server.addPortWatcher(recording, 1));
        RawSocket holder;
        if (c.at == Refused::AtLogin) {
            server.setPortLimits(1, HVXTCPServerPort::kDefaultMaxQueuedInput);
            holder = RawSocket::connectTo(server.localPort(), "127.0.0.31");
            ASSERT_TRUE(holder.logIn("Kestrels", "1"));
        } else if (c.at == Refused::AtAccept) {
            server.setMaxLoginsInProgress(0);
        } else {
            server.setPasswordRefusal(1, std::chrono::milliseconds(0));
        }
        std::wstring firstKey;
        for (int i = 0; i < kRefusals; ++i) {
            RawSocket refused = RawSocket::connectTo(server.localPort(), "127.0.0.31");
            if (firstKey.empty())
                firstKey = refused.localKey();
            if (c.at == Refused::AtLogin) {
                ASSERT_EQ(refused.read(16), frameBytes("ENTER PASSWORD"));
                EXPECT_EQ(finishLogin(refused, "9"), "");
            } else if (c.at == Refused::AtPassword) {
                ASSERT_EQ(refused.read(16), frameBytes("ENTER PASSWORD"));
                refused.send(frameBytes("guess"));
            }
            EXPECT_TRUE(refused.waitForClose());
        }
        EXPECT_EQ(loggedWith(c.first), 1);
        EXPECT_EQ(loggedWith(c.cause), 1);

        server.disconnect();
        const std::string counted = std::to_string(kRefusals) + " " + c.counted +
                                    " in a run that began with '" + WStringToString(firstKey) + "' due to " +
                                    c.cause;
        EXPECT_EQ(loggedWith(counted), 1) << counted;
    }
}

// A run ends once the login time limit passes without a refusal of its kind: its count is logged then,
// and the next refusal begins a run of its own.
TEST_F(ServerPortTest, ARunOfRefusalsEndsWhenTheLoginTimeLimitPassesWithoutOne) {
    port->setLoginTimeLimit(std::chrono::seconds(3));
    port->setMaxLoginsInProgress(0);
    const auto refuse = [&] {
        RawSocket refused = connect();
        EXPECT_TRUE(refused.waitForClose());
    };
    for (int i = 0; i < 3; ++i)
        refuse();
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("3 connections refused in a run"));
    refuse();
    EXPECT_EQ(loggedWith("HandleAccept() : connection from '"), 2);
}

TEST_F(ServerPortTest, OneAddressHoldsOnlyItsShareOfLoginsAndConnections) {
    port->setMaxLoginsInProgress(10);
    port->setAddressLimits(2, 2);
    RawSocket a = connect();
    RawSocket b = connect();
    ASSERT_EQ(a.read(16), frameBytes("ENTER PASSWORD"));
    ASSERT_EQ(b.read(16), frameBytes("ENTER PASSWORD"));
    // The third login in progress from the address is refused, though the port has room.
    RawSocket third = connect();
    EXPECT_EQ(third.read(16), "");
    EXPECT_TRUE(third.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("too many logins in progress from the address"));

    ASSERT_EQ(finishLogin(a, "1"), frameBytes("READY"));
    // b and c log in side by side; only one of them finds a place among the logged-in connections.
    RawSocket c = connect();
    ASSERT_EQ(c.read(16), frameBytes("ENTER PASSWORD"));
    ASSERT_EQ(finishLogin(b, "2"), frameBytes("READY"));
    EXPECT_EQ(finishLogin(c, "3"), "");
    EXPECT_TRUE(c.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("too many connections from the address"));
    // Nor is a new connection from that address taken while it holds its share, unless it comes for
    // the client address of one of them.
    RawSocket d = connect();
    ASSERT_EQ(d.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_EQ(finishLogin(d, "9"), "");
    EXPECT_TRUE(d.waitForClose());
    EXPECT_TRUE(waitForConnections(2));

    // A connection that ends gives its place back.
    a.close();
    EXPECT_TRUE(waitForConnections(1));
    RawSocket e = loggedInClient("4");
    EXPECT_TRUE(waitForConnections(2));
}

// Three addresses keep opening logins they never finish; a fourth address still gets in, because an
// address with a login in progress already may not take the places kept for the others.
TEST_F(ServerPortTest, AFewAddressesHoldingSilentLoginsDoNotLockOutAnother) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setMaxLoginsInProgress(6);
    port->setAddressLimits(2, 32);
    std::vector<RawSocket> held;
    for (const char* attacker : {"127.0.0.10", "127.0.0.11", "127.0.0.12"}) {
        SCOPED_TRACE(attacker);
        int taken = 0;
        for (int i = 0; i < 3; ++i) {
            RawSocket peer = connect(attacker);
            if (peer.read(16) == frameBytes("ENTER PASSWORD")) {
                ++taken;
                held.push_back(std::move(peer));
            } else {
                EXPECT_TRUE(peer.waitForClose());
            }
        }
        EXPECT_GE(taken, 1);
        EXPECT_LE(taken, 2);
    }
    EXPECT_EQ(state()[7], std::to_wstring(held.size()));
    EXPECT_LT(held.size(), 6u);

    RawSocket instrument = connect("127.0.0.2");
    ASSERT_EQ(instrument.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_EQ(finishLogin(instrument, "1"), frameBytes("READY"));
}

// The port holds only its number of logged-in connections, whatever their addresses. When every
// place is taken, the connection idle the longest (not the oldest) gives way to a newcomer once it has
// logged in; an address that holds a place, or pushed one out lately, is refused at once.
TEST_F(ServerPortTest, WhenEveryLoggedInPlaceIsTakenTheConnectionIdleLongestGivesWay) {
    port->setLoginTimeLimit(std::chrono::minutes(10)); // how long an address that pushed one out waits
    port->setPortLimits(2, HVXTCPServerPort::kDefaultMaxQueuedInput);
    RawSocket a = loggedInClient("1", "127.0.0.21");
    RawSocket b = loggedInClient("2", "127.0.0.22");
    // a speaks after b's login: b is the idler.
    a.send("x");
    ASSERT_TRUE(watcher.waitForLength(1));
    RawSocket c = connect("127.0.0.23");
    ASSERT_EQ(c.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_EQ(finishLogin(c, "3"), frameBytes("READY"));
    EXPECT_TRUE(b.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("idle longest gave way"));
    EXPECT_TRUE(waitForConnections(2));

    c.close();
    EXPECT_TRUE(waitForConnections(1));
    RawSocket e = loggedInClient("5", "127.0.0.25");
    EXPECT_TRUE(waitForConnections(2));
    struct Case {
        const char* who;
        const char* from;
        bool atTheLogin; // else at the accept
    };
    for (const Case& refused : {Case{"an address that holds a place", "127.0.0.21", true},
                                Case{"an address that pushed one out lately", "127.0.0.23", false}}) {
        SCOPED_TRACE(refused.who);
        RawSocket d = connect(refused.from);
        if (refused.atTheLogin) {
            ASSERT_EQ(d.read(16), frameBytes("ENTER PASSWORD"));
            EXPECT_EQ(finishLogin(d, "9"), "");
        } else {
            EXPECT_EQ(d.read(16), "");
        }
        EXPECT_TRUE(d.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(2));
}

// A login frame, password or client address, longer than any login ends the connection as soon as
// it has grown past the limit, long before the login's deadline; one of the longest allowed is
// still taken as a login frame.
TEST_F(ServerPortTest, ALoginFrameLongerThanAnyLoginEndsTheConnectionAtOnce) {
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordRefusal(3, std::chrono::milliseconds(0));
    const std::string longest(1024, 'x');
    RawSocket accepted = connect();
    ASSERT_EQ(accepted.read(16), frameBytes("ENTER PASSWORD"));
    accepted.send(frameBytes(longest));
    EXPECT_EQ(accepted.read(18), frameBytes("INVALID PASSWORD"));
    EXPECT_EQ(finishLogin(accepted, longest), frameBytes("READY"));
    {
        RawSocket endless = connect();
        ASSERT_EQ(endless.read(16), frameBytes("ENTER PASSWORD"));
        try {
            endless.send("\xFE" + longest);
            for (int i = 0; i < 64; ++i)
                endless.send(longest);
        } catch (const std::runtime_error&) {
            // Reset by the port while it still sent.
        }
        EXPECT_TRUE(endless.waitForClose());
    }
    {
        RawSocket client = connect();
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        client.send(frameBytes("Kestrels"));
        ASSERT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
        try {
            client.send("\xFE" + longest + "x");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(client.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(1));
}

TEST_F(ServerPortTest, LoginWhoseFirstByteIsLateIsDropped) {
    port->setFirstByteTimeLimit(std::chrono::milliseconds(200));
    RawSocket silent = connect();
    RawSocket prompt = connect();
    ASSERT_EQ(prompt.read(16), frameBytes("ENTER PASSWORD"));
    prompt.send("\xFE");
    EXPECT_TRUE(silent.waitForClose());
    // The other has the whole login time limit once it has begun.
    prompt.send("Kestrels\xFF");
    ASSERT_EQ(prompt.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    prompt.send(frameBytes("1"));
    EXPECT_EQ(prompt.read(7), frameBytes("READY"));
}

// Peers of as many addresses as there are places each hold one login they never finish. A newcomer
// of another address takes the place of the one that has waited longest; the address turned away
// may not push out another in turn, nor may an address that has a login in progress already.
TEST_F(ServerPortTest, WhenEveryLoginPlaceIsTakenTheLongestWaitingGivesWay) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordGrace(std::chrono::milliseconds(0));
    port->setMaxLoginsInProgress(3);
    std::vector<RawSocket> holders;
    for (const char* from : {"127.0.0.10", "127.0.0.11", "127.0.0.12"}) {
        holders.push_back(connect(from));
        ASSERT_EQ(holders.back().read(16), frameBytes("ENTER PASSWORD"));
        holders.back().send("\xFE");
    }

    RawSocket instrument = connect("127.0.0.2");
    ASSERT_EQ(instrument.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(holders[0].waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("gave way"));
    EXPECT_EQ(finishLogin(instrument, "1"), frameBytes("READY"));

    // The place the login freed goes to another holder; then every place is taken again.
    holders.push_back(connect("127.0.0.13"));
    ASSERT_EQ(holders.back().read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(waitForConnections(4));
    struct Case {
        const char* who;
        const char* from;
    };
    for (const Case& c : {Case{"the address just turned away", "127.0.0.10"},
                          Case{"an address with a login in progress", "127.0.0.11"}}) {
        SCOPED_TRACE(c.who);
        RawSocket refused = connect(c.from);
        EXPECT_EQ(refused.read(16), "");
        EXPECT_TRUE(refused.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(4));
}

// A login that has not completed within its first seconds gives way to a newcomer, the longest
// waiting first, whether it has passed its password or sits at the client address prompt, whatever
// its address and however often newcomers of one address come: what counts is what the login does,
// so peers that come back from ever new addresses, or that know the password, cannot hold the places.
TEST_F(ServerPortTest, WhichLoginsInProgressGiveWayToANewcomer) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordGrace(std::chrono::milliseconds(0));
    port->setMaxLoginsInProgress(2);
    const auto hold = [&](const char* from, const std::string& bytes) {
        RawSocket holder = connect(from);
        EXPECT_EQ(holder.read(16), frameBytes("ENTER PASSWORD"));
        holder.send(bytes);
        return holder;
    };
    // Each newcomer pushes out the first of these; the ones that come back join at the end.
    std::deque<RawSocket> waiting;
    waiting.push_back(hold("127.0.0.11", "\xFE"));
    waiting.push_back(hold("127.0.0.10", frameBytes("Kestrels")));
    ASSERT_EQ(waiting.back().read(22), frameBytes("ENTER CLIENT ADDRESS"));

    RawSocket first = connect("127.0.0.2");
    ASSERT_EQ(first.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(waiting.front().waitForClose());
    waiting.pop_front();
    EXPECT_EQ(finishLogin(first, "1"), frameBytes("READY"));
    // Holders come back to the place each login freed, from the address turned away and from ones
    // that lost none; each gives way in turn, to the same newcomer address, the one past its password
    // first.
    struct Case {
        const char* from;
        const char* client;
    };
    for (const Case& c : {Case{"127.0.0.11", "2"}, Case{"127.0.0.12", "3"}, Case{"127.0.0.13", "4"}}) {
        SCOPED_TRACE(c.from);
        waiting.push_back(hold(c.from, "\xFE"));
        EXPECT_TRUE(waitForConnections(3));
        RawSocket next = connect("127.0.0.2");
        ASSERT_EQ(next.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_TRUE(waiting.front().waitForClose());
        waiting.pop_front();
        EXPECT_EQ(finishLogin(next, c.client), frameBytes("READY"));
        next.close();
        EXPECT_TRUE(waitForConnections(2));
    }
}

// A login in its first seconds, past its password or not, gives way only to a newcomer of an address
// whose login completed lately, and never when a login of its own address did: peers coming from
// ever new addresses, who complete none, cannot push out a client's login before it could answer,
// and a client, once it has logged in, is out of reach of those that have. Such a newcomer pushes one
// out once in the grace, whatever its login does, so peers that log in and leave at once cannot push
// out every login before it answers.
TEST_F(ServerPortTest, ALoginInItsFirstSecondsGivesWayOnlyToANewcomerWhoseAddressCompletedOneLately) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordGrace(std::chrono::minutes(10));
    port->setAnswerTime(std::chrono::milliseconds(0));
    port->setMaxLoginsInProgress(1);
    int rotated = 0;
    // A peer that only holds the place, from the next address of a pool.
    const auto holder = [&] { return holdingPeer(("127.0.1." + std::to_string(++rotated)).c_str()); };
    const auto refusedAtOnce = [&](const char* from) {
        RawSocket refused = connect(from);
        EXPECT_EQ(refused.read(16), "");
        EXPECT_TRUE(refused.waitForClose());
    };

    // The client's first login has the place and has not answered yet: a holder of a new address is
    // turned away.
    {
        RawSocket client = connect("127.0.0.2");
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        refusedAtOnce("127.0.1.200");
        EXPECT_EQ(finishLogin(client, "1"), frameBytes("READY"));
    }
    // The client has logged in lately: a holder in its first seconds gives way to it, once in the
    // grace, though the client's login completes.
    {
        RawSocket held = holder();
        EXPECT_TRUE(waitForConnections(1));
        RawSocket client = connect("127.0.0.2");
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_TRUE(held.waitForClose());
        EXPECT_EQ(finishLogin(client, "1"), frameBytes("READY"));
    }
    EXPECT_TRUE(waitForConnections(0));
    {
        RawSocket held = holder();
        EXPECT_TRUE(waitForConnections(1));
        refusedAtOnce("127.0.0.2");
    }
    EXPECT_TRUE(waitForConnections(0));
    // Another address logs in; then the client's login in its first seconds does not give way to it,
    // before its password or after.
    loggedInClient("3", "127.0.0.3");
    EXPECT_TRUE(waitForConnections(0));
    {
        RawSocket client = connect("127.0.0.2");
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        refusedAtOnce("127.0.0.3");
        client.send(frameBytes("Kestrels"));
        ASSERT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
        refusedAtOnce("127.0.0.3");
        client.send(frameBytes("1"));
        EXPECT_EQ(client.read(7), frameBytes("READY"));
    }
    EXPECT_TRUE(waitForConnections(0));
    // A newcomer that pushes a holder out and leaves without logging in has spent its push.
    {
        RawSocket held = holder();
        EXPECT_TRUE(waitForConnections(1));
        RawSocket leaving = connect("127.0.0.3");
        ASSERT_EQ(leaving.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_TRUE(held.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(0));
    {
        RawSocket held = holder();
        EXPECT_TRUE(waitForConnections(1));
        refusedAtOnce("127.0.0.3");
    }
    EXPECT_TRUE(waitForConnections(0));
    // A login past its password, of an address that completed none, gives way as well: a peer that
    // knows the password gains no place by giving it.
    loggedInClient("4", "127.0.0.4");
    EXPECT_TRUE(waitForConnections(0));
    RawSocket sitting = holder();
    sitting.send("Kestrels\xFF");
    ASSERT_EQ(sitting.read(22), frameBytes("ENTER CLIENT ADDRESS"));
    RawSocket newcomer = connect("127.0.0.4");
    ASSERT_EQ(newcomer.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(sitting.waitForClose());
    EXPECT_EQ(finishLogin(newcomer, "4"), frameBytes("READY"));
}

// A peer that held a place without completing its login comes back at once: its address's logins
// give way to any newcomer whose address lost none, even in their first seconds, so that a client's
// first login gets in while such peers refill every place as fast as it frees.
TEST_F(ServerPortTest, LoginsOfAnAddressThatHeldAPlaceLatelyGiveWayAtOnce) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordGrace(std::chrono::milliseconds(0));
    port->setMaxLoginsInProgress(1);
    const auto holder = [&] { return holdingPeer("127.0.0.10"); };
    RawSocket held = holder();
    {
        RawSocket client = connect("127.0.0.2");
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_TRUE(held.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(0));
    // Back at once, in its first seconds now; a newcomer that never logged in still takes its place.
    port->setPasswordGrace(std::chrono::minutes(10));
    held = holder();
    EXPECT_TRUE(waitForConnections(1));
    RawSocket client = connect("127.0.0.3");
    ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(held.waitForClose());
    EXPECT_EQ(finishLogin(client, "3"), frameBytes("READY"));
}

// Peers that hold places from many addresses while others log in and leave from as many: the holders'
// logins give way young, to those that have logged in lately, before they could count as stalled, but
// not within their answer time, in which a client's login completes. Once is nothing against an
// address; an address whose logins gave way young twice is one that holds places, and its next login
// gives way at once to a client that has logged in never.
TEST_F(ServerPortTest, AnAddressWhoseLoginsGiveWayYoungAgainAndAgainHoldsNoPlaceAgainstAClient) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordGrace(std::chrono::minutes(10)); // every login stays young
    port->setAnswerTime(std::chrono::minutes(10));
    port->setMaxLoginsInProgress(1);
    const auto holder = [&] {
        RawSocket peer = holdingPeer("127.0.1.50");
        EXPECT_TRUE(waitForConnections(1));
        return peer;
    };
    // Each of these has logged in, so its newcomer may push one young login out.
    const char* const pushers[] = {"127.0.0.3", "127.0.0.4"};
    for (const char* from : pushers)
        loggedInClient("3", from);
    EXPECT_TRUE(waitForConnections(0));
    {
        RawSocket held = holder();
        RawSocket pusher = connect(pushers[0]);
        EXPECT_EQ(pusher.read(16), "") << "a login given way in its answer time";
        EXPECT_TRUE(pusher.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(0));
    port->setAnswerTime(std::chrono::milliseconds(0));
    for (const char* from : pushers) {
        SCOPED_TRACE(from);
        RawSocket held = holder();
        if (from == pushers[1]) {
            // Given way once only: a client that has never logged in cannot push it.
            RawSocket client = connect("127.0.0.6");
            EXPECT_EQ(client.read(16), "");
            EXPECT_TRUE(client.waitForClose());
        }
        RawSocket pusher = connect(from);
        ASSERT_EQ(pusher.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_TRUE(held.waitForClose());
        pusher.close();
        EXPECT_TRUE(waitForConnections(0));
    }
    RawSocket held = holder();
    RawSocket client = connect("127.0.0.5");
    ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_TRUE(held.waitForClose());
    EXPECT_EQ(finishLogin(client, "5"), frameBytes("READY"));
}

// An instrument whose link dropped without the host noticing logs in again from its address: its new
// connection takes the place of the one the host still holds, silent since, whatever places are
// left, and the watchers hear of the earlier one's end before they hear of the new login. A
// connection of that address for another client address is refused as before.
TEST_F(ServerPortTest, AnInstrumentLoggingInAgainFromItsAddressTakesThePlaceOfItsEarlierConnection) {
    struct Held {
        const char* from;
        const char* client;
    };
    struct Case {
        const char* what;
        std::vector<Held> others; // besides the instrument's connection, "5" of 127.0.0.51
    };
    const Case cases[] = {
        {"the places left are kept for other addresses", {{"127.0.0.52", "1"}}},
        {"every place is taken", {{"127.0.0.52", "1"}, {"127.0.0.53", "2"}, {"127.0.0.54", "3"}}},
        {"the address holds its share", {{"127.0.0.51", "6"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared first, so that it outlives the port's threads that tell it of connection ends.
        EventWatcher events;
        HVXTCPServerPort server(L"127.0.0.1,0");
        ASSERT_TRUE(server.addPortWatcher(events, 1));
        server.setPortLimits(4, HVXTCPServerPort::kDefaultMaxQueuedInput);
        server.setAddressLimits(8, 2);
        // Silent as long as it must be: the earlier connection sends nothing after its login.
        server.setLinkSilence(std::chrono::milliseconds(0));
        const auto logIn = [&](const char* from, const char* client) {
            RawSocket socket = RawSocket::connectTo(server.localPort(), from);
            EXPECT_TRUE(socket.logIn("Kestrels", client)) << from << " " << client;
            return socket;
        };
        RawSocket earlier = logIn("127.0.0.51", "5");
        const std::wstring earlierKey = earlier.localKey();
        std::vector<RawSocket> others;
        for (const Held& held : c.others)
            others.push_back(logIn(held.from, held.client));
        ASSERT_TRUE(server.waitForConnections(1 + others.size(), porttest::kDeadline));

        RawSocket again = logIn("127.0.0.51", "5");
        EXPECT_TRUE(earlier.waitForClose());
        const std::wstring ended = L"end " + earlierKey;
        const std::wstring in = L"in " + again.localKey();
        const std::vector<std::wstring> heard = events.waitFor({ended, in});
        const auto endAt = std::find(heard.begin(), heard.end(), ended);
        const auto inAt = std::find(heard.begin(), heard.end(), in);
        ASSERT_NE(endAt, heard.end());
        ASSERT_NE(inAt, heard.end());
        EXPECT_LT(endAt, inAt);
        EXPECT_TRUE(server.waitForConnections(1 + others.size(), porttest::kDeadline));

        RawSocket another = RawSocket::connectTo(server.localPort(), "127.0.0.51");
        ASSERT_EQ(another.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_EQ(finishLogin(another, "7"), "");
        EXPECT_TRUE(another.waitForClose());
    }
}

// A connection that still speaks keeps its client address: a login of its remote address for that
// client address, by another peer or a second instrument set to the same address, is refused,
// however often it comes, and the run is logged once. Once the connection has been silent long
// enough, such a login takes its place.
TEST_F(ServerPortTest, ALoginForTheClientAddressOfAConnectionThatStillSpeaksIsRefused) {
    port->setLinkSilence(std::chrono::minutes(10));
    RawSocket instrument = loggedInClient("5", "127.0.0.51");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawSocket second = connect("127.0.0.51");
        ASSERT_EQ(second.read(16), frameBytes("ENTER PASSWORD"));
        EXPECT_EQ(finishLogin(second, "5"), "");
        EXPECT_TRUE(second.waitForClose());
    }
    instrument.send("still here");
    EXPECT_TRUE(watcher.waitForLength(10));
    EXPECT_EQ(watcher.textFrom(instrument.localKey()), L"still here");
    const auto errors = porttest::LogRecorder::instance().errors();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const porttest::LoggedError& error) {
                                return error.what.find("in use by another connection") != std::string::npos;
                            }),
              1);

    port->setLinkSilence(std::chrono::milliseconds(0));
    RawSocket again = loggedInClient("5", "127.0.0.51");
    EXPECT_TRUE(instrument.waitForClose());
    EXPECT_TRUE(waitForConnections(1));
}

// A peer logging in from ever new addresses when every logged-in place is taken has the idlest
// connection give way to each of its logins. An instrument it so pushed out comes back at once,
// though it took its own place by such a push lately, in the place of a connection that got in so;
// that place passes on no push: the peer's address is refused then.
TEST_F(ServerPortTest, AConnectionPushedOutForIdlenessTakesAPlaceBackFromOneThatGotInSo) {
    port->setLoginTimeLimit(std::chrono::minutes(10)); // how long the pushes are remembered
    port->setPortLimits(2, HVXTCPServerPort::kDefaultMaxQueuedInput);
    RawSocket active = loggedInClient("1", "127.0.0.21");
    RawSocket idle = loggedInClient("2", "127.0.0.22");
    std::size_t heard = 0;
    const auto speak = [&] {
        active.send("x");
        ASSERT_TRUE(watcher.waitForLength(++heard));
    };
    speak();
    // The instrument comes in by pushing out the idle connection.
    RawSocket instrument = loggedInClient("5", "127.0.0.30");
    EXPECT_TRUE(idle.waitForClose());
    speak();
    // The peer's login pushes out the instrument, idle the longest now.
    RawSocket peer = loggedInClient("7", "127.0.0.40");
    EXPECT_TRUE(instrument.waitForClose());
    speak();
    RawSocket back = loggedInClient("5", "127.0.0.30");
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("whose connection was that one"));
    EXPECT_TRUE(waitForConnections(2));
    RawSocket again = connect("127.0.0.40");
    EXPECT_EQ(again.read(16), "");
    EXPECT_TRUE(again.waitForClose());
    active.send("y");
    EXPECT_TRUE(watcher.waitForLength(heard + 1));
}

// Four addresses that may each hold two of the port's six logged-in places cannot take them all:
// two are kept for addresses that hold none, at the accept and at the login alike.
TEST_F(ServerPortTest, LoggedInPlacesAreKeptForAddressesThatHoldNone) {
    port->setPortLimits(6, HVXTCPServerPort::kDefaultMaxQueuedInput);
    port->setAddressLimits(8, 2);
    RawSocket a1 = loggedInClient("1", "127.0.0.31");
    RawSocket a2 = connect("127.0.0.31");
    ASSERT_EQ(a2.read(16), frameBytes("ENTER PASSWORD"));
    RawSocket b1 = loggedInClient("2", "127.0.0.32");
    RawSocket b2 = loggedInClient("3", "127.0.0.32");
    RawSocket c1 = loggedInClient("4", "127.0.0.33");

    EXPECT_EQ(finishLogin(a2, "5"), "");
    EXPECT_TRUE(a2.waitForClose());
    EXPECT_TRUE(porttest::LogRecorder::instance().waitFor("too many connections from the address"));
    RawSocket c2 = connect("127.0.0.33");
    ASSERT_EQ(c2.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_EQ(finishLogin(c2, "9"), "");
    EXPECT_TRUE(c2.waitForClose());

    RawSocket d = loggedInClient("6", "127.0.0.34");
    RawSocket e = loggedInClient("7", "127.0.0.35");
    EXPECT_TRUE(waitForConnections(6));
    // Every place is taken now: a newcomer of an address that holds none gets in all the same, in the
    // place of the connection idle the longest.
    RawSocket f = connect("127.0.0.36");
    ASSERT_EQ(f.read(16), frameBytes("ENTER PASSWORD"));
    EXPECT_EQ(finishLogin(f, "8"), frameBytes("READY"));
    EXPECT_TRUE(a1.waitForClose());
}

// Bytes that never begin a login frame end the login as soon as there are more than a login frame
// may hold, long before its deadline.
TEST_F(ServerPortTest, BytesOutsideLoginFramesEndTheLoginAtOnce) {
    port->setFirstByteTimeLimit(std::chrono::minutes(10));
    port->setLoginTimeLimit(std::chrono::minutes(10));
    port->setPasswordRefusal(3, std::chrono::milliseconds(0));
    const std::string stray(1025, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"before any frame, at once", {stray}},
        {"before any frame, in pieces", {stray.substr(0, 500), stray.substr(500, 500), stray.substr(1000)}},
        {"after the password", {frameBytes("Kestrels") + stray}},
        {"between frames", {frameBytes("guess") + stray.substr(0, 600), stray.substr(600)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawSocket client = connect();
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        try {
            for (const std::string& piece : c.pieces)
                client.send(piece);
        } catch (const std::runtime_error&) {
            // Reset by the port while it still sent.
        }
        EXPECT_TRUE(client.waitForClose());
    }
    EXPECT_TRUE(waitForConnections(0));
}

// A logged-in peer that never reads: once the output the host holds for it would pass the bound,
// the connection is closed and why is logged; a peer that reads is not touched.
TEST_F(ServerPortTest, APeerThatDoesNotReadIsClosedOnceItsUnsentOutputPassesTheBound) {
    constexpr std::size_t kBound = 256 * 1024;
    port->setMaxQueuedOutput(kBound);
    RawSocket reader = loggedInClient("1");
    RawSocket deaf = loggedInClient("2");
    const int small = 4096;
    ::setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::wstring reply(64 * 1024, L'r');
    // Far more than the socket buffers of both ends hold.
    for (int i = 0; i < 64; ++i)
        send(deaf.localKey(), reply);
    EXPECT_TRUE(waitForConnections(1));
    porttest::LoggedError closed;
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("does not read", &closed));
    EXPECT_NE(closed.what.find(WStringToString(deaf.localKey())), std::string::npos) << closed.what;

    send(reader.localKey(), L"still here");
    EXPECT_EQ(reader.read(reader.localKey().size() + 11), WStringToString(reader.localKey()) + ",still here");
}

TEST_F(ServerPortTest, ConnectionClosedOnHearingOfItsLoginStillReceivesEverythingWrittenToIt) {
    // A watcher that turns the client away as soon as it has logged in, as the Ethernet server does
    // with a second client for an address.
    struct Refuser : IPortWatcher, IConnectionInputWatcher {
        HVXTCPServerPort* port = nullptr;
        void onNewInput(const std::wstring&) override {}
        void onConnectionInput(const std::wstring&, const std::wstring&) override {}
        void onConnectionLoggedIn(const std::wstring& key, const std::wstring&) override {
            port->sendOutput(key + L",bye", nullptr, false);
            port->setPortState(L"********,1," + key + L",1,1");
        }
    } refuser;
    refuser.port = port.get();
    porttest::WatcherRemoval removeRefuser(*port, refuser);
    ASSERT_TRUE(port->addPortWatcher(refuser, 2));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        RawSocket client = connect();
        ASSERT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
        client.send(frameBytes("Kestrels"));
        ASSERT_EQ(client.read(22), frameBytes("ENTER CLIENT ADDRESS"));
        // Input the server never reads before it closes must not reset the connection.
        client.send(frameBytes("7") + "unread");
        const std::string bye = WStringToString(client.localKey()) + ",bye";
        EXPECT_EQ(client.read(7 + bye.size()), frameBytes("READY") + bye);
        EXPECT_TRUE(client.waitForClose());
    }
}

// Holds up the delivery thread on its first piece until the test lets it go, then notes how much
// input waited at each piece.
struct HeldWatcher : IPortWatcher {
    explicit HeldWatcher(HVXTCPServerPort& port) : port(port) {}
    void onNewInput(const std::wstring& input) override {
        const std::size_t queued = port.queuedInput();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        received += input.size();
        mostQueued = std::max(mostQueued, queued);
        changed.notify_all();
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    bool waitForReceived(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, porttest::kDeadline, [&] { return received == count; });
    }
    // Lets the watcher go when the scope ends, before its removal waits for the delivery it holds up.
    struct Release {
        HeldWatcher& watcher;
        ~Release() { watcher.release(); }
    };

    HVXTCPServerPort& port;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::size_t received = 0;
    std::size_t mostQueued = 0;
};

// Sends up to `limit` bytes until the server stops taking them (nothing leaves for half a second);
// the bytes sent.
std::size_t sendUntilStalled(const RawSocket& client, std::size_t limit, bool& stalled) {
    const int small = 64 * 1024;
    ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string chunk(16 * 1024, 'x');
    std::size_t sent = 0;
    stalled = false;
    while (sent < limit && !stalled) {
        const ssize_t n = ::send(client.fd(), chunk.data(), std::min(chunk.size(), limit - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error("send failed");
        pollfd writable{client.fd(), POLLOUT, 0};
        stalled = ::poll(&writable, 1, 500) == 0;
    }
    return sent;
}

// Sends the rest of `limit` bytes after `sent`, blocking.
void sendRest(const RawSocket& client, std::size_t sent, std::size_t limit) {
    const std::string chunk(16 * 1024, 'x');
    for (std::size_t more = sent; more < limit;) {
        const std::size_t n = std::min(chunk.size(), limit - more);
        client.send(std::string_view(chunk).substr(0, n));
        more += n;
    }
}

TEST_F(ServerPortTest, FloodFromALoggedInClientWaitsInTheNetworkWhileTheWatcherIsBusy) {
    constexpr std::size_t kBound = 64 * 1024;
    constexpr std::size_t kFlood = 2 * 1024 * 1024;
    port->setMaxQueuedInput(kBound);
    HeldWatcher slow(*port);
    porttest::WatcherRemoval removeSlow(*port, slow);
    const HeldWatcher::Release releaseAtEnd{slow};
    ASSERT_TRUE(port->addPortWatcher(slow, 2));
    RawSocket client = loggedInClient("1");

    // The client sends until the server stops taking its bytes: with the watcher held up, that
    // happens once the bound is reached, long before the whole flood has gone.
    bool stalled = false;
    const std::size_t sent = sendUntilStalled(client, kFlood, stalled);
    EXPECT_TRUE(stalled) << "the server read all " << sent << " bytes";
    EXPECT_LE(port->queuedInput(), kBound + 65534);

    // Let go, the watcher drains the queue and the reading resumes: every byte arrives.
    slow.release();
    std::thread rest([&] { sendRest(client, sent, kFlood); });
    EXPECT_TRUE(slow.waitForReceived(kFlood));
    rest.join();
    {
        std::lock_guard lock(slow.mutex);
        EXPECT_LE(slow.mostQueued, kBound + 65534);
    }
}

// Each client alone stays under its own bound, but together they pass the port's: every connection
// stops being read, and all read on once the watcher has caught up.
TEST_F(ServerPortTest, FloodsOfSeveralClientsTogetherStopAtThePortsBound) {
    constexpr std::size_t kPortBound = 64 * 1024;
    constexpr std::size_t kFlood = 1024 * 1024; // each; within the bound of one connection
    port->setPortLimits(32, kPortBound);
    HeldWatcher slow(*port);
    porttest::WatcherRemoval removeSlow(*port, slow);
    const HeldWatcher::Release releaseAtEnd{slow};
    ASSERT_TRUE(port->addPortWatcher(slow, 2));
    RawSocket clients[] = {loggedInClient("1", "127.0.0.31"), loggedInClient("2", "127.0.0.32")};

    std::size_t sent[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        bool stalled = false;
        sent[i] = sendUntilStalled(clients[i], kFlood, stalled);
        EXPECT_TRUE(stalled) << "the server read all " << sent[i] << " bytes";
    }
    EXPECT_LE(port->queuedInput(), kPortBound + 2 * 65534);

    slow.release();
    std::thread rest([&] {
        for (std::size_t i = 0; i < 2; ++i)
            sendRest(clients[i], sent[i], kFlood);
    });
    EXPECT_TRUE(slow.waitForReceived(2 * kFlood));
    rest.join();
    {
        std::lock_guard lock(slow.mutex);
        EXPECT_LE(slow.mostQueued, kPortBound + 2 * 65534);
    }
}

TEST_F(ServerPortTest, BadInputLeavesTheServerAndOtherConnectionsWorking) {
    port->setLoginTimeLimit(kShortLoginLimit);
    RawSocket good = loggedInClient("1");
    {
        RawSocket garbage = connect();
        garbage.send(std::string("\x00\x01\xFF\xFF garbage \x80\x7F", 15));
        RawSocket noEnd = connect();
        noEnd.send("\xFE"
                   "no end marker");
        noEnd.send("\xFE"
                   "and another");
        RawSocket flood = connect();
        try {
            flood.send("\xFE" + std::string(1 << 20, 'x'));
        } catch (const std::runtime_error&) {
            // Reset by the port once the frame is longer than any login.
        }
        RawSocket midLogin = connect();
        ASSERT_EQ(midLogin.read(16), frameBytes("ENTER PASSWORD"));
        midLogin.send("\xFEKes");
        midLogin.close();
        EXPECT_TRUE(flood.waitForClose());
        EXPECT_TRUE(noEnd.waitForClose());
    }
    good.send("after");
    ASSERT_TRUE(watcher.waitForLength(5));
    EXPECT_EQ(watcher.text(), L"after");
    RawSocket late = loggedInClient("2");
    send(late.localKey(), L"ok");
    EXPECT_EQ(late.read(late.localKey().size() + 3), WStringToString(late.localKey()) + ",ok");
}

TEST_F(ServerPortTest, FailingWatcherIsLoggedAndDeliveryGoesOn) {
    RecordingWatcher failing;
    failing.onInput = [](const std::wstring& input) {
        if (input == L"boom")
            throw std::runtime_error("watcher failed");
    };
    porttest::WatcherRemoval removeFailing(*port, failing);
    ASSERT_TRUE(port->addPortWatcher(failing, 2));
    RawSocket client = loggedInClient("1");
    client.send("boom");
    ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("DataReceivedThread"));
    client.send("next");
    ASSERT_TRUE(failing.waitForLength(8));
    EXPECT_EQ(failing.text(), L"boomnext");
}

TEST_F(ServerPortTest, FailedAcceptIsLoggedAndAcceptingGoesOn) {
    // While no descriptor is left the sanitizers cannot check a type they have not met yet (they probe
    // memory through a pipe). So a port of its own meets an accept failure first, with descriptors to
    // spare: its listening socket is shut down under it.
    {
        RecordingWatcher otherWatcher;
        HVXTCPServerPort other(L"127.0.0.1,0");
        ASSERT_TRUE(other.addPortWatcher(otherWatcher, 1));
        const int listening = listeningSocket(other.localPort());
        ASSERT_GE(listening, 0);
        ::shutdown(listening, SHUT_RDWR);
        ASSERT_TRUE(porttest::LogRecorder::instance().waitFor("HandleAccept"));
        porttest::LogRecorder::instance().clear();
    }

    RawSocket client = RawSocket::unconnected();
    // With the descriptor limit at the lowest free descriptor, accepting fails for want of one.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const bool connected = client.connect(port->localPort());
    porttest::LoggedError error;
    const bool logged = connected && porttest::LogRecorder::instance().waitFor("HandleAccept", &error);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(logged);
    EXPECT_EQ(error.errorCode, static_cast<unsigned>(EMFILE));
    EXPECT_EQ(client.read(16), frameBytes("ENTER PASSWORD"));
}

TEST_F(ServerPortTest, SecondWatcherStartsNothingTwice) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = threads();
    RecordingWatcher second;
    porttest::WatcherRemoval removeSecond(*port, second);
    ASSERT_TRUE(port->addPortWatcher(second, 2));
    EXPECT_EQ(threads(), before);
    RawSocket client = loggedInClient("1");
    EXPECT_EQ(state()[7], L"1");
}

TEST(ServerPortConstructionTest, OptionsAndListeningFailures) {
    for (const wchar_t* options : {L"127.0.0.1", L"127.0.0.1,0,1", L"localhost,0", L"300.1.1.1,0"}) {
        SCOPED_TRACE(WStringToString(options));
        EXPECT_THROW(HVXTCPServerPort port(options), HVXInvalidArgumentException);
    }
    // A port already in use: the port exists but refuses every watcher.
    HVXTCPServerPort first(L"127.0.0.1,0");
    HVXTCPServerPort second(L"127.0.0.1," + std::to_wstring(first.localPort()));
    RecordingWatcher watcher;
    EXPECT_EQ(second.localPort(), 0);
    EXPECT_FALSE(second.addPortWatcher(watcher, 1));
    EXPECT_EQ(second.getWatcherCount(), 0u);
}

TEST(ServerPortConstructionTest, PortFieldThatIsNoNumberListensOnTheDefaultPort) {
    HVXTCPServerPort port(L"127.0.0.1,");
    if (port.localPort() == 0)
        GTEST_SKIP() << "port 1982 is in use on this machine";
    EXPECT_EQ(port.localPort(), 1982);
}

} // namespace
