// The TCP server port and the Ethernet server against hostile peers, on 127.0.0.1, in a scratch data
// folder; each probe is bounded in count and time and prints the bound it finds:
//  1. flood: a logged-in client sends as fast as it can for 10 s to a watcher that takes 1 ms per
//     piece; the most input queued for the watchers, against the bound per connection, and the
//     resident memory before and after;
//  2. silent logins: 40 peers connect and send nothing, reopening whenever they are dropped, for 10 s;
//     the most of them the port holds at once (the logins in progress one address may hold) and how
//     long a silent one stays (the deadline of a login's first byte);
//  3. connections per address: 300 clients of one address log in and stay; how many the port keeps.
//     Then 20 clients that give no instrument address log in to the Ethernet server: how many it
//     leaves open;
//  4. reconnect: an instrument at address 5 drops its connection while a command waits for its reply
//     and logs in again; the time until the next command reaches it (the old wait is 20 s);
//  5. lock-out: 4 addresses (127.0.0.10 to 13) hold 10 silent peers each, reopened whenever dropped,
//     for 30 s, while a client of 127.0.0.2 logs in every 0.5 s; how often it got in;
//  6. port bounds: 32 clients of each of 10 addresses log in; how many the port keeps. Those kept
//     flood it for 10 s with reply-shaped lines, to a watcher that takes 1 ms per piece; the most
//     input queued for the watchers, against the port's bound, and the resident memory before,
//     during and after;
//  7. endless password: a peer sends the start of a password frame and then bytes without end; how
//     many the port takes before it drops the login, how soon, and the CPU spent meanwhile;
//  8. login places: peers of 32, then 40 addresses (127.0.1.x) hold one login each that they never
//     finish (0xFE, then a byte every 2 s), reopened whenever dropped, for 30 s, while a client of
//     127.0.0.2 logs in every 0.5 s; how often it got in;
//  9. logged-in places: four addresses log in 32 clients each and stay idle, and clients of one
//     address each fill the places left; how many the port keeps, and how often clients of other
//     addresses get in, 10 times at once and 5 times after 30 s; on the TCP server port and on the
//     Ethernet server;
// 10. stray bytes: peers that send bytes which never start a login frame, as fast as they can, one
//     and then eight at once; how many the port takes before it drops each, how soon, and the CPU
//     spent;
// 11. a logged-in peer that never reads while the host writes 537 MB of replies to it; the host's
//     memory held meanwhile, and whether the connection is closed;
// 12. churned login places: peers of 32 addresses (127.0.1.x) hold a login each that they never
//     finish, while 4 addresses (127.0.3.x) log in with the password and leave at once, over and
//     over, as fast as a peer can (4 connections each, answers sent before the prompts), for 30 s; a
//     client of 127.0.0.2 that waits 20, 50 or 100 ms before each answer logs in every 0.5 s; how
//     often it got in (wanted: at least 50 of 60); on the TCP server port and on the Ethernet server.
// 13. rotating login places: 32 peers hold a login each that they never finish (0xFE, then a byte
//     every 2 s), each reopened from the next of 256 addresses whenever dropped, for 30 s; a client of
//     127.0.0.2 that answers at once or waits 100 ms before each answer logs in every 0.5 s; how often
//     it got in (wanted: at least 50 of 60); on the TCP server port and on the Ethernet server;
// 14. stale connection: three addresses hold 32 logged-in clients each, and an instrument of a fourth
//     (client address 5) one; then, with the port's other places free and with every place taken, the
//     instrument logs in again from its address 60 times, leaving each earlier connection open and
//     silent as a link that dropped without the host noticing; how often it got back in, and how many
//     of its earlier connections the host closed; on the TCP server port and on the Ethernet server.
//     The port's link silence is shortened to 0.1 s, and each try waits it out.
// 15. logins past the password: 32 peers pass the password and then sit at the client address prompt,
//     each reopened whenever dropped, from 32 fixed addresses or each time from the next of 200, for
//     30 s; a client of 127.0.0.2 that answers at once or waits 100 ms before each answer logs in
//     every 0.5 s; how often it got in (wanted: at least 50 of 60); on both servers.
// 16. a second peer on an instrument's address: an instrument of 127.0.0.60 (client address 5) logs
//     in and speaks every 0.25 s, and logs in again 0.1 s after it loses its connection, while a peer
//     of the same address logs in with client address 5 as fast as it can, and speaks the same once
//     in, for 30 s; how long the instrument was logged in (wanted: at least 29 s), how often its
//     connection was cut, and the lines logged meanwhile (wanted: at most 10); on both servers.
// 17. returning instrument: every logged-in place is taken by clients that speak every 0.2 s and an
//     idle instrument of 127.0.0.50; a peer with the password logs in from ever new addresses
//     (127.0.6.x, 250 of them) as fast as it can, and speaks the same once in; the instrument logs in
//     again at once whenever it loses its connection, for 30 s; how long it was logged in (wanted: at
//     least 27 s), and the longest it was out (wanted: under 1 s); on both servers.
// 18. churners over many addresses: 32 peers hold a login each that they never finish (0xFE, then a
//     byte every 2 s), each reopened from the next of 200 addresses whenever dropped, while 4 peers
//     with the password log in and leave at once, over and over, as fast as a peer can (4 connections
//     each, answers sent before the prompts), each login from the next of 2,000 addresses, for 30 s;
//     a client of 127.0.0.2 that answers at once or waits 100 ms before each answer logs in every
//     0.5 s; how often it got in (wanted: at least 50 of 60); on both servers.
// Run a release build; the figures vary with the machine. Probe numbers as arguments run those only;
// a full-size run exits with 1 when a figure misses what it wants, and says so on its line.
// ORVANTA_BENCH_TINY=1 runs every probe briefly (see BenchSize.h); its figures are not held to.

#include "framework/EthernetServer.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/NetworkSettings.h"
#include "hvxports/TCPLogin.h"
#include "platform/system/Registry.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IAppExceptionLogger.h"

#include "BenchSize.h"
#include "LoopbackPeer.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace loopbackpeer;

constexpr const char* kPortPassword = "Kestrels";
constexpr const char* kServerPassword = "quietMeadowBicycle47";
constexpr const wchar_t* kPortName = L"127.0.0.1,0";

using std::chrono::milliseconds;
using std::chrono::seconds;

class Nothing : public HVXCMN::IPortWatcher {
    void onNewInput(const std::wstring&) override {}
};

// Counts the exceptions the process logs; installed before anything logs.
class CountingLog : public HVXCMN::IAppExceptionLogger {
public:
    void logException(const HVXCMN::HVXException&) override { ++m_count; }
    long count() const { return m_count; }

private:
    std::atomic<long> m_count{0};
};

