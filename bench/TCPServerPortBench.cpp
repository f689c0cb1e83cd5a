// TCP server port throughput and idle cost, on loopback, in a scratch data folder:
//  1. the reference: 50 clients of a minimal client and server on plain asio (one I/O thread each, a
//     client gathering what is queued into one write) each send 10000 short commands; the server
//     checks that every connection's commands arrive complete and in order, and the time from the
//     first command to the last arrival gives the throughput.
//  2. the same traffic from 50 TCP client ports to the reference server, which prompts them through
//     the login first: the client port alone, and its ratio to 1.
//  3. the same traffic from 50 TCP client ports, logged in to one TCP server port whose watcher
//     checks the order, and its ratio to 1.
//  4. the same 50 connections with nothing to do; the process's CPU time over 10 s (getrusage),
//     client ports included.
// 1 to 3 send in two patterns: one command to each client in turn, then runs of 200 to one client
// before the next.

#include "hvxports/Asio.h"
#include "hvxports/HVXTCPClientPort.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Registry.h"

#include "BenchSize.h"

#include <algorithm>
#include <array>
#include <charconv>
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
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kClients = benchsize::pick(50, 4);
const int kCommandsPerClient = benchsize::pick(10000, 400);
constexpr int kRun = 200;
const int kLoginGroup = benchsize::pick(25, 4);

struct Pattern {
    const char* name;
    int run; // commands to one client before the next
};
constexpr Pattern kPatterns[] = {{"one to each client in turn", 1}, {"runs of 200 to one client", kRun}};

// Sends commands first, first + 1, ... to every client, `run` of them to one client at a time.
template <class Send> void sendPattern(std::size_t clients, int first, int run, Send send) {
    for (int base = first; base < first + kCommandsPerClient; base += run)
        for (std::size_t client = 0; client < clients; ++client)
            for (int n = base; n < base + run; ++n)
                send(client, n);
}
// Both sides format their commands alike, into a buffer of their own kept from one command to the
// next, so the passes compare the ports and not the making of the texts.
template <class Char> const std::basic_string<Char>& command(std::basic_string<Char>& buffer, int n) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    // Copied in place: assigning a narrow range to a wide string would build a temporary first.
    buffer.resize(std::size_t(end - digits.data()));
    std::copy(digits.data(), end, buffer.begin());
    buffer.push_back(Char(';'));
    return buffer;
}

const std::chrono::milliseconds kIdleTime =
    benchsize::pick<std::chrono::milliseconds>(std::chrono::seconds(10), std::chrono::milliseconds(200));
constexpr std::chrono::seconds kDeadline{60};

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reassembles each connection's stream ("hello;" then "<n>;" for n = 0, 1, ...) and counts the
// commands that arrive in order; any other text is an error. Shared by the port's watcher and the
// reference server, in the port's wide and the socket's narrow text.
class StreamTally {
public:
    template <class Char> struct Stream {
        std::basic_string<Char> pending;
        long next = 0;
    };

    template <class Char> void take(Stream<Char>& stream, std::basic_string_view<Char> input) {
        std::lock_guard lock(m_mutex);
        stream.pending += input;
        std::size_t begin = 0;
        std::size_t end = 0;
        while ((end = stream.pending.find(Char(';'), begin)) != std::basic_string<Char>::npos) {
            const std::basic_string_view<Char> token(stream.pending.data() + begin, end - begin);
            begin = end + 1;
            // A client port's login replies come in frames before its first text.
            if (token == hello<Char>() ||
                (!token.empty() && token.front() == Char(0xFE) && token.ends_with(hello<Char>()))) {
                ++m_hellos;
            } else if (token == digits<Char>(stream.next)) {
                ++stream.next;
                ++m_commands;
            } else {
                m_error = "out of order or corrupted";
            }
        }
        stream.pending.erase(0, begin);
        m_changed.notify_all();
    }

