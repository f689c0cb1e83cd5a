// TCP server port throughput and idle cost, on loopback, in a scratch data folder:
//  1. 50 TCP client ports log in to one TCP server port and each sends 1000 short commands; the
//     server's watcher checks that every connection's commands arrive complete and in order, and the
//     time from the first command to the last delivery gives the throughput.
//  2. the same 50 connections with nothing to do; the process's CPU time over 10 s (getrusage),
//     client ports included.

#include "hvxports/HVXTCPClientPort.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Registry.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr int kCommandsPerClient = 1000;
constexpr std::chrono::seconds kIdleTime{10};
constexpr std::chrono::seconds kDeadline{60};

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reassembles each connection's stream ("hello;" then "<n>;" for n = 0, 1, ...) and counts the
// commands that arrive in order; any other text is an error.
class CountingWatcher : public HVXCMN::IPortWatcher, public HVXCMN::IConnectionInputWatcher {
public:
    void onNewInput(const std::wstring&) override { fail("input without its connection"); }

    void onConnectionInput(const std::wstring& key, const std::wstring& input) override {
        std::lock_guard lock(m_mutex);
        Stream& stream = m_streams[key];
        stream.pending += input;
        std::size_t end = 0;
        while ((end = stream.pending.find(L';')) != std::wstring::npos) {
            const std::wstring token = stream.pending.substr(0, end);
            stream.pending.erase(0, end + 1);
            if (token == L"hello") {
                ++m_hellos;
            } else if (token == std::to_wstring(stream.next)) {
                ++stream.next;
                ++m_commands;
            } else {
                m_error = "out of order or corrupted";
            }
        }
        m_changed.notify_all();
    }

    bool waitFor(int hellos, long commands) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] {
            return !m_error.empty() || (m_hellos >= hellos && m_commands >= commands);
        }) && m_error.empty();
    }
    std::string error() {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    struct Stream {
        std::wstring pending;
        long next = 0;
    };
    void fail(const char* why) {
        std::lock_guard lock(m_mutex);
        m_error = why;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::wstring, Stream> m_streams;
    int m_hellos = 0;
    long m_commands = 0;
    std::string m_error;
};

class NullWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {}
};

int run() {
    HVXCMN::HVXTCPServerPort server(L"127.0.0.1,0");
    CountingWatcher counter;
    if (!server.addPortWatcher(counter, 0))
        throw std::runtime_error("the server port does not listen");
    const std::wstring prefix = L"127.0.0.1," + std::to_wstring(server.localPort()) + L",";

    NullWatcher nothing;
    std::vector<std::unique_ptr<HVXCMN::HVXTCPClientPort>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<HVXCMN::HVXTCPClientPort>(prefix + std::to_wstring(i)));
        clients.back()->sendOutput(L"hello;", nullptr, false);
        clients.back()->addPortWatcher(nothing, 1);
    }
    // Each client's first text goes out once it has logged in.
    if (!counter.waitFor(kClients, 0))
        throw std::runtime_error("not every client logged in: " + counter.error());

    const auto start = Clock::now();
    for (int n = 0; n < kCommandsPerClient; ++n)
        for (auto& client : clients)
            client->sendOutput(std::to_wstring(n) + L";", nullptr, false);
    const long total = long(kClients) * kCommandsPerClient;
    if (!counter.waitFor(kClients, total))
        throw std::runtime_error("not every command arrived in order: " + counter.error());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d clients x %d commands through the server port, in order per connection: %.3f s, %.0f "
                "commands/s\n",
                kClients, kCommandsPerClient, seconds, double(total) / seconds);

    const double cpuBefore = cpuSeconds();
    const auto idleStart = Clock::now();
    {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, kIdleTime, [] { return false; });
    }
    const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%d idle logged-in connections (server and client ports): %.4f s CPU in %.1f s = %.3f%% of "
                "one core\n",
                kClients, cpu, wall, 100.0 * cpu / wall);

    for (auto& client : clients)
        client->removePortWatcher(nothing);
    clients.clear();
    server.removePortWatcher(counter);
    return 0;
}

} // namespace

int main() {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tcp-server-port-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    platform::registry::resetForTests();
    int result = 1;
    try {
        result = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