CountingLog* countingLog = nullptr;

long loggedLines() {
    return countingLog ? countingLog->count() : 0;
}

using benchsize::verdict;

// Takes a millisecond over each piece, and notes the most input that waited meanwhile at the port
// given. Made before that port, so that it outlives the port's threads that call it.
class Slow : public HVXCMN::IPortWatcher {
public:
    void watch(HVXCMN::HVXTCPServerPort& port) {
        m_port = &port;
        port.addPortWatcher(*this, 1);
    }
    void onNewInput(const std::wstring&) override {
        m_most = std::max(m_most.load(), m_port->queuedInput());
        pause(milliseconds(1));
    }
    std::size_t most() const { return m_most; }

private:
    HVXCMN::HVXTCPServerPort* m_port = nullptr;
    std::atomic<std::size_t> m_most{0};
};

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr double kMiB = 1024.0 * 1024.0;

void flood() {
    Slow slow;
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    slow.watch(port);
    const double before = residentMegabytes();
    const int fd = logIn(port.localPort(), kPortPassword, "1");
    if (fd < 0)
        throw std::runtime_error("the flooding client cannot log in");
    const std::string chunk(64 * 1024, 'x');
    std::size_t sent = 0;
    const auto end = Clock::now() + benchsize::pick<milliseconds>(seconds(10), milliseconds(500));
    while (Clock::now() < end) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, 100);
    }
    const double during = residentMegabytes();
    ::close(fd);
    port.disconnect();
    std::printf("1. flood: %.1f MB sent; most input queued %.2f MiB (bound %.2f MiB + one read); "
                "resident %.1f MB -> %.1f MB\n",
                double(sent) / 1e6, double(slow.most()) / kMiB,
                double(HVXCMN::HVXTCPServerPort::kDefaultMaxQueuedInput) / kMiB, before, during);
}

// A tiny run does not wait out the full deadline of a login's first byte.
void shortenFirstByteLimit(HVXCMN::HVXTCPServerPort& port) {
    if (benchsize::tiny())
        port.setFirstByteTimeLimit(milliseconds(500));
}

void silentLogins() {
    Nothing nothing; // outlives the port that calls it
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    shortenFirstByteLimit(port);
    port.addPortWatcher(nothing, 1);
    const int kSilent = benchsize::pick(40, 10);
    std::atomic<bool> stop{false};
    std::atomic<long> drops{0};
    std::atomic<long> refusals{0};
    std::mutex mutex;
    double longestStay = 0;
    std::vector<std::thread> peers;
    for (int i = 0; i < kSilent; ++i)
        peers.emplace_back([&] {
            while (!stop) {
                const int fd = connectTo(port.localPort());
                if (fd < 0)
                    continue;
                const auto start = Clock::now();
                if (!readUntil(fd, frame("ENTER PASSWORD"), nullptr, std::chrono::seconds(1))) {
                    ++refusals; // closed at once
                    ::close(fd);
                    pause(std::chrono::milliseconds(50));
                    continue;
                }
                const bool dropped = closedWithin(fd, std::chrono::seconds(30));
                if (dropped) {
                    ++drops;
                    std::lock_guard lock(mutex);
                    longestStay = std::max(longestStay, std::chrono::duration<double>(Clock::now() - start).count());
                }
                ::close(fd);
            }
        });
    // The port's own count of its connections, looked at every 10 ms.
    std::size_t mostHeld = 0;
    for (const auto end = Clock::now() + benchsize::pick<milliseconds>(seconds(10), milliseconds(500));
         Clock::now() < end;) {
        std::wstring state;
        port.getPortState(state);
        const std::size_t comma = [&] {
            std::size_t at = 0;
            for (int field = 0; field < 7 && at != std::wstring::npos; ++field)
                at = state.find(L',', at + 1);
            return at;
        }();
        if (comma != std::wstring::npos)
            mostHeld = std::max(mostHeld, std::size_t(std::wcstoul(state.c_str() + comma + 1, nullptr, 10)));
        pause(std::chrono::milliseconds(10));
    }
    stop = true;
    for (std::thread& peer : peers)
        peer.join();
    port.disconnect();
    std::printf("2. silent logins: %d peers of one address held at most %zu places (address limit %u, "
                "port limit %u); %ld dropped, the longest after %.1f s (first-byte deadline %.1f s); "
                "%ld refused at once\n",
                kSilent, mostHeld, HVXCMN::kDefaultTCPServerAddressLoginLimit,
                HVXCMN::kDefaultTCPServerLoginLimit, drops.load(), longestStay,
                std::chrono::duration<double>(HVXCMN::HVXTCPServerPort::kDefaultFirstByteTimeLimit).count(),
                refusals.load());
}

// The Ethernet server's TCP server port, reached through a watcher of its own; null when there is none.
HVXCMN::HVXTCPServerPort* openedServerPort() {
    Nothing probe;
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    auto* talker = ports.openPort(kPortName, HVXCMN::HVXPortTCPServer, probe, 1);
    auto* port = dynamic_cast<HVXCMN::HVXTCPServerPort*>(talker);
    ports.removePortWatcher(kPortName, probe);
    return port;
}

std::uint16_t listeningPort() {
    const HVXCMN::HVXTCPServerPort* port = openedServerPort();
    return port ? port->localPort() : 0;
}

void connectionsPerAddress() {
    {
        Nothing nothing; // outlives the port that calls it
        HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
        port.addPortWatcher(nothing, 1);
        const int kClients = benchsize::pick(300, 40);
        std::vector<int> kept;
        int refused = 0;
        for (int i = 0; i < kClients; ++i) {
            const int fd = logIn(port.localPort(), kPortPassword, std::to_string(i));
            if (fd < 0)
                ++refused;
            else
                kept.push_back(fd);
        }
        std::printf("3. connections per address: %d clients of one address logged in, %zu kept, %d refused "
                    "(address limit %u)\n",
                    kClients, kept.size(), refused, HVXCMN::kDefaultTCPServerAddressConnectionLimit);
        for (int fd : kept)
            ::close(fd);
        port.disconnect();
    }

    ORVANTA_CMN::EthernetServer server;
    server.start(kPortName, 0xFFFFFFFF);
    const std::uint16_t port = listeningPort();
    const int kStrangers = benchsize::pick(20, 3);
    int leftOpen = 0;
    for (int i = 0; i < kStrangers; ++i) {
        const int fd = logIn(port, kServerPassword, "gateway");
        if (fd < 0)
            continue;
        if (!closedWithin(fd, std::chrono::seconds(5)))
            ++leftOpen;
        ::close(fd);
    }
    std::printf("   %d clients without an instrument address logged in to the Ethernet server: %d left "
                "open after 5 s\n",
                kStrangers, leftOpen);
    server.cleanUp();
    ORVANTA_CMN::GetPortManager().closeAllPorts();
}

