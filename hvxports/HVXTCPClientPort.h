#pragma once

#include "hvxports/Asio.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortWatcherTable.h"
#include "platform/system/Export.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace HVXCMN {

// Port kind 4: connects to a TCP server port, logs in (answers the password and client address
// prompts) and then hands every piece of received text to every watcher. Options text: "server
// address,port,client address"; the server may be a name or an address literal. Created through the
// port manager; exported only so that tests and benchmarks can drive one directly.
//
// Output given before the login has completed waits for it, and so does output of a connection that
// ended until the next login: nothing but the login replies reaches the server before "READY". While
// kMaxHeldOutput texts wait for a login (or for a new connection after a failed write) new output is
// refused, so that nothing taken is dropped and the caller can offer it again. The texts of a write
// that fails, from the first the socket did not take whole, wait for the next connection before
// anything queued later. outputTaken/outputWritten count the texts taken and those the server has
// acknowledged (the bytes the socket no longer holds unacknowledged): a text the socket took and the
// server has not acknowledged when the connection ends goes out again, whole and before anything
// later, on the next connection, so the server may see a piece of it twice after a broken
// connection, and never misses one. Watchers that implement IPortOutputWatcher hear, once, when a
// connection is lost or cannot be made, and once when a text is acknowledged again. While texts of an
// open port wait (for a login, a connection or an acknowledgement) they count as a watcher, so the
// port manager leaves the port open for them; closing the port discards what waits (logged).
//
// State text (getPortState): password (masked), password enabled, logged in, invalid password,
// local address, remote address, local port. setPortState takes "password,password enabled,
// reconnect": a new password is sent at once when the server refused the last one; password enabled
// counts from the next connection; reconnect "1" connects again when the connection has ended.
//
// Threads: callers, which queue the text and wake the I/O thread once for all queued meanwhile; one
// I/O thread shared by every client port of the process, which resolves, connects, reads, runs the
// login and writes each port's queued output (everything queued so far in one write); and per port a
// delivery thread, woken by input or a lost connection, which calls every watcher's onNewInput in
// order with no port lock held, and tells them of the output's failure and return. A watcher that
// blocks thus holds up its own port only.
class ORVANTA_EXPORT HVXTCPClientPort : public IPort, public IPortTalker {
public:
    // Connects nothing. Not exactly three fields throws HVXInvalidArgumentException.
    explicit HVXTCPClientPort(const std::wstring& name);
    HVXTCPClientPort(const HVXTCPClientPort&) = delete;
    HVXTCPClientPort& operator=(const HVXTCPClientPort&) = delete;
    ~HVXTCPClientPort() override;

    // The first watcher starts the delivery thread and the connection; later ones share them.
    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    static constexpr std::size_t kMaxHeldOutput = 256;
    // How often the acknowledgements are looked at while texts wait for them.
    static constexpr std::chrono::milliseconds kAckPollInterval{20};

    // Closes the connection and stops the delivery thread for good; the watchers stay, waiting output
    // and input not delivered yet are discarded.
    void disconnect() override;
    // The watchers; with none, 1 while the open port has texts waiting.
    unsigned getWatcherCount() const override;
    void getPortState(std::wstring& state) const override;
    std::wstring getPortType() const override;
    bool isAddressAvailable(unsigned address) const override;
    void removePortWatcher(IPortWatcher& watcher) override;
    bool setMaxWatchers(unsigned maximum) override;
    // Not exactly three fields throws HVXInvalidArgumentException, a flag that is not 0 or 1
    // HVXConversionException; either way nothing changes.
    void setPortState(const std::wstring& state) override;

    void allowOutput() override;
    // Queues the text (one byte per character); written once logged in. False while the port cannot
    // write (not logged in, or its last write failed) and kMaxHeldOutput texts wait.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;
    std::uint64_t outputTaken() const override;
    std::uint64_t outputWritten() const override;

private:
    static constexpr std::size_t kReadBufferSize = 65536;
    static constexpr std::size_t kReadSize = 65534;

    class SharedIo;
    // Wraps an I/O thread handler of this port: it does nothing once the port has closed.
    template <class Handler> auto guarded(Handler handler);