    void fail(const char* why) {
        std::lock_guard lock(m_mutex);
        m_error = why;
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
    template <class Char> static std::basic_string_view<Char> hello() {
        if constexpr (std::is_same_v<Char, wchar_t>)
            return L"hello";
        else
            return "hello";
    }
    template <class Char> static std::basic_string<Char> digits(long value) {
        const std::string text = std::to_string(value);
        return std::basic_string<Char>(text.begin(), text.end());
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_hellos = 0;
    long m_commands = 0;
    std::string m_error;
};

class CountingWatcher : public HVXCMN::IPortWatcher, public HVXCMN::IConnectionInputWatcher {
public:
    void onNewInput(const std::wstring&) override { m_tally.fail("input without its connection"); }

    void onConnectionInput(const std::wstring& key, const std::wstring& input) override {
        StreamTally::Stream<wchar_t>* stream = nullptr;
        {
            std::lock_guard lock(m_streamsMutex);
            stream = &m_streams[key];
        }
        m_tally.take(*stream, std::wstring_view(input));
    }

    bool waitFor(int hellos, long commands) { return m_tally.waitFor(hellos, commands); }
    std::string error() { return m_tally.error(); }

private:
    std::mutex m_streamsMutex;
    std::map<std::wstring, StreamTally::Stream<wchar_t>> m_streams;
    StreamTally m_tally;
};

class NullWatcher : public HVXCMN::IPortWatcher {
public:
    void onNewInput(const std::wstring&) override {}
};

// ---- The plain asio reference ----

namespace asio = boost::asio;
using boost::asio::ip::tcp;

class ReferenceServer {
public:
    // With `prompt`, each connection is sent the login prompts of a server port at once, so a client
    // port logs in.
    explicit ReferenceServer(bool prompt = false)
        : m_prompt(prompt), m_acceptor(m_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~ReferenceServer() {
        m_io.stop();
        m_thread.join();
    }
    unsigned short port() const { return m_acceptor.local_endpoint().port(); }

    bool waitFor(int hellos, long commands) { return m_tally.waitFor(hellos, commands); }
    std::string error() { return m_tally.error(); }

private:
    struct Connection {
        explicit Connection(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::array<char, 65536> buffer{};
        StreamTally::Stream<char> stream;
    };

    void accept() {
        auto connection = std::make_shared<Connection>(m_io);
        m_acceptor.async_accept(connection->socket,
                                [this, connection](const boost::system::error_code& error) {
                                    if (error)
                                        return;
                                    connection->socket.set_option(tcp::no_delay(true));
                                    if (m_prompt) {
                                        static const std::string prompts = "\xFE"
                                                                           "ENTER PASSWORD\xFF\xFE"
                                                                           "ENTER CLIENT ADDRESS\xFF\xFE"
                                                                           "READY\xFF";
                                        boost::system::error_code ignored;
                                        asio::write(connection->socket, asio::buffer(prompts), ignored);
                                    }
                                    read(connection);
                                    accept();
                                });
    }

    void read(const std::shared_ptr<Connection>& connection) {
        connection->socket.async_read_some(
            asio::buffer(connection->buffer),
            [this, connection](const boost::system::error_code& error, std::size_t size) {
                if (error)
                    return;
                m_tally.take(connection->stream, std::string_view(connection->buffer.data(), size));
                read(connection);
            });
    }

    const bool m_prompt;
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
    StreamTally m_tally;
};

// Queues texts from any thread; the I/O thread writes everything queued in one write.
class ReferenceClient {
public:
    ReferenceClient(asio::io_context& io, unsigned short port) : m_socket(io) {
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        m_socket.set_option(tcp::no_delay(true));
    }
    void send(std::string_view text) {
        std::lock_guard lock(m_mutex);
        m_pending += text;
        if (!m_posted) {
            m_posted = true;
            asio::post(m_socket.get_executor(), [this] { flush(); });
        }
    }
    void close() {
        boost::system::error_code ignored;
        m_socket.close(ignored);
    }

private:
    void flush() {
        if (m_writing)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_posted = false;
            if (m_pending.empty())
                return;
            m_writingText.swap(m_pending);
            m_pending.clear();
        }
        m_writing = true;
        asio::async_write(m_socket, asio::buffer(m_writingText),
                          [this](const boost::system::error_code& error, std::size_t) {
                              m_writing = false;
                              if (!error)
                                  flush();
                          });
    }

    tcp::socket m_socket;
    std::mutex m_mutex;
    std::string m_pending;
    bool m_posted = false;
    bool m_writing = false; // I/O thread only
    std::string m_writingText;
};

std::vector<double> runReference() {
    ReferenceServer server;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::vector<std::unique_ptr<ReferenceClient>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<ReferenceClient>(io, server.port()));
    std::thread ioThread([&io] { io.run(); });
    for (auto& client : clients)
        client->send("hello;");
    if (!server.waitFor(kClients, 0))
        throw std::runtime_error("the reference clients did not connect: " + server.error());

    std::vector<double> rates;
    bool complete = true;
    std::string failure;
    long total = 0;
    for (const Pattern& pattern : kPatterns) {
        const int first = int(total / kClients);
        const auto start = Clock::now();
        std::string text;
        sendPattern(clients.size(), first, pattern.run,
                    [&](std::size_t client, int n) { clients[client]->send(command(text, n)); });
        total += long(kClients) * kCommandsPerClient;
        complete = server.waitFor(kClients, total);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!complete) {
            failure = server.error();
            break;
        }
        rates.push_back(double(kClients) * kCommandsPerClient / seconds);
        std::printf("reference, plain asio client and server, %d clients x %d commands, %s: %.3f s, %.0f "
                    "commands/s\n",
                    kClients, kCommandsPerClient, pattern.name, seconds, rates.back());
    }
    asio::post(io, [&clients] {
        for (auto& client : clients)
            client->close();
    });
    work.reset();
    ioThread.join();
    if (!complete)
        throw std::runtime_error("the reference lost commands: " + failure);
    return rates;
}

using ClientPorts = std::vector<std::unique_ptr<HVXCMN::HVXTCPClientPort>>;

// 50 client ports of `prefix` ("address,port,"), each logged in and its "hello;" arrived at `sink`.
template <class Sink>
ClientPorts connectClientPorts(const std::wstring& prefix, Sink& sink, HVXCMN::IPortWatcher& watcher) {
    ClientPorts clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<HVXCMN::HVXTCPClientPort>(prefix + std::to_wstring(i)));
        clients.back()->sendOutput(L"hello;", nullptr, false);
        clients.back()->addPortWatcher(watcher, 1);
        // Each client's first text goes out once it has logged in. The server port closes
        // connections beyond its limit of logins under way, so the clients log in a group at a time.
        if ((i + 1) % kLoginGroup == 0 || i + 1 == kClients) {
            if (!sink.waitFor(i + 1, 0))
                throw std::runtime_error("not every client logged in: " + sink.error());
        }
    }
    return clients;
}