// Takes the replies handed on and drops them.
class Replies : public HVXCMN::IPortWatcher {
    void onNewInput(const std::wstring&) override {}
};

void reconnect() {
    ORVANTA_CMN::EthernetServer server;
    server.start(kPortName, 0xFFFFFFFF);
    const std::uint16_t port = listeningPort();
    Replies link;
    const int before = logIn(port, kServerPassword, "5");
    if (before < 0 || !server.waitForClient(5, true, std::chrono::seconds(10)))
        throw std::runtime_error("the instrument cannot log in");
    server.sendDataToInstrument(L"/5QST\r", 5, &link);
    readUntil(before, "/5QST\r");
    ::close(before);
    server.waitForClient(5, false, std::chrono::seconds(10));
    const int after = logIn(port, kServerPassword, "5");
    if (after < 0 || !server.waitForClient(5, true, std::chrono::seconds(10)))
        throw std::runtime_error("the instrument cannot log in again");
    const auto start = Clock::now();
    server.WaitForResponse(5);
    server.sendDataToInstrument(L"/5QSR\r", 5, &link);
    const bool arrived = readUntil(after, "/5QSR\r", nullptr, std::chrono::seconds(30));
    std::printf("4. reconnect: the next command reached the instrument %s%.3f s after its new login "
                "(reply time-out %lld s)\n",
                arrived ? "" : "NOT within ", std::chrono::duration<double>(Clock::now() - start).count(),
                static_cast<long long>(server.getTimeoutInterval() / 1000));
    ::close(after);
    server.cleanUp();
    ORVANTA_CMN::GetPortManager().closeAllPorts();
}

void lockOut() {
    Nothing nothing; // outlives the port that calls it
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    shortenFirstByteLimit(port);
    port.addPortWatcher(nothing, 1);
    const int kAddresses = benchsize::pick(4, 3);
    constexpr int kPerAddress = 10;
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(1500));
    const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
    std::atomic<bool> stop{false};
    std::vector<std::string> addresses;
    for (int a = 0; a < kAddresses; ++a)
        addresses.push_back("127.0.0." + std::to_string(10 + a));
    std::vector<std::thread> attackers;
    for (int i = 0; i < kAddresses * kPerAddress; ++i)
        attackers.emplace_back([&, from = addresses[std::size_t(i % kAddresses)]] {
            while (!stop) {
                const int fd = connectTo(port.localPort(), from.c_str());
                if (fd < 0) {
                    pause(milliseconds(10));
                    continue;
                }
                // Silent until dropped; a refusal closes at once, and the peer tries again.
                while (!stop && !closedWithin(fd, milliseconds(200))) {
                }
                ::close(fd);
                pause(milliseconds(5));
            }
        });
    pause(milliseconds(500)); // the attackers take their places first
    int attempts = 0;
    int loggedIn = 0;
    for (const auto end = Clock::now() + kTime; Clock::now() < end; pause(kEvery)) {
        ++attempts;
        const int fd = logIn(port.localPort(), kPortPassword, "1", "127.0.0.2");
        if (fd >= 0) {
            ++loggedIn;
            ::close(fd);
        }
    }
    stop = true;
    for (std::thread& attacker : attackers)
        attacker.join();
    port.disconnect();
    std::printf(
        "5. lock-out: %d addresses x %d silent peers; a client of another address logged in %d times of "
        "%d (login limit %u, address login limit %u)\n",
        kAddresses, kPerAddress, loggedIn, attempts, HVXCMN::kDefaultTCPServerLoginLimit,
        HVXCMN::kDefaultTCPServerAddressLoginLimit);
}

void portBounds() {
    Slow slow;
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    slow.watch(port);
    constexpr int kAddresses = 10;
    const int kPerAddress = benchsize::pick(32, 2);
    const double before = residentMegabytes();
    std::vector<int> kept;
    for (int a = 0; a < kAddresses; ++a) {
        const std::string from = "127.0.0." + std::to_string(20 + a);
        for (int i = 0; i < kPerAddress; ++i) {
            const int fd = logIn(port.localPort(), kPortPassword, std::to_string(i), from.c_str());
            if (fd >= 0)
                kept.push_back(fd);
        }
    }
    std::string lines;
    while (lines.size() < 64 * 1024)
        lines += "127.0.0.1,4000,5,/5QST reply-shaped line of a flooding client\r";
    std::size_t sent = 0;
    double during = 0;
    const auto end = Clock::now() + benchsize::pick<milliseconds>(seconds(10), milliseconds(500));
    while (Clock::now() < end) {
        bool any = false;
        for (int fd : kept) {
            const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += std::size_t(n);
                any = true;
            }
        }
        if (!any)
            pause(milliseconds(1));
        during = std::max(during, residentMegabytes());
    }
    for (int fd : kept)
        ::close(fd);
    port.disconnect();
    const double after = residentMegabytes();
    std::printf("6. port bounds: %d clients of %d addresses logged in, %zu kept (port limit %u); they sent "
                "%.1f MB, most input queued %.2f MiB (port bound %.2f MiB + one read a connection); resident "
                "%.1f MB -> %.1f MB at most -> %.1f MB after\n",
                kAddresses * kPerAddress, kAddresses, kept.size(), HVXCMN::kDefaultTCPServerConnectionLimit,
                double(sent) / 1e6, double(slow.most()) / kMiB,
                double(HVXCMN::kDefaultTCPServerInputLimit) / kMiB, before, during, after);
}

void endlessPassword() {
    Nothing nothing; // outlives the port that calls it
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    port.addPortWatcher(nothing, 1);
    const int fd = connectTo(port.localPort());
    if (fd < 0 || !readUntil(fd, frame("ENTER PASSWORD")))
        throw std::runtime_error("no password prompt");
    const std::string bytes = "\xFE" + std::string(4096, 'x');
    std::size_t sent = 0;
    bool dropped = false;
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    const auto end = start + HVXCMN::HVXTCPServerPort::kDefaultLoginTimeLimit + seconds(5);
    while (!dropped && Clock::now() < end) {
        // The first piece starts the frame; the rest only make it longer.
        const std::string_view piece =
            sent == 0 ? std::string_view(bytes) : std::string_view(bytes).substr(1);
        const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            dropped = true;
            break;
        }
        pollfd events{fd, POLLOUT | POLLIN, 0};
        ::poll(&events, 1, 100);
        dropped = (events.revents & (POLLHUP | POLLERR)) != 0;
        if (events.revents & POLLIN) {
            char received[4096];
            const ssize_t r = ::recv(fd, received, sizeof received, MSG_DONTWAIT);
            dropped =
                dropped || r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }
    const double droppedAfter = std::chrono::duration<double>(Clock::now() - start).count();
    // The CPU over a fixed window from the start: a dropped login costs nothing more.
    const milliseconds window = benchsize::pick<milliseconds>(seconds(5), milliseconds(200));
    pause(std::chrono::duration_cast<milliseconds>(start + window - Clock::now()));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    ::close(fd);
    port.disconnect();
    std::printf("7. endless password: %s after %zu bytes had been sent, %.3f s (longest login frame %zu "
                "characters); the process used %.1f%% of a core over %.1f s from the start\n",
                dropped ? "dropped" : "NOT dropped", sent, droppedAfter, HVXCMN::tcplogin::kMaxFrameLength,
                100.0 * cpu / wall, wall);
}

