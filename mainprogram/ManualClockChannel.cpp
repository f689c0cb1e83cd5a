/*
 * Lets an outside test drive the process clock over a local stream socket. fromEnvironment makes
 * the socket, installs the manual clock and starts the channel, whose serving thread takes one
 * connection at a time, splits its bytes into lines and has answer turn each into a clock
 * operation. A second thread, the pump, moves the clock while it runs by itself. Two atomic flags
 * and a wake pipe steer the threads, and the destructor ends the serving thread before the pump,
 * since until then the serving thread is the one that starts and joins it.
 */
#include "mainprogram/ManualClockChannel.h"

#include "utilities/ManualClock.h"
#include "utilities/ProcessClock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

long long milliseconds(HVXCMN::IClock::TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

bool writeAll(int fd, const std::string& text) {
    // A stream socket may take only part of the text, so each round goes on from the first byte
    // not yet sent.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

} // namespace

std::unique_ptr<ManualClockChannel> ManualClockChannel::fromEnvironment() {
    const char* path = std::getenv(kVariable);
    if (!path || !*path)
        return nullptr;
    // Bound under another name and given its own once it listens: a test that waits for the socket to
    // appear may connect at once.
    const std::string binding = std::string(path) + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, hence >=: with Linux's 108 bytes the binding
    // name may have 107 characters, which leaves 103 for the path before ".new".
    if (binding.size() >= sizeof address.sun_path) {
        std::cerr << "orvanta: " << kVariable << " is too long a socket path\n";
        return nullptr;
    }
    std::strcpy(address.sun_path, binding.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path);
    ::unlink(binding.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::rename(binding.c_str(), path) != 0) {
        std::cerr << "orvanta: cannot listen on " << path << " for the manual clock: " << std::strerror(errno)
                  << "\n";
        if (listener >= 0)
            ::close(listener);
        ::unlink(binding.c_str());
        return nullptr;
    }
    // Installed only once the socket listens, so a failure above leaves the process clock as it
    // was.
    auto clock = std::make_shared<HVXCMN::ManualClock>();
    HVXCMN::setProcessClock(clock);
    return std::unique_ptr<ManualClockChannel>(new ManualClockChannel(std::move(clock), listener, path));
}

ManualClockChannel::ManualClockChannel(std::shared_ptr<HVXCMN::ManualClock> clock, int listener, std::string path)
    : m_clock(std::move(clock)), m_listener(listener), m_path(std::move(path)) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { serve(); });
}

ManualClockChannel::~ManualClockChannel() {
    // The flag is set before the byte is written, so a thread woken by the pipe finds it true. The
    // byte is not read back: the pipe stays readable and ends the inner wait and then the outer
    // one.
    m_ending = true;
    if (m_wake[1] >= 0)
        (void)::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    // Only now that no command is served: a "run" read just before the end would start the pump
    // again after it was told to stop, and the join would wait for a clock running freely.
    m_running = false;
    if (m_pump.joinable())
        m_pump.join();
    ::close(m_listener);
    ::unlink(m_path.c_str());
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void ManualClockChannel::serve() {
    while (!m_ending) {
        pollfd waits[] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) <= 0 || waits[1].revents)
            continue;
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        std::string pending;
        char buffer[256];
        while (!m_ending) {
            pollfd reads[] = {{peer, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(reads, 2, -1) <= 0 || reads[1].revents)
                break;
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, std::size_t(got));
            bool open = true;
            // One read may bring several commands or part of one: "now", a line break and "adv"
            // answer now and keep "adv" until its own line break arrives.
            for (std::size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                open = writeAll(peer, answer(command) + "\n");
            }
            if (!open)
                break;
        }
        ::close(peer);
    }
}

std::string ManualClockChannel::answer(const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    long long amount = 0;
    words >> verb;
    try {
        if (verb == "run") {
            if (m_ending)
                return "error the program ends";
            // The exchange tells whether the pump was running already, so a second run starts no
            // second thread and just answers the time.
            if (!m_running.exchange(true)) {
                if (m_pump.joinable())
                    m_pump.join();
                m_pump = std::thread([this] { runFreely(); });
            }
        } else if (verb == "stop") {
            m_running = false;
            if (m_pump.joinable())
                m_pump.join();
        } else if (m_running && verb != "now") {
            return "error the clock runs by itself (stop first)";
        } else if (verb == "settle") {
            m_clock->settle();
        } else if (verb == "advance" && (words >> amount) && amount >= 0) {
            // A missing or negative amount fails the condition and falls through to the unknown
            // command answer, as "advance -5" does.
            m_clock->advance(std::chrono::milliseconds(amount));
        } else if (verb == "next" && (words >> amount) && amount >= 0) {
            // The limit is an absolute time: at 1200 ms, "next 500" goes no further than 1700.
            m_clock->advanceToNextEvent(m_clock->now() + std::chrono::milliseconds(amount));
        } else if (verb != "now") {
            return "error unknown command: " + command;
        }
    } catch (const std::exception& failure) {
        return std::string("error ") + failure.what();
    }
    return "ok " + std::to_string(milliseconds(m_clock->now()));
}

// m_running is looked at between steps, so whoever clears it and joins waits for the step under
// way.
void ManualClockChannel::runFreely() {
    while (m_running) {
        try {
            const auto limit = m_clock->now() + 1s;
            // Nothing due within a second of virtual time: the threads may be busy in real time (a
            // window, a database write); a moment of real time before the next look.
            if (m_clock->advanceToNextEvent(limit) >= limit)
                std::this_thread::sleep_for(1ms);
        } catch (const std::exception&) {
            // A thread that did not come to rest in time: try again.
        }
    }
}
