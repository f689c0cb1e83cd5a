#include "hvxports/HVXTCPClientPort.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/IPortOutputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/NetworkSettings.h"
#include "hvxports/PortErrors.h"
#include "hvxports/TCPLogin.h"
#include "hvxports/TCPPortCommon.h"
#include "utilities/StringUtilities.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <future>
#include <utility>
#include <locale>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace HVXCMN {

namespace asio = boost::asio;
namespace pe = porterrors;
namespace login = tcplogin;
using namespace tcpport;
using asio::ip::tcp;

namespace {

constexpr unsigned kMsgConnect = 114;
constexpr unsigned kMsgResource = 115;
constexpr unsigned kMsgConfigure = 116;
constexpr unsigned kMsgRead = 117;
constexpr unsigned kMsgWrite = 118;

} // namespace

// The I/O context and thread every open client port shares. The first port to open starts them and the
// last to close stops them, so nothing of it is left for the static destructors.
class HVXTCPClientPort::SharedIo {
public:
    static std::shared_ptr<SharedIo> acquire() {
        // Never destroyed: a port may close from a static destructor after this function's statics.
        static auto* const current = new Current;
        std::lock_guard lock(current->mutex);
        if (auto shared = current->io.lock())
            return shared;
        auto shared = std::make_shared<SharedIo>();
        current->io = shared;
        return shared;
    }

    SharedIo() : m_work(asio::make_work_guard(m_context)), m_thread([this] { run(); }) {}
    SharedIo(const SharedIo&) = delete;
    SharedIo& operator=(const SharedIo&) = delete;
    ~SharedIo() {
        // The last port has closed: nothing of any port is left to run.
        m_work.reset();
        m_context.stop();
        m_thread.join();
    }

    asio::io_context& context() { return m_context; }

private:
    struct Current {
        std::mutex mutex;
        std::weak_ptr<SharedIo> io;
    };

    void run() {
        while (!m_context.stopped()) {
            try {
                m_context.run();
            } catch (HVXException& e) {
                pe::log(e);
            } catch (const std::exception& e) {
                const std::string caught = e.what();
                const std::string host = localHostName();
                pe::log(pe::makeError<HVXHardwareException>(host, StringToWString(host),
                                                            "HVXTCPClientPort::ReadComplete() : unable to read",
                                                            pe::kCauseStd, kMsgRead, &caught)
                        << tagNestedException(boost::current_exception()));
            }
        }
    }

    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

template <class Handler> auto HVXTCPClientPort::guarded(Handler handler) {
    return [alive = m_alive, socket = m_socket, handler = std::move(handler)](auto&&... args) mutable {
        if (*alive)
            handler(std::forward<decltype(args)>(args)...);
    };
}

HVXTCPClientPort::HVXTCPClientPort(const std::wstring& name)
    : m_hostName(localHostName()), m_hostNameW(StringToWString(m_hostName)), m_portName(name),
      m_password(readNetworkPassword(kTCPPortPasswordValue, kDefaultTCPPortPassword)) {
    SetPortOptions(name);
    // Index = the login state whose entry sends it: the password when prompted for it, then the
    // client address.
    m_loginReplies = {L"", L"", m_password, m_clientAddress, L""};
}

HVXTCPClientPort::~HVXTCPClientPort() {
    disconnect();
}

void HVXTCPClientPort::SetPortOptions(const std::wstring& options) {
    std::vector<std::wstring> fields;
    ParseStringW(options, L',', fields);
    if (fields.size() != 3)
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPClientPort::SetPortOptions() : invalid port state string '%s'",
                              WStringToString(options)),
            kCauseFieldCount, kMsgConfigure));
    {
        std::lock_guard lock(m_serverAddressMutex);
        m_serverAddress = WStringToString(fields[0]);
    }
    m_portNumber = fields[1];
    m_clientAddress = fields[2];
}

// ---- IPort ----

bool HVXTCPClientPort::addPortWatcher(IPortWatcher& watcher, unsigned address) {
    constexpr std::string_view kContext = "HVXTCPClientPort::addPortWatcher() : unable to acquire mutex";
    auto lifecycle =
        LockOrRaise(m_lifecycleMutex, pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource));
    try {
        if (m_watchers.isFull())
            return false;
        if (m_watchers.contains(&watcher))
            return true;
        // Later watchers share the connection the first one started.
        if (!m_started)
            Connect();
        return m_watchers.add(&watcher, address) == PortWatcherTable::AddResult::Added;
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource), e);
    }
}

