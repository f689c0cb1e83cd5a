#pragma once

// Raw loopback sockets that play the other end of a TCP port in the port library's tests: a client
// that logs in to a server port by hand, and a listening socket for a client port to connect to.
// Every wait has the common deadline.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace porttest {

// The framed login message as bytes on the wire: 0xFE, the text, 0xFF.
std::string frameBytes(std::string_view text);

class RawSocket {
public:
    RawSocket() = default;
    explicit RawSocket(int fd) : m_fd(fd) {}
    RawSocket(RawSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    RawSocket& operator=(RawSocket&& other) noexcept;
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    ~RawSocket();

    // Connects to 127.0.0.1:port, from the given loopback address when one is given.
    static RawSocket connectTo(std::uint16_t port, const char* fromAddress = nullptr);
    // A socket not connected yet, for a test that must not open a descriptor while connecting.
    static RawSocket unconnected();
    bool connect(std::uint16_t port) const;

    bool valid() const { return m_fd >= 0; }
    void send(std::string_view bytes) const;
    // Reads until count bytes have come, the peer closes or the deadline passes.
    std::string read(std::size_t count) const;
    // Reads until the bytes received end with the suffix, the peer closes or the deadline passes.
    std::string readUntil(std::string_view suffix) const;
    // Whether the peer closes the connection (reads of pending bytes go on) before the deadline, or
    // within the time given.
    bool waitForClose() const;
    bool waitForClose(std::chrono::milliseconds within) const;
    int fd() const { return m_fd; }
    // "address,port" of this end, as the server sees its peer.
    std::wstring localKey() const;
    void close();

    // Runs the client's side of the login; false when a prompt is not the expected one.
    bool logIn(std::string_view password, std::string_view clientAddress) const;

private:
    int m_fd = -1;
};

class RawListener {
public:
    RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    ~RawListener();

    std::uint16_t port() const { return m_port; }
    // The next connection, or an invalid socket at the deadline.
    RawSocket accept() const;

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

} // namespace porttest