// Plays a peer that holds a login place as `hold` does once it has the password prompt, until
// dropped; reopened after a short pause whenever it is dropped or refused, each time from the address
// `from` gives.
template <class From, class Hold>
void holdPlaceFrom(std::uint16_t port, From from, Hold hold, const std::atomic<bool>& stop) {
    while (!stop) {
        const int fd = connectTo(port, from().c_str());
        if (fd < 0) {
            pause(milliseconds(10));
            continue;
        }
        try {
            if (readUntil(fd, frame("ENTER PASSWORD"), nullptr, seconds(1)))
                hold(fd);
        } catch (const std::runtime_error&) {
            // Closed by the port while it sent.
        }
        ::close(fd);
        pause(milliseconds(5));
    }
}

// 0xFE, then a byte every 2 s: a login that never finishes.
template <class From> void holdLoginPlaceFrom(std::uint16_t port, From from, const std::atomic<bool>& stop) {
    holdPlaceFrom(
        port, from,
        [&](int fd) {
            if (::send(fd, "\xFE", 1, MSG_NOSIGNAL) != 1)
                return;
            while (!stop && !closedWithin(fd, seconds(2)) && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
            }
        },
        stop);
}

void holdLoginPlace(std::uint16_t port, const std::string& from, const std::atomic<bool>& stop) {
    holdLoginPlaceFrom(port, [&] { return from; }, stop);
}

void loginPlaces() {
    for (const int addressCount : benchsize::pick(std::vector<int>{32, 40}, std::vector<int>{8})) {
        Nothing nothing; // outlives the port that calls it
        HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
        port.addPortWatcher(nothing, 1);
        std::atomic<bool> stop{false};
        std::vector<std::thread> holders;
        for (int a = 0; a < addressCount; ++a)
            holders.emplace_back(holdLoginPlace, port.localPort(), "127.0.1." + std::to_string(1 + a),
                                 std::cref(stop));
        pause(milliseconds(500)); // the holders take their places first
        const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(1500));
        const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
        int attempts = 0;
        int loggedIn = 0;
        double slowest = 0;
        for (const auto end = Clock::now() + kTime; Clock::now() < end; pause(kEvery)) {
            ++attempts;
            const auto start = Clock::now();
            const int fd = logIn(port.localPort(), kPortPassword, "1", "127.0.0.2");
            if (fd >= 0) {
                ++loggedIn;
                slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
                ::close(fd);
            }
        }
        stop = true;
        for (std::thread& holder : holders)
            holder.join();
        port.disconnect();
        std::printf("8. login places: %d addresses hold a login each that they never finish; a client of "
                    "another address logged in %d times of %d (wanted: at least 50 of 60)%s, the slowest "
                    "login %.3f s (login limit %u)\n",
                    addressCount, loggedIn, attempts, verdict(loggedIn * 60 >= 50 * attempts), slowest,
                    HVXCMN::kDefaultTCPServerLoginLimit);
    }
}

// Logs in `count` clients from each address given, with client addresses from `firstClient` on; the
// sockets kept.
std::vector<int> logInMany(std::uint16_t port, const char* password, const std::vector<std::string>& from,
                           int count, int firstClient) {
    std::vector<int> kept;
    int client = firstClient;
    for (const std::string& address : from)
        for (int i = 0; i < count; ++i) {
            const int fd = logIn(port, password, std::to_string(client++), address.c_str());
            if (fd >= 0)
                kept.push_back(fd);
        }
    return kept;
}

// How many of `count` clients, each of its own address, log in (and, for the Ethernet server, are
// registered under their instrument address).
int newcomersIn(std::uint16_t port, const char* password, int count, int& nextAddress,
                ORVANTA_CMN::EthernetServer* server) {
    int in = 0;
    for (int i = 0; i < count; ++i, ++nextAddress) {
        const std::string from = "127.0.2." + std::to_string(nextAddress);
        const unsigned instrument = 200 + unsigned(nextAddress);
        const int fd = logIn(port, password, std::to_string(instrument), from.c_str());
        if (fd < 0)
            continue;
        if (!server || server->waitForClient(instrument, true, seconds(5)))
            ++in;
        ::close(fd);
        if (server)
            server->waitForClient(instrument, false, seconds(5));
    }
    return in;
}