void HVXTCPClientPort::disconnect() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_shared) {
        // No handler of this port runs once the close has run on the I/O thread, and nothing is posted
        // for it any more.
        asio::io_context* io = nullptr;
        {
            std::lock_guard lock(m_stateMutex);
            io = std::exchange(m_io, nullptr);
        }
        std::promise<void> closed;
        asio::post(*io, [this, &closed] {
            close();
            closed.set_value();
        });
        closed.get_future().wait();
        {
            std::lock_guard lock(m_inboxMutex);
            m_stopDelivery = true;
            m_inbox.clear();
        }
        m_inboxChanged.notify_all();
        if (m_deliveryThread.joinable())
            m_deliveryThread.join();
        m_shared.reset();
    }
    // Output that waited for a login is given up with the port, not kept open for.
    std::size_t discarded = 0;
    {
        std::lock_guard lock(m_stateMutex);
        discarded = m_outputSizes.size() +
                    std::size_t(std::count_if(m_sent.begin(), m_sent.end(), [](const Sent& sent) { return sent.text; }));
        m_output.clear();
        m_outputSizes.clear();
        m_sent.clear();
        m_unacknowledged.clear();
    }
    if (discarded != 0)
        pe::log(pe::makeError<HVXResourceException>(
            m_hostName, m_hostNameW, "HVXTCPClientPort::disconnect() : output discarded",
            std::to_string(discarded) + " texts waiting for the login or an acknowledgement", kMsgWrite));
}

unsigned HVXTCPClientPort::getWatcherCount() const {
    constexpr std::string_view kContext = "HVXTCPClientPort::getWatcherCount() : unable to acquire mutex";
    try {
        if (const unsigned count = m_watchers.count())
            return count;
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource), e);
    }
    // An open port keeps the texts it took until the server has acknowledged them: closed now, it
    // would lose them (as a serial port would its queue).
    auto lock =
        LockOrRaise(m_stateMutex, pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource));
    return m_io && m_written != m_taken ? 1 : 0;
}

void HVXTCPClientPort::getPortState(std::wstring& state) const {
    std::lock_guard lock(m_stateMutex);
    std::wstring local;
    FormatStringW(local, L"%u", &std::locale::classic(), static_cast<unsigned>(m_localPort));
    state = std::wstring(login::kPasswordMask) + L"," + flag(m_passwordEnabled) + L"," + flag(m_loggedIn) +
            L"," + flag(m_invalidPassword) + L"," + StringToWString(m_localAddress) + L"," +
            StringToWString(m_remoteAddress) + L"," + local;
}

std::wstring HVXTCPClientPort::getPortType() const {
    return portTypeName(HVXPortTCPClient);
}

bool HVXTCPClientPort::isAddressAvailable(unsigned address) const {
    try {
        return m_watchers.isAddressAvailable(address);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPClientPort::isAddressAvailable() : unable to acquire mutex",
                                kMsgResource),
            e);
    }
}

void HVXTCPClientPort::removePortWatcher(IPortWatcher& watcher) {
    try {
        m_watchers.remove(&watcher);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPClientPort::removePortWatcher() : unable to acquire mutex",
                                kMsgResource),
            e);
    }
}

bool HVXTCPClientPort::setMaxWatchers(unsigned maximum) {
    try {
        return m_watchers.setMaximum(maximum);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPClientPort::setMaxWatchers() : unable to acquire mutex", kMsgResource),
            e);
    }
}

