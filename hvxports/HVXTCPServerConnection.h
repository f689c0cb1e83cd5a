#pragma once

#include "hvxports/Asio.h"
#include "hvxports/ConnectionInfo.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace HVXCMN {

class INetworkConnectionWatcher;

// One accepted connection of a TCP server port: it runs the server's side of the login handshake
// and then hands every piece of input to the port. Internal to the port library.
//
// Everything touching the socket, the login timer, the frame being received and the output runs on
// the connection's strand, so the port's pool threads never meet on one connection; callers on other
// threads post to it. The record (ConnectionInfo and login state) is guarded by its own mutex, since
// the port reads and changes it from its callers' threads. Completion handlers hold a shared pointer
// to the connection, so it lives while one of its operations is pending.
class HVXTCPServerConnection : public std::enable_shared_from_this<HVXTCPServerConnection> {
public:
    // The host name starts the texts of the connection's exceptions.
    HVXTCPServerConnection(boost::asio::io_context& io, INetworkConnectionWatcher& watcher,
                           std::string hostName);
    HVXTCPServerConnection(const HVXTCPServerConnection&) = delete;
    HVXTCPServerConnection& operator=(const HVXTCPServerConnection&) = delete;
    ~HVXTCPServerConnection();

    // The socket the acceptor accepts into; bound to the connection's strand.
    boost::asio::ip::tcp::socket& socket() { return m_socket; }

    // How a login is held to account.
    struct LoginRules {
        // From the start of the connection, whatever the client sends meanwhile.
        std::chrono::milliseconds timeLimit{20000};
        // For the login's first byte, from the start: a peer that only holds a place among the logins
        // in progress loses it soon.
        std::chrono::milliseconds firstByteLimit{5000};
        // The wrong password that closes the connection.
        unsigned maxWrongPasswords = 3;
        // Each refusal waits this long, reading nothing meanwhile, so a peer cannot try passwords fast.
        std::chrono::milliseconds refusalDelay{1000};
    };

    // What one connection may hold of the host's memory.
    struct Bounds {
        // Reading pauses while more than this many bytes of its input wait for the watcher (see
        // inputDelivered), or while the watcher's bound for all connections is exceeded (see
        // resumeInput).
        std::size_t maxQueuedInput = 0;
        // A connection whose unsent output would pass this many bytes is closed: its peer does not
        // read, and keeping the output would let it fill the host's memory.
        std::size_t maxQueuedOutput = 0;
    };

    // Starts reading and the login, with the record's password settings; the key names the
    // connection to the watcher.
    void start(std::wstring key, const LoginRules& rules, const Bounds& bounds);
    // Ends the connection, on the strand: the watcher is told at once; what was written before still
    // goes out, then the output side is shut and input is read and dropped until the peer closes or
    // kLinger has passed, so that the peer receives every byte instead of a reset.
    void close();
    // The same, for a port whose I/O threads have stopped (no handler can run any more).
    void closeStopped();
    // Writes the text (one byte per character) after the texts written before it; a failed write is
    // not reported.
    void sendMessageToDevice(const std::wstring& text);
    // The watcher has dealt with that many bytes of this connection's input; any thread.
    void inputDelivered(std::size_t bytes);
    // Reads on, if reading paused and neither bound is exceeded any more; any thread.
    void resumeInput();

    // Whether the login has passed its password step (or needs none); any thread.
    bool passedPassword() const { return m_passedPassword.load(); }
    // The port has told its watchers that the connection ended, ahead of its closing: input read from
    // it meanwhile is dropped, and its end is not told again; any thread.
    void setEndTold() { m_endTold = true; }
    bool endTold() const { return m_endTold.load(); }
    // When bytes last came from the peer or were given to it to write (the start, before any); any
    // thread.
    std::chrono::steady_clock::time_point lastExchange() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastExchange.load()));
    }
    // When bytes last came from the peer (the start, before any); any thread. What the host writes
    // does not count: a link that dropped unnoticed still takes the host's output.
    std::chrono::steady_clock::time_point lastInput() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastInput.load()));
    }

    ConnectionInfo getConnectionInfo() const;
    // Takes password, passwordEnabled and connectionID from the record.
    bool setConnectionInfo(const ConnectionInfo& info);

