#include "hvxports/HVXTCPServerConnection.h"

#include "hvxports/INetworkConnectionWatcher.h"
#include "hvxports/PortErrors.h"
#include "hvxports/TCPLogin.h"
#include "utilities/StringUtilities.h"

#include <boost/thread/exceptions.hpp>

namespace HVXCMN {

namespace asio = boost::asio;
namespace pe = porterrors;
namespace login = tcplogin;

namespace {

constexpr unsigned kMsgConnectionResource = 127;
constexpr unsigned kMsgConnectionRefused = 128;

// The prompt sent on entering each login state.
constexpr std::wstring_view kPrompts[] = {L"", login::kEnterPassword, login::kEnterClientAddress,
                                          login::kReady};

} // namespace

HVXTCPServerConnection::HVXTCPServerConnection(asio::io_context& io, INetworkConnectionWatcher& watcher,
                                               std::string hostName)
    : m_hostName(std::move(hostName)), m_watcher(watcher), m_strand(asio::make_strand(io)),
      m_socket(m_strand), m_loginTimer(m_strand), m_refusalTimer(m_strand), m_lingerTimer(m_strand) {}

HVXTCPServerConnection::~HVXTCPServerConnection() = default;

void HVXTCPServerConnection::start(std::wstring key, const LoginRules& rules, const Bounds& bounds) {
    asio::post(m_strand, [self = shared_from_this(), key = std::move(key), rules, bounds]() mutable {
        self->m_key = std::move(key);
        self->m_rules = rules;
        self->m_maxQueuedInput = bounds.maxQueuedInput;
        self->m_maxQueuedOutput = bounds.maxQueuedOutput;
        self->m_startTime = std::chrono::steady_clock::now();
        self->noteInput();
        bool passwordEnabled = true;
        {
            std::lock_guard lock(self->m_stateMutex);
            passwordEnabled = self->m_info.passwordEnabled;
        }
        self->startRead();
        self->SetLoginState(passwordEnabled ? 1 : 2);
        self->armLoginTimer(self->m_startTime + std::min(rules.firstByteLimit, rules.timeLimit));
    });
}

void HVXTCPServerConnection::close() {
    asio::dispatch(m_strand, [self = shared_from_this()] { self->closeSocket(); });
}

void HVXTCPServerConnection::closeStopped() {
    m_lingerTimer.cancel();
    m_finished = true; // no handler runs any more: nothing is left to wait for
    closeSocket(false);
    boost::system::error_code ignored;
    if (m_socket.is_open())
        m_socket.close(ignored);
}

void HVXTCPServerConnection::inputDelivered(std::size_t bytes) {
    const std::size_t before = m_queuedInput.fetch_sub(bytes);
    // Only the delivery that brings the input back under the bound wakes the reading.
    if (before > m_maxQueuedInput && before - bytes <= m_maxQueuedInput)
        resumeInput();
}

bool HVXTCPServerConnection::inputOverBound() const {
    return m_queuedInput.load() > m_maxQueuedInput || m_watcher.queuedInputOverBound();
}

void HVXTCPServerConnection::resumeInput() {
    // The strand looks again, so a pause decided meanwhile is not missed.
    asio::post(m_strand, [self = shared_from_this()] {
        if (self->m_readPaused && !self->m_closed && !self->inputOverBound()) {
            self->m_readPaused = false;
            self->startRead();
        }
    });
}

void HVXTCPServerConnection::sendMessageToDevice(const std::wstring& text) {
    asio::post(m_strand, [self = shared_from_this(), bytes = WStringToString(text)]() mutable {
        self->write(std::move(bytes));
    });
}

ConnectionInfo HVXTCPServerConnection::getConnectionInfo() const {
    std::lock_guard lock(m_stateMutex);
    return m_info;
}

bool HVXTCPServerConnection::setConnectionInfo(const ConnectionInfo& info) {
    std::lock_guard lock(m_stateMutex);
    m_info.password = info.password;
    m_info.passwordEnabled = info.passwordEnabled;
    m_info.connectionID = info.connectionID;
    return true;
}

// ---- Reading and the login ----

void HVXTCPServerConnection::startRead() {
    if (m_finished || m_reading)
        return;
    m_reading = true;
    m_socket.async_read_some(
        asio::buffer(m_readBuffer.data(), kReadSize),
        asio::bind_executor(
            m_strand, [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                self->OnReadComplete(error, size);
            }));
}

void HVXTCPServerConnection::OnReadComplete(const boost::system::error_code& error, std::size_t size) {
    m_reading = false;
    if (error) {
        // The client closed, the socket failed or it was closed here: the connection has ended.
        closeSocket();
        finishClose();
        return;
    }
    if (m_closed) {
        // Ended: input is only read to the peer's end, and dropped.
        startRead();
        return;
    }
    if (size > 0)
        noteInput();
    if (!m_anyInput) {
        m_anyInput = true;
        armLoginTimer(m_startTime + m_rules.timeLimit);
    }
    if (size > 0) {
        bool loggedIn = false;
        try {
            {
                std::lock_guard lock(m_stateMutex);
                loggedIn = m_loginState == 3;
            }
            // Application input stays bytes until it is delivered: widened it would take four times
            // the memory while it waits.
            if (loggedIn)
                deliver(std::string(reinterpret_cast<const char*>(m_readBuffer.data()), size));
            else
                ProcessLoginInput(login::bytesToText(m_readBuffer.data(), size));
        } catch (...) {
            // The port could not take the input; it is lost, and the connection reads on.
            logInputFailure(loggedIn ? std::string(reinterpret_cast<const char*>(m_readBuffer.data()), size)
                                     : std::string(),
                            loggedIn);
        }
    }
    if (m_closed || m_refusalPending)
        return;
    // A watcher that falls behind stops the reading: the peer's sending then waits in the network.
    if (inputOverBound())
        m_readPaused = true;
    else
        startRead();
}

void HVXTCPServerConnection::ProcessLoginInput(const std::wstring& text) {
    int state = 0;
    {
        std::lock_guard lock(m_stateMutex);
        state = m_loginState;
    }
    if (state == 0) {
        std::lock_guard lock(m_stateMutex);
        m_info.loggedIn = m_info.invalidPassword = m_info.disconnected = false;
        return;
    }
    if (state == 3) {
        deliver(WStringToString(text));
        return;
    }

    // One frame at a time; what follows the last one stays for the next round.
    std::wstring piece = text;
    for (;;) {
        std::wstring received;
        const std::size_t held = m_accumulator.size() + piece.size();
        switch (login::takeFrame(m_accumulator, piece, received)) {
        case login::FrameCheck::NotAFrame:
            m_strayBytes += held;
            if (m_strayBytes <= login::kMaxBytesOutsideFrames)
                return;
            // No client sends this much that is no login: reading on would only let the peer spend
            // the host's time until the login's deadline.
            closeSocket();
            finishClose();
            return;
        case login::FrameCheck::TooLong:
            // No login is this long: reading on would only let the peer spend the host's time
            // until the login's deadline.
            closeSocket();
            finishClose();
            return;
        case login::FrameCheck::Partial:
            return;
        case login::FrameCheck::Complete:
            break;
        }
        piece.clear();
        if (state == 1)
            state = handlePassword(received);
        else
            state = handleClientAddress(received);
        if (state == 3) {
            // Text sent right after the login is the first application input.
            std::wstring rest = std::move(m_accumulator);
            m_accumulator.clear();
            if (!rest.empty())
                deliver(WStringToString(rest));
            return;
        }
        if (state == 0)
            return; // refused
        // A refused password holds back what followed it until the refusal has gone out.
        if (m_refusalPending || m_accumulator.empty())
            return;
    }
}

int HVXTCPServerConnection::handlePassword(const std::wstring& received) {
    std::wstring expected;
    {
        std::lock_guard lock(m_stateMutex);
        expected = login::frame(m_info.password);
    }
    if (received == expected) {
        SetLoginState(2);
        return 2;
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_info.invalidPassword = true;
    }
    ++m_wrongPasswords;
    // Who tried is logged, for the first of a run only (the watcher logs the run's count): a peer
    // trying password after password must not fill the disk. What was tried never is.
    if (m_watcher.onNetworkWrongPassword(m_key))
        pe::log(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, StringToWString(m_hostName),
            pe::formatContext("HVXTCPServerConnection::ProcessLoginInput() : wrong password from '%s'",
                              WStringToString(m_key)),
            "invalid password " + std::to_string(m_wrongPasswords) + " of " +
                std::to_string(m_rules.maxWrongPasswords),
            kMsgConnectionRefused));
    m_refusalPending = true;
    m_refusalTimer.expires_after(m_rules.refusalDelay);
    m_refusalTimer.async_wait(
        asio::bind_executor(m_strand, [self = shared_from_this()](const boost::system::error_code& error) {
            if (!error && !self->m_closed)
                self->refusePassword();
        }));
    return 1;
}

