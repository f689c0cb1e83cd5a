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
      m_socket(m_strand), m_loginTimer(m_strand), m_refusalTimer(m_strand) {}

HVXTCPServerConnection::~HVXTCPServerConnection() = default;

void HVXTCPServerConnection::start(std::wstring key, const LoginRules& rules) {
    asio::post(m_strand, [self = shared_from_this(), key = std::move(key), rules]() mutable {
        self->m_key = std::move(key);
        self->m_rules = rules;
        bool passwordEnabled = true;
        {
            std::lock_guard lock(self->m_stateMutex);
            passwordEnabled = self->m_info.passwordEnabled;
        }
        self->startRead();
        self->SetLoginState(passwordEnabled ? 1 : 2);
        self->armLoginTimer();
    });
}

void HVXTCPServerConnection::close() {
    asio::dispatch(m_strand, [self = shared_from_this()] { self->closeSocket(); });
}

void HVXTCPServerConnection::closeStopped() {
    closeSocket(false);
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
    if (m_closed || m_reading)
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
        return;
    }
    const std::wstring text = login::bytesToText(m_readBuffer.data(), size);
    if (!text.empty()) {
        bool loggedIn = false;
        try {
            {
                std::lock_guard lock(m_stateMutex);
                loggedIn = m_loginState == 3;
            }
            ProcessLoginInput(text);
        } catch (...) {
            // The port could not take the text; it is lost, and the connection reads on.
            logInputFailure(text, loggedIn);
        }
    }
    if (!m_refusalPending)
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
        m_watcher.onNetworkDataReceived(m_key, text);
        return;
    }

    // One frame at a time; what follows the last one stays for the next round.
    std::wstring piece = text;
    for (;;) {
        std::wstring received;
        switch (login::takeFrame(m_accumulator, piece, received)) {
        case login::FrameCheck::NotAFrame:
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
                m_watcher.onNetworkDataReceived(m_key, rest);
            return;
        }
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
    // Who tried is logged; what was tried never is.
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
        logInputFailure(std::wstring(), false);
    }
    if (!m_refusalPending)
        startRead();
}

int HVXTCPServerConnection::handleClientAddress(const std::wstring& received) {
    const std::wstring clientAddress = received.substr(1, received.size() - 2);
    {
        std::lock_guard lock(m_stateMutex);
        m_info.clientAddress = clientAddress;
        m_info.loggedIn = true;
        m_info.invalidPassword = false;
    }
    m_wasLoggedIn = true;
    m_loginTimer.cancel();
    m_watcher.onNetworkLoggedIn(m_key, clientAddress);
    SetLoginState(3);
    return 3;
}

void HVXTCPServerConnection::SetLoginState(int state) {
    {
        std::lock_guard lock(m_stateMutex);
        m_loginState = state;
    }
    const std::wstring_view prompt = kPrompts[state];
    if (prompt.empty())
        return;
    sendFrame(prompt);
}

void HVXTCPServerConnection::sendFrame(std::wstring_view text) {
    write(WStringToString(login::frame(text)));
}

void HVXTCPServerConnection::armLoginTimer() {
    if (m_closed)
        return;
    m_loginTimer.expires_after(m_rules.timeLimit);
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
                          self->m_outgoing.pop_front();
                          if (error)
                              self->m_outgoing.clear();
                          if (self->m_outgoing.empty())
                              self->m_writing = false;
                          else
                              self->writeNext();
                      }));
}

void HVXTCPServerConnection::closeSocket(bool notify) {
    if (m_closed)
        return;
    m_closed = true;
    m_loginTimer.cancel();
    m_refusalTimer.cancel();
    boost::system::error_code ignored;
    if (m_socket.is_open()) {
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_loginState = 0;
        m_info.loggedIn = m_info.invalidPassword = false;
        m_info.disconnected = true;
    }
    if (notify)
        m_watcher.onNetworkConnectionEnded(m_key, *this, m_wasLoggedIn);
}

void HVXTCPServerConnection::logInputFailure(const std::wstring& text, bool loggedIn) {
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
        technical += " Input = " + WStringToString(text);
    HVXResourceException error(technical);
    error << tagExceptionLevel(HVXLevel2)
          << tagUserMessage(pe::userMessage(StringToWString(m_hostName), kMsgConnectionResource))
          << tagNestedException(boost::current_exception());
    pe::log(error);
}

} // namespace HVXCMN