void HVXTCPClientPort::setPortState(const std::wstring& state) {
    std::vector<std::wstring> fields;
    ParseStringW(state, L',', fields);
    if (fields.size() != 3)
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPClientPort::setPortState() : invalid port state string '%s'",
                              login::maskedStateText(state)),
            kCauseFieldCount, kMsgConfigure));
    // Both flags are checked before anything changes, so a refused text leaves the port as it was.
    bool passwordEnabled = true;
    if (!login::parseFlag(fields[1], passwordEnabled))
        BOOST_THROW_EXCEPTION(pe::makeError<HVXConversionException>(
            m_hostName, m_hostNameW,
            pe::formatContext(
                "HVXTCPClientPort::SetServerPasswordEnabledStatus() : unable to convert string '%s'",
                WStringToString(fields[1])),
            kCauseConversion, kMsgConfigure));
    bool reconnect = false;
    if (!login::parseFlag(fields[2], reconnect))
        BOOST_THROW_EXCEPTION(pe::makeError<HVXConversionException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPClientPort::SetServerReconnectStatus() : unable to convert string '%s'",
                              WStringToString(fields[2])),
            kCauseConversion, kMsgConfigure));

    bool resend = false;
    bool connected = false;
    {
        std::lock_guard lock(m_stateMutex);
        // The mask given back keeps the stored password.
        if (fields[0] != login::kPasswordMask) {
            m_password = fields[0];
            m_loginReplies[2] = fields[0];
            resend = m_invalidPassword && m_connected && fields[0] != m_lastAppliedPassword;
            m_lastAppliedPassword = fields[0];
        }
        m_passwordEnabled = passwordEnabled;
        connected = m_connected;
        // Nothing to send or connect again before the first watcher has started the port or once
        // it has closed.
        if (!m_io)
            return;
        // The server refused the password it had and still waits for one.
        if (resend)
            asio::post(*m_io, guarded([this] { SetLoginState(2); }));
        if (reconnect && !connected)
            asio::post(*m_io, guarded([this] { startConnect(); }));
    }
}

// ---- IPortTalker ----

void HVXTCPClientPort::allowOutput() {}

bool HVXTCPClientPort::sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>&,
                                  bool front) {
    auto lock = LockOrRaise(
        m_stateMutex,
        pe::resourceFailure(m_hostName, m_hostNameW,
                            "HVXTCPClientPort::sendOutput() : unable to acquire mutex", kMsgResource));
    // Only output that waits for a login or a new connection is bounded: once logged in, what waits
    // is what the write under way has not reached yet, and the next write takes all of it. Refused,
    // not dropped later: the caller still has the text and can offer it again.
    if ((!m_loggedIn || m_writeFailed) && m_outputSizes.size() >= kMaxHeldOutput)
        return false;
    // Straight into the queue, one byte per character as WStringToString makes it: the texts are
    // short and many, so none gets a buffer of its own.
    const std::size_t at = front ? 0 : m_output.size();
    m_output.insert(at, text.size(), '\0');
    std::transform(text.begin(), text.end(), m_output.begin() + std::ptrdiff_t(at), [](wchar_t c) {
        return char(static_cast<unsigned char>(static_cast<std::uint32_t>(c) & 0xFF));
    });
    if (front)
        m_outputSizes.insert(m_outputSizes.begin(), text.size());
    else
        m_outputSizes.push_back(text.size());
    ++m_taken;
    // One wake-up serves every text queued until the I/O thread looks; before the start the login
    // releases what waits.
    if (m_io && !m_writeQueued) {
        m_writeQueued = true;
        asio::post(*m_io, guarded([this] { pumpOutput(); }));
    }
    return true;
}

std::uint64_t HVXTCPClientPort::outputTaken() const {
    std::lock_guard lock(m_stateMutex);
    return m_taken;
}

std::uint64_t HVXTCPClientPort::outputWritten() const {
    std::lock_guard lock(m_stateMutex);
    return m_written;
}

// ---- Connecting ----

void HVXTCPClientPort::Connect() {
    try {
        {
            std::lock_guard lock(m_inboxMutex);
            m_stopDelivery = false;
        }
        m_deliveryThread = std::thread(&HVXTCPClientPort::DeliveryThread, this);
        m_shared = SharedIo::acquire();
    } catch (const std::system_error& e) {
        if (m_deliveryThread.joinable()) {
            {
                std::lock_guard lock(m_inboxMutex);
                m_stopDelivery = true;
            }
            m_inboxChanged.notify_all();
            m_deliveryThread.join();
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_connected = m_loggedIn = m_invalidPassword = false;
        }
        const std::string caught = e.what();
        BOOST_THROW_EXCEPTION(pe::resourceError(
            m_hostName, m_hostNameW, "HVXTCPClientPort::Connect() : unable to connect", kMsgConnect, caught));
    }
    asio::io_context& io = m_shared->context();
    m_resolver = std::make_unique<tcp::resolver>(io);
    m_ackTimer = std::make_unique<asio::steady_timer>(io);
    m_socket = std::make_shared<tcp::socket>(io);
    {
        std::lock_guard lock(m_stateMutex);
        m_io = &io;
        asio::post(io, guarded([this] { startConnect(); }));
        // Output queued before the start waits for the login, which writes it.
    }
    m_started = true;
}