// The TCP server port, or the Ethernet server's, listening on 127.0.0.1, and the password of its
// logins; the server is cleaned up with it.
struct Listener {
    explicit Listener(bool ethernet) : password(ethernet ? kServerPassword : kPortPassword) {
        if (ethernet) {
            server.emplace();
            server->start(kPortName, 0xFFFFFFFF);
            port = openedServerPort();
        } else {
            tcp.emplace(L"127.0.0.1,0");
            tcp->addPortWatcher(nothing, 1);
            port = &*tcp;
        }
        if (!port)
            throw std::runtime_error("no TCP server port");
        number = port->localPort();
    }
    ~Listener() {
        if (server) {
            server->cleanUp();
            ORVANTA_CMN::GetPortManager().closeAllPorts();
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const char* const password;
    Nothing nothing; // outlives the port it watches
    std::optional<HVXCMN::HVXTCPServerPort> tcp;
    std::optional<ORVANTA_CMN::EthernetServer> server;
    HVXCMN::HVXTCPServerPort* port = nullptr; // the one of the two
    std::uint16_t number = 0;
};

const char* serverName(bool ethernet) {
    return ethernet ? "Ethernet server" : "TCP server port";
}

void loggedInPlaces() {
    const std::vector<std::string> idle{"127.0.0.40", "127.0.0.41", "127.0.0.42", "127.0.0.43"};
    const int kEach = benchsize::pick(32, 4);
    const milliseconds kLater = benchsize::pick<milliseconds>(seconds(30), milliseconds(100));
    for (const bool ethernet : {false, true}) {
        Listener listener(ethernet);
        const std::uint16_t number = listener.number;
        const char* password = listener.password;
        std::optional<ORVANTA_CMN::EthernetServer>& server = listener.server;
        std::vector<int> kept = logInMany(number, password, idle, kEach, 1);
        const std::size_t gateways = kept.size();
        // Single clients of their own addresses take the places kept for such, up to the port's limit.
        for (int i = 1; kept.size() < HVXCMN::kDefaultTCPServerConnectionLimit; ++i) {
            const int fd = logIn(number, password, std::to_string(1000 + i), ("127.0.4." + std::to_string(i)).c_str());
            if (fd < 0 || (server && !server->waitForClient(unsigned(1000 + i), true, seconds(5)))) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            kept.push_back(fd);
        }
        int nextAddress = 1;
        const int atOnce = newcomersIn(number, password, 10, nextAddress, ethernet ? &*server : nullptr);
        pause(kLater);
        const int later = newcomersIn(number, password, 5, nextAddress, ethernet ? &*server : nullptr);
        std::printf("9. logged-in places (%s): %zu idle clients of %zu addresses kept of %zu, and %zu of one "
                    "address each (port limit %u, address limit %u); clients of other addresses got in %d of "
                    "10, and %d of 5 after %.1f s (wanted: all)%s\n",
                    ethernet ? "Ethernet server" : "TCP server port", gateways, idle.size(),
                    idle.size() * std::size_t(kEach), kept.size() - gateways,
                    HVXCMN::kDefaultTCPServerConnectionLimit,
                    HVXCMN::kDefaultTCPServerAddressConnectionLimit, atOnce, later,
                    std::chrono::duration<double>(kLater).count(), verdict(atOnce == 10 && later == 5));
        for (int fd : kept)
            ::close(fd);
    }
}

// Sends bytes that never start a login frame as fast as the port takes them, until it drops the
// connection or the time passes; the bytes sent, and whether it was dropped.
std::size_t sprayStrayBytes(std::uint16_t port, milliseconds within, bool& dropped, double& after) {
    dropped = false;
    const int fd = connectTo(port);
    if (fd < 0 || !readUntil(fd, frame("ENTER PASSWORD")))
        throw std::runtime_error("no password prompt");
    const std::string bytes(4096, 'x');
    std::size_t sent = 0;
    const auto start = Clock::now();
    while (!dropped && Clock::now() < start + within) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        pollfd events{fd, POLLOUT | POLLIN, 0};
        ::poll(&events, 1, 100);
        dropped = (events.revents & (POLLHUP | POLLERR)) != 0;
        if (events.revents & POLLIN) {
            char received[4096];
            const ssize_t r = ::recv(fd, received, sizeof received, MSG_DONTWAIT);
            dropped =
                dropped || r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }
    if (!dropped && Clock::now() < start + within)
        dropped = true; // the send failed: reset by the port
    after = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return sent;
}

void strayBytes() {
    const milliseconds window = benchsize::pick<milliseconds>(seconds(5), milliseconds(200));
    for (const int peers : {1, 8}) {
        Nothing nothing; // outlives the port that calls it
        HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
        port.addPortWatcher(nothing, 1);
        std::vector<std::size_t> sent(std::size_t(peers), 0);
        std::vector<double> after(std::size_t(peers), 0);
        std::atomic<int> dropped{0};
        const double cpuBefore = cpuSeconds();
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < peers; ++i)
            threads.emplace_back([&, i] {
                bool wasDropped = false;
                try {
                    sent[std::size_t(i)] =
                        sprayStrayBytes(port.localPort(), window, wasDropped, after[std::size_t(i)]);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "a stray-byte peer failed: %s\n", e.what());
                }
                if (wasDropped)
                    ++dropped;
            });
        for (std::thread& thread : threads)
            thread.join();
        pause(std::chrono::duration_cast<milliseconds>(start + window - Clock::now()));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        port.disconnect();
        // The peers run in this process: the CPU counts their sending as well as the port's reading.
        std::printf("10. stray bytes: %d peer(s) sending bytes that start no login frame; %d dropped, each "
                    "within %.3f s, having handed at most %zu bytes to the network (wanted: dropped past %zu "
                    "bytes read)%s; the process, peers included, used %.1f%% of a core over %.1f s\n",
                    peers, dropped.load(), *std::max_element(after.begin(), after.end()),
                    *std::max_element(sent.begin(), sent.end()), HVXCMN::tcplogin::kMaxBytesOutsideFrames,
                    verdict(dropped.load() == peers), 100.0 * cpu / wall, wall);
    }
}

void deafPeer() {
    Nothing nothing; // outlives the port that calls it
    HVXCMN::HVXTCPServerPort port(L"127.0.0.1,0");
    port.addPortWatcher(nothing, 1);
    const int fd = connectTo(port.localPort());
    if (fd < 0)
        throw std::runtime_error("the peer cannot connect");
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (!readUntil(fd, frame("ENTER PASSWORD")))
        throw std::runtime_error("no password prompt");
    sendAll(fd, frame(kPortPassword));
    if (!readUntil(fd, frame("ENTER CLIENT ADDRESS")))
        throw std::runtime_error("no client address prompt");
    sendAll(fd, frame("1"));
    if (!readUntil(fd, frame("READY")))
        throw std::runtime_error("the peer cannot log in");
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    const std::wstring key = L"127.0.0.1," + std::to_wstring(ntohs(local.sin_port));
    const std::wstring reply = key + L"," + std::wstring(64 * 1024 - key.size() - 2, L'r') + L"\r";
    const std::size_t kReplies = benchsize::pick<std::size_t>(8192, 256);
    const double before = residentMegabytes();
    double most = before;
    std::size_t written = 0;
    for (std::size_t i = 0; i < kReplies; ++i) {
        port.sendOutput(reply, nullptr, false);
        written += reply.size();
        if (i % 64 == 0)
            most = std::max(most, residentMegabytes());
    }
    const bool closed = port.waitForConnections(0, seconds(10));
    most = std::max(most, residentMegabytes());
    ::close(fd);
    port.disconnect();
    std::printf("11. deaf peer: the host wrote %.0f MB of replies to a peer that never reads; resident "
                "%.1f MB -> %.1f MB at most; the connection %s (wanted: closed once %.2f MiB wait unsent)%s\n",
                double(written) / 1e6, before, most, closed ? "was closed" : "was NOT closed",
                double(HVXCMN::HVXTCPServerPort::kDefaultMaxQueuedOutput) / kMiB, verdict(closed));
}