    void SetPortOptions(const std::wstring& options);
    void Connect();
    // The rest run on the I/O thread.
    void startConnect();
    void GotServersIPAddress(const boost::system::error_code& error,
                             const boost::asio::ip::tcp::resolver::results_type& results);
    void ConnectComplete(const boost::system::error_code& error);
    void startRead();
    void ReadComplete(const boost::system::error_code& error, std::size_t size);
    void ProcessLoginInput(const std::wstring& text);
    void SetLoginState(int state);
    void pumpOutput();
    // Keeps what the socket took of the write under way (transferred more bytes; more: it goes on)
    // until the server acknowledges it; after a failure puts back the texts it did not take whole.
    void writeDone(const boost::system::error_code& error, std::size_t transferred, bool more);
    // Hands the socket what it has not taken of the write under way.
    void writeSome();
    // Counts the texts the server has acknowledged as written (state lock held, socket open).
    void countAcknowledged();
    // Looks at the acknowledgements again after a while, as long as texts wait for them.
    void watchAcknowledgements();
    // The connection ended or could not be made: what was not acknowledged waits for the next one.
    void connectionEnded(const boost::system::error_code& cause = {}, bool connecting = false);
    // Tells the output watchers once that the output fails, or that it is written again.
    void tellOutput(bool failing, const boost::system::error_code& cause, bool connecting);
    void closeSocket();
    void close();
    // Hands the input to the delivery thread.
    void deliver(std::wstring input);
    // What the delivery thread hands the watchers: input, or news of the output.
    struct Delivery {
        enum Kind { Input, OutputFailing, OutputWritten } kind = Input;
        std::wstring input;
        std::error_code cause;
        bool connecting = false;
    };
    void deliver(Delivery delivery);
    void DeliveryThread();
    void callWatchers(const Delivery& delivery);

    const std::string m_hostName; // starts the texts of the port's exceptions
    const std::wstring m_hostNameW;
    const std::wstring m_portName; // as the manager knows the port
    std::array<unsigned char, kReadBufferSize> m_readBuffer{};
    std::wstring m_portNumber = L"1982";

    std::mutex m_lifecycleMutex; // serialises starting and closing
    std::atomic<bool> m_started{false};
    std::shared_ptr<SharedIo> m_shared; // held from the start to the close
    // I/O thread only, after the start. Every handler keeps the socket: a write under way may go on
    // with it after the close.
    std::unique_ptr<boost::asio::ip::tcp::resolver> m_resolver;
    std::unique_ptr<boost::asio::steady_timer> m_ackTimer;
    bool m_watchingAcks = false;
    std::shared_ptr<boost::asio::ip::tcp::socket> m_socket;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // I/O thread only, after the start

    mutable std::mutex m_stateMutex;  // guards everything down to the server address
    boost::asio::io_context* m_io = nullptr; // the shared context while the port is open
    // Not written yet, the texts end to end as bytes, and each text's length in queue order:
    // kMaxHeldOutput texts at most while not logged in.
    std::string m_output;
    std::vector<std::size_t> m_outputSizes;
    bool m_writeQueued = false;       // a pumpOutput is posted or a write under way will gather
    bool m_writeFailed = false; // the connection broke under a write; no more until it is connected again
    std::uint64_t m_taken = 0;   // texts taken since the port was made
    std::uint64_t m_written = 0; // of those, the texts the socket took
    std::vector<std::size_t> m_writingSizes; // the lengths of the texts of the write under way
    // What this connection's socket took, in order and not acknowledged yet: login replies (not
    // texts) and texts; the texts' bytes end to end in m_unacknowledged.
    struct Sent {
        std::size_t size = 0;
        bool text = false;
    };
    std::deque<Sent> m_sent;
    std::string m_unacknowledged;
    std::uint64_t m_connectionBytes = 0; // the bytes this connection's socket took
    std::uint64_t m_acknowledgedBytes = 0; // of those, the bytes of the entries of m_sent let go
    bool m_outputFailing = false; // I/O thread: the watchers were told that the output fails
    std::size_t m_writingLogin = 0;          // the login replies before them in that write
    std::size_t m_writingKept = 0;      // the bytes of that write moved to m_sent
    std::size_t m_writingTextsKept = 0; // the texts of it among them
    std::deque<std::string> m_loginOutput;    // login replies, written at once
    std::vector<std::wstring> m_loginReplies; // sent on entering each login state
    std::wstring m_accumulator;
    int m_loginState = 0; // 0 none, 1 waiting for the password prompt, 2 password sent,
                          // 3 client address sent, 4 logged in
    std::string m_localAddress = "0.0.0.0";
    std::string m_remoteAddress = "0.0.0.0";
    std::uint16_t m_localPort = 0;
    std::wstring m_password;
    std::wstring m_lastAppliedPassword;
    std::wstring m_clientAddress;
    bool m_connected = false;
    bool m_loggedIn = false;
    bool m_invalidPassword = false;
    bool m_passwordEnabled = true;

    mutable std::mutex m_serverAddressMutex;
    std::string m_serverAddress;

    // I/O thread only.
    bool m_connecting = false;
    bool m_writing = false;
    std::string m_writingText; // the texts of the write under way, gathered
    std::size_t m_writingOffset = 0; // the bytes of it the socket took

    std::mutex m_inboxMutex;
    std::condition_variable m_inboxChanged;
    std::deque<Delivery> m_inbox; // not delivered yet
    bool m_stopDelivery = false;
    std::thread m_deliveryThread;

    PortWatcherTable m_watchers;
};

} // namespace HVXCMN