void HVXTCPClientPort::startConnect() {
    if (m_connecting || m_socket->is_open())
        return;
    m_connecting = true;
    std::string host;
    {
        std::lock_guard lock(m_serverAddressMutex);
        host = m_serverAddress;
    }
    m_resolver->async_resolve(
        tcp::v4(), host, WStringToString(m_portNumber), tcp::resolver::flags(),
        guarded([this](const boost::system::error_code& error, tcp::resolver::results_type results) {
            GotServersIPAddress(error, results);
        }));
}

void HVXTCPClientPort::GotServersIPAddress(const boost::system::error_code& error,
                                           const tcp::resolver::results_type& results) {
    // Not reported but to the output watchers: the port waits for a reconnect request.
    if (error || results.empty()) {
        // A name that cannot be resolved says so as a host the system cannot reach.
        connectionEnded(boost::system::error_code(EHOSTUNREACH, boost::system::system_category()), true);
        return;
    }
    // Only the first address found is tried.
    const tcp::endpoint endpoint = results.begin()->endpoint();
    boost::system::error_code openError;
    if (!m_socket->is_open())
        m_socket->open(endpoint.protocol(), openError);
    if (openError) {
        connectionEnded(openError, true);
        const boost::system::system_error socketError(openError);
        const std::string caught = socketError.what();
        std::string text = pe::technicalText(
            m_hostName, "HVXTCPClientPort::GotServersIPAddress() : unable to open the socket",
            "TCP_client_port_open_socket_error", &caught);
        FormatStringA(text, "\tError = %d - %s ", &std::locale::classic(), openError.value(),
                      openError.message());
        HVXHardwareException exception(text);
        exception << tagExceptionLevel(HVXLevel2) << tagUserMessage(pe::userMessage(m_hostNameW, kMsgRead))
                  << tagErrorCode(static_cast<std::uint32_t>(openError.value()))
                  << tagNestedException(boost::copy_exception(socketError));
        pe::log(exception);
        return;
    }
    // Options are wishes: the first one refused ends the setting, silently.
    boost::system::error_code optionError;
    m_socket->set_option(asio::socket_base::keep_alive(true), optionError);
    if (!optionError)
        m_socket->set_option(tcp::no_delay(true), optionError);
    if (!optionError)
        m_socket->set_option(asio::socket_base::send_buffer_size(kSocketBufferSize), optionError);
    if (!optionError)
        m_socket->set_option(asio::socket_base::receive_buffer_size(kSocketBufferSize), optionError);
    m_socket->async_connect(
        endpoint,
        guarded([this](const boost::system::error_code& connectError) { ConnectComplete(connectError); }));
}

void HVXTCPClientPort::ConnectComplete(const boost::system::error_code& error) {
    if (error) {
        connectionEnded(error, true);
        return;
    }
    m_connecting = false;
    boost::system::error_code ignored;
    const tcp::endpoint local = m_socket->local_endpoint(ignored);
    const tcp::endpoint remote = m_socket->remote_endpoint(ignored);
    bool passwordEnabled = true;
    {
        std::lock_guard lock(m_stateMutex);
        m_localAddress = local.address().to_string(ignored);
        m_remoteAddress = remote.address().to_string(ignored);
        m_localPort = local.port();
        m_connected = true;
        m_writeFailed = false;
        passwordEnabled = m_passwordEnabled;
        // What the last connection's server did not acknowledge goes first, whole.
        std::vector<std::size_t> sizes;
        for (const Sent& sent : m_sent) {
            if (sent.text)
                sizes.push_back(sent.size);
        }
        m_output.insert(0, m_unacknowledged);
        m_outputSizes.insert(m_outputSizes.begin(), sizes.begin(), sizes.end());
        m_sent.clear();
        m_unacknowledged.clear();
        m_connectionBytes = m_acknowledgedBytes = 0;
    }
    startRead();
    // Without a password the client gives its address at once, unasked.
    SetLoginState(passwordEnabled ? 1 : 3);
}