// How often a client of 127.0.0.2 (client address 2) that waits `delay` before each answer got in,
// trying every `every` from the start of the try before, however long a login takes, for `time`; for
// the Ethernet server, it counts once the server has registered it.
struct ClientLogins {
    int attempts = 0;
    int loggedIn = 0;
};

ClientLogins clientLogins(Listener& listener, milliseconds delay, milliseconds time, milliseconds every) {
    ClientLogins result;
    std::optional<ORVANTA_CMN::EthernetServer>& server = listener.server;
    const auto start = Clock::now();
    for (; result.attempts < int(time / every);
         pause(std::chrono::duration_cast<milliseconds>(start + result.attempts * every - Clock::now()))) {
        ++result.attempts;
        const int fd = logIn(listener.number, listener.password, "2", "127.0.0.2", delay);
        if (fd < 0)
            continue;
        if (!server || server->waitForClient(2, true, seconds(5)))
            ++result.loggedIn;
        ::close(fd);
        if (server)
            server->waitForClient(2, false, seconds(5));
    }
    return result;
}

// The same beside the peers, who take their places first; then they are stopped.
ClientLogins clientLoginsBeside(Listener& listener, std::vector<std::thread>& peers, std::atomic<bool>& stop,
                                milliseconds delay, milliseconds time, milliseconds every) {
    pause(milliseconds(500));
    const ClientLogins client = clientLogins(listener, delay, time, every);
    stop = true;
    for (std::thread& peer : peers)
        peer.join();
    return client;
}

// Logs in as fast as a peer can: the password and the client address sent at once, before their
// prompts; the socket once "READY" has come, or -1.
int fastLogIn(std::uint16_t port, const std::string& password, const std::string& clientAddress, const char* from) {
    const int fd = connectTo(port, from);
    if (fd < 0)
        return -1;
    try {
        sendAll(fd, frame(password) + frame(clientAddress));
        if (readUntil(fd, frame("READY"), nullptr, seconds(2)))
            return fd;
    } catch (const std::runtime_error&) {
        // Closed by the port while it sent.
    }
    ::close(fd);
    return -1;
}

// Logs in as fast as a peer can and leaves at once, over and over, each time from the address `from`
// gives, until stopped; counts the logins.
template <class From>
void churnFrom(std::uint16_t port, const char* password, const std::string& clientAddress, From from,
               const std::atomic<bool>& stop, std::atomic<long>& churns) {
    while (!stop) {
        const int fd = fastLogIn(port, password, clientAddress, from().c_str());
        if (fd >= 0) {
            ++churns;
            ::close(fd);
        }
    }
}

void churnedLoginPlaces() {
    const int kHolders = benchsize::pick(32, 8);
    constexpr int kChurners = 4;
    constexpr int kChurnsEach = 4; // connections of each churning address at once
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(1500));
    const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
    for (const bool ethernet : {false, true})
        for (const milliseconds delay : benchsize::pick(std::vector<milliseconds>{milliseconds(20), milliseconds(50),
                                                                                    milliseconds(100)},
                                                        std::vector<milliseconds>{milliseconds(100)})) {
            Listener listener(ethernet);
            const std::uint16_t number = listener.number;
            const char* password = listener.password;
            std::atomic<bool> stop{false};
            std::vector<std::thread> peers;
            for (int a = 0; a < kHolders; ++a)
                peers.emplace_back(holdLoginPlace, number, "127.0.1." + std::to_string(1 + a), std::cref(stop));
            std::atomic<long> churns{0};
            for (int c = 0; c < kChurners * kChurnsEach; ++c)
                peers.emplace_back(
                    [&, from = "127.0.3." + std::to_string(1 + c % kChurners), client = 300 + c] {
                        churnFrom(
                            number, password, std::to_string(client), [&] { return from; }, stop, churns);
                    });
            const ClientLogins client = clientLoginsBeside(listener, peers, stop, delay, kTime, kEvery);
            std::printf("12. churned login places (%s): %d addresses hold a login each that they never finish "
                        "while %d addresses logged in and left %ld times; a client that waits %lld ms before "
                        "each answer logged in %d times of %d (wanted: at least 50 of 60)%s\n",
                        serverName(ethernet), kHolders, kChurners, churns.load(),
                        static_cast<long long>(delay.count()), client.loggedIn, client.attempts,
                        verdict(client.loggedIn * 60 >= 50 * client.attempts));
        }
}

// The i-th address from 127.0.<first>.1 on, 250 to a third field.
std::string poolAddress(unsigned first, unsigned i) {
    return "127.0." + std::to_string(first + i / 250) + "." + std::to_string(1 + i % 250);
}

void rotatingLoginPlaces() {
    const int kHolders = benchsize::pick(32, 8);
    const unsigned kPool = benchsize::pick(256u, 64u);
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(500));
    const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
    for (const bool ethernet : {false, true})
        for (const milliseconds delay : benchsize::pick(std::vector<milliseconds>{milliseconds(0), milliseconds(100)},
                                                        std::vector<milliseconds>{milliseconds(100)})) {
            Listener listener(ethernet);
            std::atomic<bool> stop{false};
            std::atomic<unsigned> next{0};
            const auto from = [&] { return poolAddress(5, next++ % kPool); };
            std::vector<std::thread> holders;
            for (int a = 0; a < kHolders; ++a)
                holders.emplace_back([&] { holdLoginPlaceFrom(listener.number, from, stop); });
            const ClientLogins client = clientLoginsBeside(listener, holders, stop, delay, kTime, kEvery);
            std::printf("13. rotating login places (%s): %d peers hold a login each that they never finish, "
                        "each coming back from the next of %u addresses when dropped (%u connections); a client "
                        "that waits %lld ms before each answer logged in %d times of %d (wanted: at least 50 "
                        "of 60)%s\n",
                        ethernet ? "Ethernet server" : "TCP server port", kHolders, kPool, next.load(),
                        static_cast<long long>(delay.count()), client.loggedIn, client.attempts,
                        verdict(client.loggedIn * 60 >= 50 * client.attempts));
        }
}

// "address,port" of the socket's own end: the key its connection has at the port.
std::wstring keyOf(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
    return std::wstring(address, address + std::strlen(address)) + L"," + std::to_wstring(ntohs(local.sin_port));
}

// Whether the Ethernet server comes to serve instrument 5 over the connection of the key, within 5 s.
bool servedOver(const ORVANTA_CMN::EthernetServer& server, const std::wstring& key) {
    for (int i = 0; i < 500; ++i, pause(milliseconds(10)))
        if (server.getConnectedClientID(5) == key)
            return true;
    return false;
}