private:
    static constexpr std::size_t kReadBufferSize = 65536;
    static constexpr std::size_t kReadSize = 65534;
    // Longest wait, once the connection has ended, for its last output to leave and the peer to close.
    static constexpr std::chrono::seconds kLinger{2};

    void startRead();
    void OnReadComplete(const boost::system::error_code& error, std::size_t size);
    void ProcessLoginInput(const std::wstring& text);
    // Handle a whole frame received in login state 1 or 2; the login state after it.
    int handlePassword(const std::wstring& received);
    int handleClientAddress(const std::wstring& received);
    void SetLoginState(int state);
    void sendFrame(std::wstring_view text);
    void write(std::string bytes);
    void writeNext();
    // Ends the connection whose peer does not read, and logs why.
    void refuseOutput(std::size_t adding);
    void armLoginTimer(std::chrono::steady_clock::time_point deadline);
    // The delayed answer to a wrong password: the refusal, or the end of the connection.
    void refusePassword();
    // Ends a login that did not complete in time: the record is cleared and the socket closed.
    void drop();
    // Ends the connection as close() describes; with notify, tells the watcher (once).
    void closeSocket(bool notify = true);
    // After an end: shuts the output side once the last output has gone, and reads on to the peer's end.
    void shutdownOutput();
    // Closes the socket for good.
    void finishClose();
    bool inputOverBound() const;
    void logInputFailure(const std::string& bytes, bool loggedIn);
    // Hands application input to the watcher, counted until it is delivered.
    void deliver(std::string bytes);

    const std::string m_hostName;
    INetworkConnectionWatcher& m_watcher;

    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_loginTimer;
    boost::asio::steady_timer m_refusalTimer;
    boost::asio::steady_timer m_lingerTimer;

    // Strand only.
    std::array<unsigned char, kReadBufferSize> m_readBuffer; // written by each read before it is looked at
    std::wstring m_key;
    LoginRules m_rules;
    std::wstring m_accumulator;
    unsigned m_wrongPasswords = 0;
    bool m_refusalPending = false; // reading waits for the refusal's delay
    bool m_reading = false;        // a read is pending
    bool m_readPaused = false;     // reading waits for the watcher to catch up
    bool m_wasLoggedIn = false;
    bool m_anyInput = false;       // a byte has come
    std::chrono::steady_clock::time_point m_startTime;
    std::size_t m_maxQueuedInput = 0;
    std::size_t m_maxQueuedOutput = 0;
    std::size_t m_strayBytes = 0; // login input outside frames, dropped
    std::deque<std::string> m_outgoing; // the front one is being written while m_writing
    std::size_t m_outgoingBytes = 0;    // in m_outgoing
    bool m_writing = false;
    bool m_closed = false;     // the connection has ended; its last output may still be going out
    bool m_outputShut = false; // the peer has been sent the end
    bool m_finished = false;   // the socket is closed

    // Bytes handed to the watcher and not yet delivered; the delivery thread takes them off.
    std::atomic<std::size_t> m_queuedInput{0};
    std::atomic<bool> m_passedPassword{false};
    std::atomic<bool> m_endTold{false};
    std::atomic<std::chrono::steady_clock::rep> m_lastExchange{0}; // set on the strand
    std::atomic<std::chrono::steady_clock::rep> m_lastInput{0};    // set on the strand
    void noteExchange() { m_lastExchange = std::chrono::steady_clock::now().time_since_epoch().count(); }
    void noteInput() {
        noteExchange();
        m_lastInput = m_lastExchange.load();
    }

    mutable std::mutex m_stateMutex; // guards the two below
    ConnectionInfo m_info;
    int m_loginState = 0; // 0 none, 1 waiting for the password, 2 for the client address, 3 logged in
};

} // namespace HVXCMN