void HVXTCPClientPort::connectionEnded(const boost::system::error_code& cause, bool connecting) {
    m_connecting = false;
    {
        std::lock_guard lock(m_stateMutex);
        // The acknowledgements up to the end still count; the socket keeps them after a reset.
        if (m_connected && m_socket->is_open())
            countAcknowledged();
        m_connected = m_loggedIn = m_invalidPassword = false;
        m_loginState = 0;
        m_loginOutput.clear();
        m_accumulator.clear();
    }
    closeSocket();
    tellOutput(true, cause, connecting);
}

// ---- Reading and the login ----

void HVXTCPClientPort::startRead() {
    if (!m_socket->is_open())
        return;
    m_socket->async_read_some(
        asio::buffer(m_readBuffer.data(), kReadSize),
        guarded([this](const boost::system::error_code& error, std::size_t size) { ReadComplete(error, size); }));
}

void HVXTCPClientPort::ReadComplete(const boost::system::error_code& error, std::size_t size) {
    if (error) {
        // The server closed the connection or the socket failed: the port stays down until a
        // reconnect request, and the watchers hear of it as an empty text.
        connectionEnded(error);
        deliver(std::wstring());
        return;
    }
    const std::wstring text = login::bytesToText(m_readBuffer.data(), size);
    if (!text.empty()) {
        try {
            ProcessLoginInput(text);
        } catch (const std::system_error& e) {
            const std::string caught = e.what();
            pe::log(pe::resourceError(m_hostName, m_hostNameW,
                                      "HVXTCPClientPort::Readcomplete() : unable to acquire mutex Input = " +
                                          WStringToString(text),
                                      kMsgResource, caught));
        }
    }
    startRead();
}

void HVXTCPClientPort::ProcessLoginInput(const std::wstring& text) {
    int state = 0;
    {
        std::lock_guard lock(m_stateMutex);
        state = m_loginState;
    }
    if (state == 0)
        return;
    if (state == 4) {
        deliver(text);
        return;
    }

    // One frame at a time; what follows the last one stays for the next round.
    std::wstring piece = text;
    for (;;) {
        std::wstring received;
        std::wstring rest;
        {
            std::lock_guard lock(m_stateMutex);
            if (login::takeFrame(m_accumulator, piece, received) != login::FrameCheck::Complete)
                return;
        }
        piece.clear();
        // Frames other than the ones expected in this state are dropped.
        if (state == 1 && received == login::frame(login::kEnterPassword)) {
            state = 2;
            SetLoginState(2);
        } else if (state == 2 && received == login::frame(login::kInvalidPassword)) {
            std::lock_guard lock(m_stateMutex);
            m_invalidPassword = true;
        } else if (state == 2 && received == login::frame(login::kEnterClientAddress)) {
            state = 3;
            SetLoginState(3);
        } else if (state == 3 && received == login::frame(login::kReady)) {
            {
                std::lock_guard lock(m_stateMutex);
                m_loggedIn = true;
                m_invalidPassword = false;
                // Text sent right after "READY" is the first application input.
                rest = std::move(m_accumulator);
                m_accumulator.clear();
            }
            SetLoginState(4);
            if (!rest.empty())
                deliver(rest);
            return;
        }
        std::lock_guard lock(m_stateMutex);
        if (m_accumulator.empty())
            return;
    }
}

void HVXTCPClientPort::SetLoginState(int state) {
    {
        std::lock_guard lock(m_stateMutex);
        if (m_loginState == 0 && state != 1 && state != 3)
            return; // the connection ended meanwhile
        m_loginState = state;
        // Entering 2 sends the password, entering 3 the client address (an empty one as a bare frame).
        if (state == 2 || state == 3)
            m_loginOutput.push_back(WStringToString(login::frame(m_loginReplies[state])));
    }
    // Entering 4 releases the output held for the login; with nothing held the port can write again.
    bool idle = false;
    {
        std::lock_guard lock(m_stateMutex);
        idle = state == 4 && m_output.empty() && m_sent.empty();
    }
    if (idle)
        tellOutput(false, {}, false);
    pumpOutput();
}

