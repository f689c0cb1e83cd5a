// The Ethernet server under connect-and-close peers, on loopback, in a scratch data folder:
//  1. idle CPU of the process (getrusage) over 5 s, with no connection;
//  2. resident memory (/proc/self/statm) before and after 3,000 peers that connect, wait for the
//     password prompt and close;
//  3. idle CPU over 5 s with those 3,000 ended connections behind it;
//  4. round trips per second of one logged-in instrument that answers every command after 20 ms (about
//     what a real one takes to send a status record; the first argument changes it, 0 measures the
//     server's own pace): first quiet, then while 4 threads of peers connect and close without pause.
// Goals: idle under 0.5 % of a core in 1 and 3; memory back within 5 MB of the start; round trips
// during churn within 20 % of the quiet figure. Run a release build; the figures vary with the machine.

#include "framework/EthernetServer.h"
#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Registry.h"

#include "BenchSize.h"
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace loopbackpeer;

using std::chrono::milliseconds;

const int kPeers = benchsize::pick(3000, 32);
constexpr int kPeerThreads = 16;
constexpr int kChurnThreads = 4;
// The goals.
constexpr double kIdleGoalPercent = 0.5;
constexpr double kMemoryGoalMegabytes = 5;
// The type is spelled out because the two arguments differ, seconds and milliseconds, and `T`
// could not be deduced from both.
const milliseconds kIdleTime = benchsize::pick<milliseconds>(std::chrono::seconds(5), milliseconds(200));
const milliseconds kRoundTripTime = benchsize::pick<milliseconds>(std::chrono::seconds(5), milliseconds(300));
const milliseconds kSettleTime = benchsize::pick<milliseconds>(std::chrono::seconds(2), milliseconds(100));
// Port 0 leaves the choice of a free port to the system, so the real number has to be read back
// with listeningPort().
constexpr const wchar_t* kPortName = L"127.0.0.1,0";
constexpr const char* kPassword = "quietMeadowBicycle47";

// User plus system time of the whole process. The bench's own threads count too, so a figure for
// the server alone needs them asleep or ended.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Divides by the time measured, not by kIdleTime, since a sleep can overrun. Over 5 s, 0.01 s of
// CPU gives 0.2 %; the goal of 0.5 % allows 25 ms.
double idlePercent() {
    const double before = cpuSeconds();
    const auto start = Clock::now();
    pause(kIdleTime);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (cpuSeconds() - before) / wall;
}

// One peer: connects, waits for the password prompt, closes.
bool connectAndClose(std::uint16_t port) {
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    // The result is kept until the socket is closed, so a peer that saw no prompt gives its
    // descriptor back as well.
    const bool prompted = readUntil(fd, frame("ENTER PASSWORD"));
    ::close(fd);
    return prompted;
}

// Receives the replies handed on by the server.
class ReplyCounter : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {
        {
            // The lock ends before the notification, so that the woken waiter does not run
            // straight into a held mutex.
            std::lock_guard lock(m_mutex);
            ++m_replies;
        }
        m_changed.notify_all();
    }
    // `count` is a total since the counter was made, not a number of further replies. A reply that
    // came before the call satisfies it at once; false means that 30 s passed without reaching the
    // total.
    bool waitFor(long count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_replies >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_replies = 0;
};

// An instrument at address 1 that answers every command after a delay, on a thread of its own.
class Instrument {
public:
    // Logs in step by step, each prompt awaited before the next line is sent. The answering thread
    // starts last, because it would otherwise read the prompts as commands.
    Instrument(std::uint16_t port, std::chrono::milliseconds answerDelay)
        : m_fd(connectTo(port)), m_answerDelay(answerDelay) {
        if (m_fd < 0 || !readUntil(m_fd, frame("ENTER PASSWORD")))
            throw std::runtime_error("the instrument cannot connect");
        sendAll(m_fd, frame(kPassword));
        if (!readUntil(m_fd, frame("ENTER CLIENT ADDRESS")))
            throw std::runtime_error("the instrument's password is refused");
        sendAll(m_fd, frame("1"));
        if (!readUntil(m_fd, frame("READY")))
            throw std::runtime_error("the instrument's login fails");
        m_thread = std::thread([this] { answer(); });
    }
    // The shutdown wakes the thread out of a blocking recv(), without which the join could wait
    // forever. The descriptor is closed only after the join, so its number cannot be reused while
    // the thread still reads from it.
    ~Instrument() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

private:
    // Each command ("id,1,text\r") is answered "id,1,-reply\r".
    void answer() {
        // Holds what has arrived without its '\r' yet: TCP may cut a command anywhere or deliver
        // several at once.
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, std::size_t(n));
            std::size_t end = 0;
            while ((end = pending.find('\r')) != std::string::npos) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::size_t third = command.find(',', command.find(',') + 1);
                const std::string prefix = command.substr(0, command.find(',', third + 1) + 1);
                if (m_answerDelay.count() > 0)
                    std::this_thread::sleep_for(m_answerDelay);
                // An exception that left the thread's function would end the process, so a failed
                // send just ends the answering.
                try {
                    sendAll(m_fd, prefix + "-reply\r");
                } catch (const std::exception&) {
                    return;
                }
            }
        }
    }

    int m_fd;
    const std::chrono::milliseconds m_answerDelay;
    std::thread m_thread;
};

