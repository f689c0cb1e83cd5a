/*
 * Plays the remote end of a TCP connection with blocking IPv4 sockets on the loopback interface. A
 * RawSocket owns one descriptor, obtained by connecting out or from RawListener::accept, and
 * closes it when destroyed. Reads poll against a deadline before they receive, so a silent peer
 * gives a short result instead of a hang, and the test has to check what it got. Failures while
 * creating, binding or sending throw. The login exchange is built on the same send and read calls.
 */
#include "TcpTestSupport.h"

#include "PortTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace porttest {

namespace {

// Port 0 leaves the choice of a free port to the system when the result is bound.
sockaddr_in loopback(std::uint16_t port, const char* address = "127.0.0.1") {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &endpoint.sin_addr);
    return endpoint;
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // Never negative, because poll takes a negative timeout as no limit. With 0 it only checks
    // what is ready now.
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::string frameBytes(std::string_view text) {
    // The text goes in unchanged between the two marker bytes; "READY" becomes 7 bytes.
    return "\xFE" + std::string(text) + "\xFF";
}

// ---- RawSocket ----

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept {
    // Without this test a self-move would close the descriptor and lose it. Otherwise the old
    // descriptor is closed first, and the source is left at -1 so that only one object closes the
    // new one.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

RawSocket::~RawSocket() {
    close();
}

RawSocket RawSocket::connectTo(std::uint16_t port, const char* fromAddress) {
    // Owned from the start, so the throws below close the descriptor on their way out.
    RawSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throw std::runtime_error("socket failed");
    if (fromAddress) {
        const sockaddr_in local = loopback(0, fromAddress);
        if (::bind(socket.m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind failed");
    }
    const sockaddr_in remote = loopback(port);
    if (::connect(socket.m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
        throw std::runtime_error("connect failed");
    return socket;
}

RawSocket RawSocket::unconnected() {
    RawSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        throw std::runtime_error("socket failed");
    return socket;
}

// Reports failure by its result, unlike connectTo, and works on the descriptor that already
// exists.
bool RawSocket::connect(std::uint16_t port) const {
    const sockaddr_in remote = loopback(port);
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

void RawSocket::send(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return, and so an
        // exception, where SIGPIPE would end the whole test program.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(n);
    }
}

std::string RawSocket::read(std::size_t count) const {
    std::string result;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (result.size() < count) {
        pollfd fd{m_fd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, millisecondsLeft(deadline));
        // A timeout and a poll error both end the read with what has come so far.
        if (ready <= 0)
            break;
        char buffer[4096];
        // Limited to the missing bytes, so anything behind them stays in the socket. logIn depends
        // on this to take one prompt at a time.
        const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - result.size()), 0);
        if (n <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

std::string RawSocket::readUntil(std::string_view suffix) const {
    std::string result;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // The size is tested first because the position passed to compare is unsigned: 3 bytes
    // received and a suffix of 5 would wrap around. An empty suffix returns at once.
    while (result.size() < suffix.size() ||
           result.compare(result.size() - suffix.size(), suffix.size(), suffix) != 0) {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, millisecondsLeft(deadline)) <= 0)
            break;
        char byte = 0;
        // One byte at a time, so nothing after the suffix is taken from the socket.
        if (::recv(m_fd, &byte, 1, 0) <= 0)
            break;
        result.push_back(byte);
    }
    return result;
}

bool RawSocket::waitForClose() const {
    return waitForClose(kDeadline);
}

bool RawSocket::waitForClose(std::chrono::milliseconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, millisecondsLeft(deadline)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // closed. Data received before that is thrown away.
        if (n <= 0)
            return true;
    }
}

std::wstring RawSocket::localKey() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
    const std::string key = std::string(address) + "," + std::to_string(ntohs(local.sin_port));
    return std::wstring(key.begin(), key.end());
}

void RawSocket::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second call, or the destructor after an explicit close, do nothing.
    m_fd = -1;
}

bool RawSocket::logIn(std::string_view password, std::string_view clientAddress) const {
    const std::string enterPassword = frameBytes("ENTER PASSWORD");
    // Reads exactly as many bytes as the expected prompt has, here 14 characters plus 2 markers,
    // 16 in all. A shorter or different answer ends the login with the socket still open and those
    // bytes consumed.
    if (read(enterPassword.size()) != enterPassword)
        return false;
    send(frameBytes(password));
    const std::string enterAddress = frameBytes("ENTER CLIENT ADDRESS");
    if (read(enterAddress.size()) != enterAddress)
        return false;
    send(frameBytes(clientAddress));
    const std::string ready = frameBytes("READY");
    return read(ready.size()) == ready;
}

// ---- RawListener ----

RawListener::RawListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Bound to port 0, so test programs running side by side do not compete for a fixed number;
    // getsockname then tells which port was given.
    const sockaddr_in local = loopback(0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_fd, 16) != 0)
        throw std::runtime_error("cannot listen");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &size);
    m_port = ntohs(bound.sin_port);
}

RawListener::~RawListener() {
    ::close(m_fd);
}

RawSocket RawListener::accept() const {
    pollfd fd{m_fd, POLLIN, 0};
    // Puts a limit on the accept below, which would otherwise block until a client comes. The
    // kernel completes connections on a listening socket by itself, so a client may connect before
    // this is called.
    if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) <= 0)
        return RawSocket();
    // If accept4 fails, its -1 makes an invalid socket, the same result as a timeout.
    return RawSocket(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

} // namespace porttest