// ---- Writing ----

void HVXTCPClientPort::pumpOutput() {
    // The write under way gathers what is queued meanwhile when it completes.
    if (m_writing)
        return;
    // Everything queued goes out in one write: the login replies first, then, once logged in, the held
    // output in queue order.
    m_writingText.clear();
    {
        std::lock_guard lock(m_stateMutex);
        if (m_writeFailed || !m_socket->is_open()) {
            m_writeQueued = false;
            return;
        }
        for (const std::string& text : m_loginOutput)
            m_writingText += text;
        m_loginOutput.clear();
        m_writingLogin = m_writingText.size();
        m_writingSizes.clear();
        if (m_loggedIn) {
            // The buffers change places, so callers go on queueing into the last write's storage.
            if (m_writingText.empty())
                m_writingText.swap(m_output);
            else
                m_writingText += m_output;
            m_output.clear();
            m_writingSizes.swap(m_outputSizes);
        }
        // Until this write completes, callers queue behind it.
        m_writeQueued = !m_writingText.empty();
    }
    if (m_writingText.empty())
        return;
    m_writing = true;
    m_writingOffset = m_writingKept = m_writingTextsKept = 0;
    writeSome();
}

void HVXTCPClientPort::writeSome() {
    // A piece at a time, so that what the socket took waits for its acknowledgement at once.
    m_socket->async_write_some(
        asio::buffer(m_writingText.data() + m_writingOffset, m_writingText.size() - m_writingOffset),
        guarded([this](const boost::system::error_code& error, std::size_t transferred) {
            m_writingOffset += transferred;
            const bool more = !error && m_writingOffset < m_writingText.size();
            writeDone(error, transferred, more);
            if (more) {
                writeSome();
                return;
            }
            m_writing = false;
            pumpOutput();
        }));
}

void HVXTCPClientPort::writeDone(const boost::system::error_code& error, std::size_t transferred, bool more) {
    {
        std::lock_guard lock(m_stateMutex);
        // What the socket took waits for the server's acknowledgement: the login replies first, then
        // each text once the socket took the whole of it.
        m_connectionBytes += transferred;
        if (m_writingKept == 0 && m_writingLogin != 0 && m_writingOffset >= m_writingLogin) {
            m_sent.push_back({m_writingLogin, false});
            m_writingKept = m_writingLogin;
        }
        if (m_writingKept >= m_writingLogin) {
            while (m_writingTextsKept < m_writingSizes.size() &&
                   m_writingKept + m_writingSizes[m_writingTextsKept] <= m_writingOffset) {
                const std::size_t size = m_writingSizes[m_writingTextsKept];
                m_sent.push_back({size, true});
                m_unacknowledged.append(m_writingText, m_writingKept, size);
                m_writingKept += size;
                ++m_writingTextsKept;
            }
        }
        if (error) {
            // The rest, from a text the socket took in part, waits whole for the next connection,
            // before what was queued meanwhile.
            m_writeFailed = true;
            m_output.insert(0, m_writingText, std::max(m_writingKept, m_writingLogin), std::string::npos);
            m_outputSizes.insert(m_outputSizes.begin(), m_writingSizes.begin() + std::ptrdiff_t(m_writingTextsKept),
                                 m_writingSizes.end());
        }
        if (!more)
            m_writingSizes.clear();
        if (m_socket->is_open())
            countAcknowledged();
    }
    watchAcknowledgements();
}