void HVXTCPServerConnection::refusePassword() {
    m_refusalPending = false;
    if (m_wrongPasswords >= m_rules.maxWrongPasswords) {
        closeSocket();
        return;
    }
    sendFrame(login::kInvalidPassword);
    try {
        ProcessLoginInput(std::wstring()); // frames that came during the delay
    } catch (...) {
        logInputFailure(std::string(), false);
    }
    if (!m_refusalPending)
        startRead();
}

void HVXTCPServerConnection::deliver(std::string bytes) {
    const std::size_t size = bytes.size();
    m_queuedInput += size;
    try {
        m_watcher.onNetworkDataReceived(m_key, *this, std::move(bytes));
    } catch (...) {
        m_queuedInput -= size;
        throw;
    }
}

int HVXTCPServerConnection::handleClientAddress(const std::wstring& received) {
    const std::wstring clientAddress = received.substr(1, received.size() - 2);
    // Logged in before the watcher hears of it, so that output it sends on hearing is taken; output
    // can reach the socket only after this turn of the strand, when a refusal has closed it already.
    {
        std::lock_guard lock(m_stateMutex);
        m_info.clientAddress = clientAddress;
        m_info.loggedIn = true;
        m_info.invalidPassword = false;
    }
    m_loginTimer.cancel();
    if (!m_watcher.onNetworkLoggedIn(m_key, clientAddress)) {
        closeSocket();
        return 0;
    }
    m_wasLoggedIn = true;
    // "READY" is queued in this same turn of the strand: a close asked for on hearing of the login
    // comes after it, and lets it go out first.
    SetLoginState(3);
    return 3;
}

