#pragma once

#include "hvxports/Asio.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortWatcherTable.h"
#include "platform/system/Export.h"

#include <array>
#include <atomic>
#include <chrono>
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
// ended until the next login: nothing but the login replies reaches the server before "READY". At
// most kMaxHeldOutput texts wait for a login; beyond that the oldest are dropped and logged. Output
// of a logged-in port is never dropped. Closing the port discards what waits (logged), and waiting
// output does not count as a watcher.
//
// State text (getPortState): password (masked), password enabled, logged in, invalid password,
// local address, remote address, local port. setPortState takes "password,password enabled,
// reconnect": a new password is sent at once when the server refused the last one; password enabled
// counts from the next connection; reconnect "1" connects again when the connection has ended.
//
// Threads: callers, which write a text of a logged-in port at once when nothing waits before it; one
// I/O thread, which resolves, connects, reads, runs the login, writes the queued output (everything
// queued so far in one write) and calls every watcher's onNewInput with no port lock held.
class ORVANTA_EXPORT HVXTCPClientPort : public IPort, public IPortTalker {
public:
    // Connects nothing. Not exactly three fields throws HVXInvalidArgumentException.
    explicit HVXTCPClientPort(const std::wstring& name);
    HVXTCPClientPort(const HVXTCPClientPort&) = delete;
    HVXTCPClientPort& operator=(const HVXTCPClientPort&) = delete;
    ~HVXTCPClientPort() override;

    // The first watcher starts the I/O thread and the connection; later ones share them.
    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    static constexpr std::size_t kMaxHeldOutput = 256;

    // Closes the connection and stops the thread for good; the watchers stay, waiting output is
    // discarded.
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
    // Queues the text (one byte per character); written once logged in. True.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;

private:
    static constexpr std::size_t kReadBufferSize = 65536;
    static constexpr std::size_t kReadSize = 65534;
    // Texts closer than this to a caller's write are taken for a run and gathered by the I/O thread.
    static constexpr std::chrono::microseconds kRunGap{100};

    void SetPortOptions(const std::wstring& options);
    void Connect(bool startThread);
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
    // Writes what the socket takes without waiting; under m_stateMutex, from any thread.
    std::size_t writeNow(const std::string& bytes);
    void deliver(const std::wstring& input);
    void connectionEnded();
    void closeSocket();
    void IoThread();

    const std::string m_hostName; // starts the texts of the port's exceptions
    const std::wstring m_hostNameW;
    std::array<unsigned char, kReadBufferSize> m_readBuffer{};
    std::wstring m_portNumber = L"1982";

    boost::asio::io_context m_io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_socket;

    std::mutex m_lifecycleMutex; // serialises starting and closing
    std::atomic<bool> m_started{false};
    std::thread m_ioThread;

    mutable std::mutex m_stateMutex;  // guards everything down to the server address
    std::deque<std::string> m_output; // not written yet; kMaxHeldOutput at most while not logged in
    std::string m_unwritten;          // the rest of a text a caller's write left; written first
    bool m_writeQueued = false;       // a pumpOutput is posted or a write under way will gather
    bool m_writeFailed = false; // the connection broke under a write; no more until it is connected again
    int m_writeSocket = -1;     // the connected socket, for callers' writes; -1 when closed or failed
    std::chrono::steady_clock::time_point m_lastCallerWrite{};
    bool m_droppingOutput = false;            // the oldest are being dropped; logged once a run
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

    PortWatcherTable m_watchers;
};

} // namespace HVXCMN