// Sends one command at a time and waits for its reply, so an answer delay of 20 ms caps the figure
// at 50 per second. `sent` runs on from call to call because the counter never restarts: after 240
// quiet round trips, the first one during churn waits for reply 241.
double roundTripsPerSecond(ORVANTA_CMN::EthernetServer& server, ReplyCounter& replies, long& sent) {
    const auto start = Clock::now();
    long done = 0;
    while (Clock::now() - start < kRoundTripTime) {
        server.WaitForResponse(1);
        if (!server.sendDataToInstrument(L"/1QST\r", 1, &replies))
            throw std::runtime_error("the instrument is not registered");
        if (!replies.waitFor(++sent))
            throw std::runtime_error("a reply did not come");
        ++done;
    }
    return double(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Opens the server's port name a second time, relying on the port manager to hand back the port
// already listening, so the server must be started first. Gives 0 when the port is not a TCP
// server port.
std::uint16_t listeningPort() {
    class Nothing : public HVXCMN::IPortWatcher {
        void onNewInput(const std::wstring&) override {}
    } probe;
    HVXCMN::IPortManager& ports = ORVANTA_CMN::GetPortManager();
    auto* talker = ports.openPort(kPortName, HVXCMN::HVXPortTCPServer, probe, 1);
    const auto* port = dynamic_cast<HVXCMN::HVXTCPServerPort*>(talker);
    const std::uint16_t number = port ? port->localPort() : 0;
    // The probe dies with this function, so the port must not keep it as a watcher.
    ports.removePortWatcher(kPortName, probe);
    return number;
}

// The order matters: the second idle figure needs the ended connections behind it, and the
// instrument logs in only after both idle figures, so that its traffic is in neither.
int run(std::chrono::milliseconds answerDelay) {
    ORVANTA_CMN::EthernetServer server;
    server.start(kPortName, 0xFFFFFFFF);
    const std::uint16_t port = listeningPort();
    if (port == 0)
        throw std::runtime_error("the server does not listen");
    pause(kSettleTime);

    const double idle = idlePercent();
    std::printf("idle, no connection: %.3f%% of one core (wanted: under 0.5%%)%s\n", idle,
                benchsize::verdict(idle < kIdleGoalPercent));

    const double startMemory = residentMegabytes();
    std::atomic<int> failed{0};
    {
        std::vector<std::thread> peers;
        for (int t = 0; t < kPeerThreads; ++t)
            peers.emplace_back([&] {
                // Whole-number share of each thread: 187 peers in a full run, 2 in a tiny one.
                for (int i = 0; i < kPeers / kPeerThreads; ++i)
                    if (!connectAndClose(port))
                        ++failed;
            });
        for (std::thread& peer : peers)
            peer.join();
    }
    // Gives the server time to let go of the last connections before memory is read.
    pause(kSettleTime);
    const double endMemory = residentMegabytes();
    std::printf("memory after %d connect-and-close peers (%d unanswered): %.1f MB -> %.1f MB, %+.1f MB "
                "(wanted: within 5 MB)%s\n",
                kPeers, failed.load(), startMemory, endMemory, endMemory - startMemory,
                benchsize::verdict(endMemory - startMemory <= kMemoryGoalMegabytes));

    const double idleAfter = idlePercent();
    std::printf("idle, %d ended connections behind it: %.3f%% of one core (wanted: under 0.5%%)%s\n", kPeers,
                idleAfter, benchsize::verdict(idleAfter < kIdleGoalPercent));

    Instrument instrument(port, answerDelay);
    // The login's READY does not yet prove that the server has registered the address, and a
    // command sent before that would be refused.
    if (!server.waitForClient(1, true, std::chrono::seconds(30)))
        throw std::runtime_error("the instrument was not registered");
    ReplyCounter replies;
    long sent = 0;
    const double quiet = roundTripsPerSecond(server, replies, sent);

    std::atomic<bool> stop{false};
    std::atomic<long> churned{0};
    std::vector<std::thread> churn;
    // Stops the peers however the measurement ends.
    struct ChurnEnd {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        // Also runs when the measurement throws. Destroying a thread that is still joinable would
        // terminate the process, and the threads use `stop` and `churned` by reference, so they
        // must end before those do.
        ~ChurnEnd() {
            stop = true;
            for (std::thread& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
    } churnEnd{stop, churn};
    // Unlike connectAndClose(), these peers do not wait for the prompt. Failed connects are
    // counted in `churned` too.
    for (int t = 0; t < kChurnThreads; ++t)
        churn.emplace_back([&] {
            while (!stop) {
                const int fd = connectTo(port);
                if (fd >= 0)
                    ::close(fd);
                ++churned;
            }
        });
    pause(std::chrono::milliseconds(500));
    const double busy = roundTripsPerSecond(server, replies, sent);
    // Joined before the report, so that the peer count is final and no peer connects during the
    // clean-up. With 48/s quiet, at least 38.4/s during churn meets the goal.
    stop = true;
    for (std::thread& thread : churn)
        thread.join();
    churn.clear();
    std::printf("round trips of one instrument answering after %lld ms: %.1f/s quiet, %.1f/s during churn "
                "(%ld peers), %.0f%% (wanted: at least 80%%)%s\n",
                static_cast<long long>(answerDelay.count()), quiet, busy, churned.load(), 100.0 * busy / quiet,
                benchsize::verdict(busy >= 0.8 * quiet));

    // `replies` is still alive while the ports close; the instrument's own thread ends when this
    // function returns.
    server.cleanUp();
    ORVANTA_CMN::GetPortManager().closeAllPorts();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, which means no delay.
    const std::chrono::milliseconds answerDelay(argc > 1 ? std::atol(argv[1]) : 20);
    // The process id keeps simultaneous runs apart. ORVANTA_HOME is pointed here even if the
    // caller had set it, and before the server exists.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("ethernet-server-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    platform::registry::resetForTests();
    // Stays 1 when run() throws, so a broken bench fails even in a tiny run, where missed figures
    // do not count.
    int result = 1;
    try {
        result = run(answerDelay);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
    }
    // With an error code the removal does not throw, and leftovers do not change the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return benchsize::endStatus(result);
}