void HVXTCPServerConnection::SetLoginState(int state) {
    {
        std::lock_guard lock(m_stateMutex);
        m_loginState = state;
    }
    if (state >= 2)
        m_passedPassword = true;
    const std::wstring_view prompt = kPrompts[state];
    if (prompt.empty())
        return;
    sendFrame(prompt);
}

void HVXTCPServerConnection::sendFrame(std::wstring_view text) {
    write(WStringToString(login::frame(text)));
}

void HVXTCPServerConnection::armLoginTimer(std::chrono::steady_clock::time_point deadline) {
    if (m_closed)
        return;
    m_loginTimer.expires_at(deadline);
    m_loginTimer.async_wait(
        asio::bind_executor(m_strand, [self = shared_from_this()](const boost::system::error_code& error) {
            if (error || self->m_closed)
                return;
            int state = 0;
            {
                std::lock_guard lock(self->m_stateMutex);
                state = self->m_loginState;
            }
            if (state == 1 || state == 2)
                self->drop();
        }));
}

void HVXTCPServerConnection::drop() {
    m_accumulator.clear();
    {
        std::lock_guard lock(m_stateMutex);
        m_loginState = 0;
    }
    ProcessLoginInput(std::wstring());
    closeSocket();
}

// ---- Writing and closing ----

void HVXTCPServerConnection::write(std::string bytes) {
    if (m_closed || bytes.empty())
        return;
    if (m_maxQueuedOutput > 0 && m_outgoingBytes + bytes.size() > m_maxQueuedOutput) {
        refuseOutput(bytes.size());
        return;
    }
    noteExchange();
    m_outgoingBytes += bytes.size();
    m_outgoing.push_back(std::move(bytes));
    if (!m_writing)
        writeNext();
}