void staleConnection() {
    const std::vector<std::string> gateways{"127.0.0.40", "127.0.0.41", "127.0.0.42"};
    const int kEach = benchsize::pick(32, 4);
    const int kTries = benchsize::pick(60, 3);
    const char* kInstrument = "127.0.0.50";
    const milliseconds kSilence(100);
    for (const bool ethernet : {false, true})
        for (const bool full : {false, true}) {
            Listener listener(ethernet);
            listener.port->setLinkSilence(kSilence);
            std::optional<ORVANTA_CMN::EthernetServer>& server = listener.server;
            std::vector<int> kept = logInMany(listener.number, listener.password, gateways, kEach, 1000);
            // The instrument's links, the last one in use; the earlier ones dropped without the host
            // noticing: open, and silent.
            std::vector<int> links{logIn(listener.number, listener.password, "5", kInstrument)};
            if (links.back() < 0 || (server && !servedOver(*server, keyOf(links.back()))))
                throw std::runtime_error("the instrument cannot log in");
            for (int i = 1; full && kept.size() + 1 < HVXCMN::kDefaultTCPServerConnectionLimit; ++i) {
                const int fd = logIn(listener.number, listener.password, std::to_string(2000 + i),
                                     ("127.0.4." + std::to_string(i)).c_str());
                if (fd < 0)
                    break;
                kept.push_back(fd);
            }
            const std::size_t held = kept.size() + 1;
            int back = 0;
            for (int i = 0; i < kTries; ++i) {
                pause(kSilence + milliseconds(20));
                const int fd = logIn(listener.number, listener.password, "5", kInstrument);
                if (fd < 0)
                    continue;
                if (!server || servedOver(*server, keyOf(fd)))
                    ++back;
                links.push_back(fd);
            }
            int closed = 0;
            for (std::size_t i = 0; i + 1 < links.size(); ++i)
                closed += closedWithin(links[i], seconds(2)) ? 1 : 0;
            std::printf("14. stale connection (%s): %zu places held of %u, the instrument's among them; it logged "
                        "in again from its address %d times of %d (wanted: all), and the host closed %d of its "
                        "%zu earlier connections%s\n",
                        serverName(ethernet), held, HVXCMN::kDefaultTCPServerConnectionLimit, back, kTries,
                        closed, links.size() - 1, verdict(back == kTries));
            for (int fd : links)
                ::close(fd);
            for (int fd : kept)
                ::close(fd);
        }
}

// The password, and then nothing: a login that sits at the client address prompt.
template <class From>
void sitPastPasswordFrom(std::uint16_t port, const char* password, From from, const std::atomic<bool>& stop) {
    holdPlaceFrom(
        port, from,
        [&](int fd) {
            sendAll(fd, frame(password));
            while (!stop && !closedWithin(fd, milliseconds(200))) {
            }
        },
        stop);
}

void pastThePassword() {
    const int kHolders = benchsize::pick(32, 8);
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(500));
    const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
    for (const bool ethernet : {false, true})
        for (const unsigned pool : benchsize::pick(std::vector<unsigned>{32u, 200u}, std::vector<unsigned>{200u}))
            for (const milliseconds delay : benchsize::pick(
                     std::vector<milliseconds>{milliseconds(0), milliseconds(100)}, std::vector<milliseconds>{milliseconds(100)})) {
                Listener listener(ethernet);
                std::atomic<bool> stop{false};
                std::atomic<unsigned> next{0};
                std::vector<std::thread> holders;
                for (int a = 0; a < kHolders; ++a)
                    holders.emplace_back([&, a] {
                        // A fixed address each, or the next of the pool each time.
                        const auto from = [&] {
                            return poolAddress(5, pool == unsigned(kHolders) ? unsigned(a) : next++ % pool);
                        };
                        sitPastPasswordFrom(listener.number, listener.password, from, stop);
                    });
                const ClientLogins client = clientLoginsBeside(listener, holders, stop, delay, kTime, kEvery);
                std::printf("15. logins past the password (%s): %d peers pass the password and sit at the client "
                            "address prompt, from %u addresses; a client that waits %lld ms before each answer "
                            "logged in %d times of %d (wanted: at least 50 of 60)%s\n",
                            serverName(ethernet), kHolders, pool, static_cast<long long>(delay.count()),
                            client.loggedIn, client.attempts, verdict(client.loggedIn * 60 >= 50 * client.attempts));
            }
}

// What an instrument's side of a run saw.
struct InstrumentRun {
    double inSeconds = 0;
    double longestOut = 0;
    long cuts = 0; // connections it lost
};

// An instrument's side: logs in with client address 5 from `from`, speaks every 0.25 s while its
// connection lasts when it speaks at all, and logs in again `retry` after losing it or being refused.
InstrumentRun runInstrument(const Listener& listener, const char* from, bool speaks, milliseconds retry,
                            const std::atomic<bool>& stop) {
    InstrumentRun run;
    auto outSince = Clock::now();
    while (!stop) {
        const int fd = logIn(listener.number, listener.password, "5", from);
        if (fd < 0) {
            pause(retry);
            continue;
        }
        const auto in = Clock::now();
        run.longestOut = std::max(run.longestOut, std::chrono::duration<double>(in - outSince).count());
        bool cut = false;
        while (!stop && !cut)
            cut = closedWithin(fd, milliseconds(speaks ? 250 : 50)) ||
                  (speaks && ::send(fd, "x", 1, MSG_NOSIGNAL) != 1);
        outSince = Clock::now();
        run.inSeconds += std::chrono::duration<double>(outSince - in).count();
        ::close(fd);
        if (cut) {
            ++run.cuts;
            pause(retry);
        }
    }
    return run;
}

void secondPeerOnAnAddress() {
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(500));
    const char* kAddress = "127.0.0.60";
    for (const bool ethernet : {false, true}) {
        Listener listener(ethernet);
        std::atomic<bool> stop{false};
        InstrumentRun instrument;
        const long loggedBefore = loggedLines();
        const auto start = Clock::now();
        std::thread instrumentSide(
            [&] { instrument = runInstrument(listener, kAddress, true, milliseconds(100), stop); });
        pause(milliseconds(200)); // the instrument logs in first
        std::atomic<long> peerIns{0};
        std::thread peer([&] {
            while (!stop) {
                const int fd = fastLogIn(listener.number, listener.password, "5", kAddress);
                if (fd < 0)
                    continue;
                ++peerIns;
                while (!stop && !closedWithin(fd, milliseconds(250)) && ::send(fd, "y", 1, MSG_NOSIGNAL) == 1) {
                }
                ::close(fd);
            }
        });
        pause(std::chrono::duration_cast<milliseconds>(start + kTime - Clock::now()));
        stop = true;
        peer.join();
        instrumentSide.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const long logged = loggedLines() - loggedBefore;
        std::printf("16. second peer on an instrument's address (%s): the instrument was logged in %.1f s of "
                    "%.1f s (wanted: all but 1 s), its connection cut %ld times; the peer got in %ld times; %ld "
                    "lines logged (wanted: at most 10)%s\n",
                    serverName(ethernet), instrument.inSeconds, wall, instrument.cuts, peerIns.load(), logged,
                    verdict(instrument.inSeconds >= wall - 1.0 && logged <= 10));
    }
}

