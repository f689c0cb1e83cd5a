#pragma once

#include "hvxports/Asio.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortWatcherTable.h"
#include "platform/system/Export.h"

#include <array>
#include <atomic>
#include <condition_variable>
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
// anything queued later. outputTaken/outputWritten count the texts taken and those the socket took.
// Closing the port discards what waits (logged), and waiting output does not count as a watcher.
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
// order with no port lock held. A watcher that blocks thus holds up its own port only.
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

    // Closes the connection and stops the delivery thread for good; the watchers stay, waiting output
    // and input not delivered yet are discarded.
    void disconnect() override;
    // The watchers only.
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
    // Counts the texts of the write that ended as written, or keeps those a failed one did not send.
    void writeDone(const boost::system::error_code& error, std::size_t transferred);
    void connectionEnded();
    void closeSocket();
    void close();
    // Hands the input to the delivery thread.
    void deliver(std::wstring input);
    void DeliveryThread();
    void callWatchers(const std::wstring& input);

    const std::string m_hostName; // starts the texts of the port's exceptions
    const std::wstring m_hostNameW;
    std::array<unsigned char, kReadBufferSize> m_readBuffer{};
    std::wstring m_portNumber = L"1982";

    std::mutex m_lifecycleMutex; // serialises starting and closing
    std::atomic<bool> m_started{false};
    std::shared_ptr<SharedIo> m_shared; // held from the start to the close
    // I/O thread only, after the start. Every handler keeps the socket: a write under way may go on
    // with it after the close.
    std::unique_ptr<boost::asio::ip::tcp::resolver> m_resolver;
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
    std::size_t m_writingLogin = 0;          // the login replies before them in that write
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

    std::mutex m_inboxMutex;
    std::condition_variable m_inboxChanged;
    std::deque<std::wstring> m_inbox; // read, not delivered yet
    bool m_stopDelivery = false;
    std::thread m_deliveryThread;

    PortWatcherTable m_watchers;
};

} // namespace HVXCMN