// Both patterns through `clients`, each rate printed beside the reference's.
template <class Sink>
void sendThroughPorts(const char* through, ClientPorts& clients, Sink& sink,
                      const std::vector<double>& referenceRates) {
    long total = 0;
    for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
        const Pattern& pattern = kPatterns[p];
        const int first = int(total / kClients);
        const auto start = Clock::now();
        std::wstring text;
        sendPattern(clients.size(), first, pattern.run, [&](std::size_t client, int n) {
            clients[client]->sendOutput(command(text, n), nullptr, false);
        });
        total += long(kClients) * kCommandsPerClient;
        if (!sink.waitFor(kClients, total))
            throw std::runtime_error("not every command arrived in order: " + sink.error());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double rate = double(kClients) * kCommandsPerClient / seconds;
        std::printf("%d client ports x %d commands %s, in order per connection, %s: %.3f s, %.0f commands/s; "
                    "against the reference %.3f\n",
                    kClients, kCommandsPerClient, through, pattern.name, seconds, rate,
                    rate / referenceRates[p]);
    }
}

int run() {
    const std::vector<double> referenceRates = runReference();
    NullWatcher nothing;

    {
        ReferenceServer reference(true);
        const std::wstring prefix = L"127.0.0.1," + std::to_wstring(reference.port()) + L",";
        ClientPorts clients = connectClientPorts(prefix, reference, nothing);
        sendThroughPorts("to the reference server", clients, reference, referenceRates);
        for (auto& client : clients)
            client->removePortWatcher(nothing);
    }

    CountingWatcher counter; // outlives the server port, should a failure end the run early
    HVXCMN::HVXTCPServerPort server(L"127.0.0.1,0");
    // Every client comes from 127.0.0.1: the address may hold them all, and a group's logins at once.
    server.setMaxLoginsInProgress(unsigned(kLoginGroup));
    server.setAddressLimits(unsigned(kLoginGroup), unsigned(kClients));
    if (!server.addPortWatcher(counter, 0))
        throw std::runtime_error("the server port does not listen");
    const std::wstring prefix = L"127.0.0.1," + std::to_wstring(server.localPort()) + L",";
    ClientPorts clients = connectClientPorts(prefix, counter, nothing);
    sendThroughPorts("through the server port", clients, counter, referenceRates);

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