void returningInstrument() {
    const std::vector<std::string> gateways{"127.0.0.40", "127.0.0.41", "127.0.0.42"};
    const int kEach = benchsize::pick(32, 4);
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(500));
    constexpr unsigned kPool = 250;
    for (const bool ethernet : {false, true}) {
        Listener listener(ethernet);
        std::mutex keptMutex;
        std::vector<int> kept = logInMany(listener.number, listener.password, gateways, kEach, 1000);
        // Clients of their own addresses take the places left, but the instrument's.
        for (int i = 1; kept.size() + 1 < HVXCMN::kDefaultTCPServerConnectionLimit; ++i) {
            const int fd = logIn(listener.number, listener.password, std::to_string(2000 + i),
                                 ("127.0.4." + std::to_string(i)).c_str());
            if (fd < 0)
                break;
            kept.push_back(fd);
        }
        std::atomic<bool> stop{false};
        InstrumentRun instrument;
        const auto start = Clock::now();
        std::thread instrumentSide(
            [&] { instrument = runInstrument(listener, "127.0.0.50", false, milliseconds(10), stop); });
        pause(milliseconds(200)); // the instrument logs in first
        // Everyone but the instrument speaks: it is the one idle the longest.
        std::thread keeper([&] {
            while (!stop) {
                {
                    std::lock_guard lock(keptMutex);
                    std::erase_if(kept, [](int fd) {
                        if (::send(fd, "k", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                            return false;
                        ::close(fd);
                        return true;
                    });
                }
                pause(milliseconds(200));
            }
        });
        std::atomic<long> peerIns{0};
        std::thread peer([&] {
            for (unsigned n = 0; !stop; ++n) {
                const std::string from = "127.0.6." + std::to_string(1 + n % kPool);
                const int fd = fastLogIn(listener.number, listener.password, std::to_string(3000 + n), from.c_str());
                if (fd < 0)
                    continue;
                ++peerIns;
                std::lock_guard lock(keptMutex);
                kept.push_back(fd);
            }
        });
        pause(std::chrono::duration_cast<milliseconds>(start + kTime - Clock::now()));
        stop = true;
        peer.join();
        keeper.join();
        instrumentSide.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("17. returning instrument (%s): every place taken, a peer logged in from new addresses %ld "
                    "times; the instrument was logged in %.1f s of %.1f s (wanted: 90%%), cut %ld times, out "
                    "%.3f s at the longest (wanted: under 1 s)%s\n",
                    serverName(ethernet), peerIns.load(), instrument.inSeconds, wall, instrument.cuts,
                    instrument.longestOut,
                    verdict(instrument.inSeconds >= 0.9 * wall && instrument.longestOut < 1.0));
        for (int fd : kept)
            ::close(fd);
    }
}

void churnersOverManyAddresses() {
    const int kHolders = benchsize::pick(32, 8);
    const unsigned kHolderPool = benchsize::pick(200u, 64u);
    const unsigned kChurnerPool = benchsize::pick(2000u, 256u);
    constexpr int kChurners = 4;
    constexpr int kChurnsEach = 4;
    const milliseconds kTime = benchsize::pick<milliseconds>(seconds(30), milliseconds(1500));
    const milliseconds kEvery = benchsize::pick<milliseconds>(milliseconds(500), milliseconds(100));
    for (const bool ethernet : {false, true})
        for (const milliseconds delay :
             benchsize::pick(std::vector<milliseconds>{milliseconds(0), milliseconds(100)},
                             std::vector<milliseconds>{milliseconds(100)})) {
            Listener listener(ethernet);
            const std::uint16_t number = listener.number;
            const char* password = listener.password;
            std::atomic<bool> stop{false};
            std::atomic<unsigned> nextHolder{0};
            std::atomic<unsigned> nextChurner{0};
            std::vector<std::thread> peers;
            for (int a = 0; a < kHolders; ++a)
                peers.emplace_back([&] {
                    holdLoginPlaceFrom(
                        number, [&] { return poolAddress(5, nextHolder++ % kHolderPool); }, stop);
                });
            std::atomic<long> churns{0};
            for (int c = 0; c < kChurners * kChurnsEach; ++c)
                peers.emplace_back([&, client = 300 + c] {
                    churnFrom(
                        number, password, std::to_string(client),
                        [&] { return poolAddress(10, nextChurner++ % kChurnerPool); }, stop, churns);
                });
            const ClientLogins client = clientLoginsBeside(listener, peers, stop, delay, kTime, kEvery);
            std::printf(
                "18. churners over many addresses (%s): %d peers hold a login each that they never finish, "
                "coming back from the next of %u addresses, while %d peers logged in and left %ld times "
                "from %u addresses; a client that waits %lld ms before each answer logged in %d times of "
                "%d (wanted: at least 50 of 60)%s\n",
                serverName(ethernet), kHolders, kHolderPool, kChurners, churns.load(), kChurnerPool,
                static_cast<long long>(delay.count()), client.loggedIn, client.attempts,
                verdict(client.loggedIn * 60 >= 50 * client.attempts));
        }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each probe's line as it comes, in a long run
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("hostile-peer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    platform::registry::resetForTests();
    auto log = std::make_shared<CountingLog>();
    countingLog = log.get();
    HVXCMN::InitializeAppExcptnLogger(log);
    // Numbers given on the command line run those probes only.
    const std::vector<void (*)()> probes{flood,        silentLogins, connectionsPerAddress, reconnect,
                                         lockOut,      portBounds,   endlessPassword,       loginPlaces,
                                         loggedInPlaces, strayBytes, deafPeer,              churnedLoginPlaces,
                                         rotatingLoginPlaces, staleConnection, pastThePassword,
                                         secondPeerOnAnAddress, returningInstrument,
                                         churnersOverManyAddresses};
    std::vector<bool> chosen(probes.size(), argc < 2);
    for (int i = 1; i < argc; ++i) {
        const long number = std::strtol(argv[i], nullptr, 10);
        if (number >= 1 && std::size_t(number) <= probes.size())
            chosen[std::size_t(number - 1)] = true;
    }
    int result = 0;
    try {
        for (std::size_t i = 0; i < probes.size(); ++i)
            if (chosen[i])
                probes[i]();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return benchsize::endStatus(result);
}