void HVXTCPClientPort::countAcknowledged() {
    // The bytes the socket holds that the server has not acknowledged; all but those are through.
    int unacknowledged = 0;
    if (::ioctl(m_socket->native_handle(), SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0)
        return;
    const std::uint64_t acknowledged =
        m_connectionBytes - std::min<std::uint64_t>(m_connectionBytes, std::uint64_t(unacknowledged));
    std::size_t through = 0; // the bytes of texts let go, taken off the front at once
    bool written = false;
    while (!m_sent.empty() && m_acknowledgedBytes + m_sent.front().size <= acknowledged) {
        const Sent sent = m_sent.front();
        m_sent.pop_front();
        m_acknowledgedBytes += sent.size;
        if (sent.text) {
            through += sent.size;
            ++m_written;
            written = true;
        }
    }
    m_unacknowledged.erase(0, through);
    if (written && m_outputFailing) {
        m_outputFailing = false;
        Delivery delivery;
        delivery.kind = Delivery::OutputWritten;
        deliver(std::move(delivery));
    }
}

void HVXTCPClientPort::watchAcknowledgements() {
    if (m_watchingAcks)
        return;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_sent.empty() || !m_connected)
            return;
    }
    m_watchingAcks = true;
    m_ackTimer->expires_after(kAckPollInterval);
    m_ackTimer->async_wait(guarded([this](const boost::system::error_code&) {
        m_watchingAcks = false;
        {
            std::lock_guard lock(m_stateMutex);
            if (m_connected && m_socket->is_open())
                countAcknowledged();
        }
        watchAcknowledgements();
    }));
}

void HVXTCPClientPort::tellOutput(bool failing, const boost::system::error_code& cause, bool connecting) {
    if (m_outputFailing == failing)
        return;
    m_outputFailing = failing;
    Delivery delivery;
    delivery.kind = failing ? Delivery::OutputFailing : Delivery::OutputWritten;
    // The system's own errors keep their number; an end of the stream and the like say the
    // connection was aborted.
    const bool system = cause && (cause.category() == boost::system::system_category() ||
                                  cause.category() == boost::system::generic_category());
    delivery.cause = std::error_code(system ? cause.value() : ECONNABORTED, std::system_category());
    delivery.connecting = connecting;
    deliver(std::move(delivery));
}

// ---- Delivering and closing ----

void HVXTCPClientPort::deliver(std::wstring input) {
    Delivery delivery;
    delivery.input = std::move(input);
    deliver(std::move(delivery));
}

void HVXTCPClientPort::deliver(Delivery delivery) {
    bool wake = false;
    {
        std::lock_guard lock(m_inboxMutex);
        wake = m_inbox.empty();
        m_inbox.push_back(std::move(delivery));
    }
    if (wake)
        m_inboxChanged.notify_one();
}

void HVXTCPClientPort::DeliveryThread() {
    std::deque<Delivery> taken;
    for (;;) {
        {
            std::unique_lock lock(m_inboxMutex);
            m_inboxChanged.wait(lock, [this] { return m_stopDelivery || !m_inbox.empty(); });
            if (m_stopDelivery)
                return;
            taken.swap(m_inbox);
        }
        for (const Delivery& delivery : taken) {
            // A close stops the delivery between two pieces.
            {
                std::lock_guard lock(m_inboxMutex);
                if (m_stopDelivery)
                    return;
            }
            callWatchers(delivery);
        }
        taken.clear();
    }
}

void HVXTCPClientPort::callWatchers(const Delivery& delivery) {
    // A failing watcher is logged: it must not stop the port's delivery.
    try {
        if (delivery.kind == Delivery::Input) {
            m_watchers.deliver(delivery.input);
            return;
        }
        const std::wstring& name = m_portName;
        m_watchers.forEach([&](IPortWatcher& watcher) {
            if (auto* output = dynamic_cast<IPortOutputWatcher*>(&watcher)) {
                if (delivery.kind == Delivery::OutputFailing)
                    output->onOutputFailing(name, delivery.cause, delivery.connecting);
                else
                    output->onOutputWritten(name);
            }
        });
    } catch (HVXException& e) {
        pe::log(e);
    } catch (const std::exception& e) {
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_hostName, m_hostNameW,
                                                    "HVXTCPClientPort::ReadComplete() : unable to read",
                                                    pe::kCauseStd, kMsgRead, &caught)
                << tagNestedException(boost::current_exception()));
    }
}

void HVXTCPClientPort::closeSocket() {
    boost::system::error_code ignored;
    if (m_socket->is_open()) {
        m_socket->shutdown(tcp::socket::shutdown_both, ignored);
        m_socket->close(ignored);
    }
}

void HVXTCPClientPort::close() {
    // Handlers still queued for this port find it gone; the aborted operations touch neither the read
    // buffer nor the texts being written once the socket has closed.
    *m_alive = false;
    m_resolver->cancel();
    m_resolver.reset();
    m_ackTimer.reset();
    closeSocket();
}

} // namespace HVXCMN