void HVXTCPServerConnection::writeNext() {
    m_writing = true;
    // The deque keeps the front text where it is while later ones are appended.
    asio::async_write(m_socket, asio::buffer(m_outgoing.front()),
                      asio::bind_executor(m_strand, [self = shared_from_this()](
                                                        const boost::system::error_code& error, std::size_t) {
                          self->m_outgoingBytes -= self->m_outgoing.front().size();
                          self->m_outgoing.pop_front();
                          if (error) {
                              self->m_outgoing.clear();
                              self->m_outgoingBytes = 0;
                          }
                          if (!self->m_outgoing.empty()) {
                              self->writeNext();
                              return;
                          }
                          self->m_writing = false;
                          if (self->m_closed)
                              self->shutdownOutput();
                      }));
}

void HVXTCPServerConnection::refuseOutput(std::size_t adding) {
    const std::size_t unsent = m_outgoingBytes;
    // Only the text being written must stay until its write ends; the rest is freed now.
    if (m_writing && m_outgoing.size() > 1) {
        m_outgoing.erase(m_outgoing.begin() + 1, m_outgoing.end());
        m_outgoingBytes = m_outgoing.front().size();
    }
    pe::log(pe::makeError<HVXResourceException>(
        m_hostName, StringToWString(m_hostName),
        pe::formatContext("HVXTCPServerConnection::sendMessageToDevice() : connection '%s' closed",
                          WStringToString(m_key)),
        "the peer does not read: " + std::to_string(unsent) + " bytes unsent, " + std::to_string(adding) +
            " more, bound " + std::to_string(m_maxQueuedOutput),
        kMsgConnectionResource));
    closeSocket();
}

void HVXTCPServerConnection::closeSocket(bool notify) {
    if (m_closed)
        return;
    m_closed = true;
    m_refusalPending = false;
    m_loginTimer.cancel();
    m_refusalTimer.cancel();
    {
        std::lock_guard lock(m_stateMutex);
        m_loginState = 0;
        m_info.loggedIn = m_info.invalidPassword = false;
        m_info.disconnected = true;
    }
    if (notify)
        m_watcher.onNetworkConnectionEnded(m_key, *this, m_wasLoggedIn);
    if (m_finished)
        return;
    // Closing with input unread would reset the connection, and the peer could lose what was
    // written to it last (a refused client its "READY"); the linger bounds a peer that never closes.
    m_lingerTimer.expires_after(kLinger);
    m_lingerTimer.async_wait(
        asio::bind_executor(m_strand, [self = shared_from_this()](const boost::system::error_code& error) {
            if (!error)
                self->finishClose();
        }));
    if (!m_writing)
        shutdownOutput();
}

void HVXTCPServerConnection::shutdownOutput() {
    if (m_outputShut || m_finished)
        return;
    m_outputShut = true;
    boost::system::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    m_readPaused = false;
    if (!m_refusalPending)
        startRead();
}

void HVXTCPServerConnection::finishClose() {
    if (m_finished)
        return;
    m_finished = true;
    m_lingerTimer.cancel();
    boost::system::error_code ignored;
    if (m_socket.is_open()) {
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
}

void HVXTCPServerConnection::logInputFailure(const std::string& bytes, bool loggedIn) {
    std::string caught = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        caught = e.what();
    } catch (...) {
    }
    // Login input holds the client's password: only application input goes into the log.
    std::string technical = ThreadResourceText(
        m_hostName + " : HVXTCPServerConnection::Readcomplete() : unable to acquire mutex", caught);
    if (loggedIn)
        technical += " Input = " + bytes;
    HVXResourceException error(technical);
    error << tagExceptionLevel(HVXLevel2)
          << tagUserMessage(pe::userMessage(StringToWString(m_hostName), kMsgConnectionResource))
          << tagNestedException(boost::current_exception());
    pe::log(error);
}

} // namespace HVXCMN
