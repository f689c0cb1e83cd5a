#pragma once

// What the network benches need to play a peer of a TCP server port on 127.0.0.1 with plain sockets,
// and to look at the process while they do.

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace loopbackpeer {

using Clock = std::chrono::steady_clock;

// A connected socket to 127.0.0.1:port, from the loopback address given (any 127.x.y.z) or the
// system's choice; -1 when it cannot connect.
inline int connectTo(std::uint16_t port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the bytes end with the suffix; false when the peer closes or the time passes.
inline bool readUntil(int fd, const std::string& suffix, std::string* text = nullptr,
                      std::chrono::milliseconds within = std::chrono::seconds(10)) {
    std::string received;
    const auto deadline = Clock::now() + within;
    while (received.size() < suffix.size() ||
           received.compare(received.size() - suffix.size(), suffix.size(), suffix) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd poll{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poll, 1, int(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        received.append(buffer, std::size_t(n));
    }
    if (text)
        *text = received;
    return true;
}

// Whether the peer closes within the time; what comes meanwhile is read and dropped.
inline bool closedWithin(int fd, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd poll{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poll, 1, int(left.count())) <= 0)
            return false;
        char buffer[4096];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

inline void sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        done += std::size_t(n);
    }
}

inline std::string frame(const std::string& text) {
    return "\xFE" + text + "\xFF";
}

// Lets the time pass (the benches measure what happens meanwhile).
inline void pause(std::chrono::milliseconds time) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, time, [] { return false; });
}

// Connects (from the loopback address given) and logs in with the password and client address,
// waiting answerDelay before each answer (a slow client); the socket, or -1 when any step fails.
inline int logIn(std::uint16_t port, const std::string& password, const std::string& clientAddress,
                 const char* from = nullptr, std::chrono::milliseconds answerDelay = {}) {
    const int fd = connectTo(port, from);
    if (fd < 0)
        return -1;
    if (readUntil(fd, frame("ENTER PASSWORD"))) {
        pause(answerDelay);
        sendAll(fd, frame(password));
        if (readUntil(fd, frame("ENTER CLIENT ADDRESS"))) {
            pause(answerDelay);
            sendAll(fd, frame(clientAddress));
            if (readUntil(fd, frame("READY")))
                return fd;
        }
    }
    ::close(fd);
    return -1;
}

inline double residentMegabytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace loopbackpeer
