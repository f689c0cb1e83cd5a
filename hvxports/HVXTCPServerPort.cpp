#include "hvxports/HVXTCPServerPort.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/HVXTCPServerConnection.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "hvxports/IPortWatcher.h"
#include "hvxports/NetworkSettings.h"
#include "hvxports/PortErrors.h"
#include "hvxports/SerialOptions.h"
#include "hvxports/TCPLogin.h"
#include "hvxports/TCPPortCommon.h"
#include "utilities/StringUtilities.h"

#include <boost/lexical_cast.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <optional>
#include <vector>

namespace HVXCMN {

namespace asio = boost::asio;
namespace pe = porterrors;
namespace login = tcplogin;
using namespace tcpport;
using asio::ip::tcp;

namespace {

constexpr unsigned kMsgConnect = 120;
constexpr unsigned kMsgResource = 121;
constexpr unsigned kMsgConfigure = 122;
constexpr unsigned kMsgAccept = 123;
constexpr unsigned kMsgDeliver = 124;
constexpr unsigned kMsgRefused = 128;

// Causes of refused connections and logins.
constexpr const char* kTooManyLogins = "too many logins in progress";
constexpr const char* kTooManyAddressLogins = "too many logins in progress from the address";
constexpr const char* kTooManyConnections = "too many connections";
constexpr const char* kTooManyAddressConnections = "too many connections from the address";
constexpr const char* kGaveWay = "the login gave way to a newer one";
constexpr const char* kNewerLink = "a newer connection of its client address and remote address,";
constexpr const char* kNewerLinks = "newer connections of their client address and remote address";
constexpr const char* kLinkInUse = "its client address is in use by another connection of the address";
constexpr const char* kWrongPassword = "invalid password";

} // namespace

// ---- Watchers ----

class HVXTCPServerPort::SourceForwarder : public IPortWatcher {
public:
    SourceForwarder(IPortWatcher& target, const std::wstring& source, const DeliveryKind& kind)
        : m_target(target), m_sourced(dynamic_cast<IConnectionInputWatcher*>(&target)), m_source(source),
          m_kind(kind) {}

    void onNewInput(const std::wstring& text) override {
        switch (m_kind) {
        case DeliveryKind::Input:
            if (m_sourced)
                m_sourced->onConnectionInput(m_source, text);
            else
                m_target.onNewInput(text);
            break;
        case DeliveryKind::LoggedIn:
            if (m_sourced)
                m_sourced->onConnectionLoggedIn(m_source, text);
            break;
        case DeliveryKind::Ended:
            if (m_sourced)
                m_sourced->onConnectionEnded(m_source);
            break;
        }
    }

private:
    IPortWatcher& m_target;
    IConnectionInputWatcher* const m_sourced;
    // The port's, set by the delivery thread before each delivery.
    const std::wstring& m_source;
    const DeliveryKind& m_kind;
};

// ---- Construction ----

HVXTCPServerPort::HVXTCPServerPort(const std::wstring& name)
    : m_hostName(localHostName()), m_hostNameW(StringToWString(m_hostName)), m_acceptor(m_io),
      m_acceptRetry(m_io),
      m_maxPortQueuedInput(readNetworkNumber(kTCPServerInputLimitValue, kDefaultTCPServerInputLimit)),
      m_selectedKey(login::kNoConnectionKey),
      m_password(readNetworkPassword(kTCPPortPasswordValue, kDefaultTCPPortPassword)),
      m_maxLoginsInProgress(readNetworkNumber(kTCPServerLoginLimitValue, kDefaultTCPServerLoginLimit)),
      m_maxAddressLoginsInProgress(
          readNetworkNumber(kTCPServerAddressLoginLimitValue, kDefaultTCPServerAddressLoginLimit)),
      m_maxAddressLoggedIn(
          readNetworkNumber(kTCPServerAddressConnectionLimitValue, kDefaultTCPServerAddressConnectionLimit)),
      m_maxLoggedIn(readNetworkNumber(kTCPServerConnectionLimitValue, kDefaultTCPServerConnectionLimit)),
      m_runEnd(m_io) {
    m_loginRules.timeLimit = kDefaultLoginTimeLimit;
    m_loginRules.firstByteLimit = kDefaultFirstByteTimeLimit;
    m_loginRules.maxWrongPasswords = kDefaultMaxWrongPasswords;
    m_loginRules.refusalDelay = kDefaultRefusalDelay;
    SetPortOptions(name);

    tcp::endpoint endpoint(tcp::v4(), m_portNumber);
    if (!m_listenAddress.empty()) {
        boost::system::error_code error;
        const asio::ip::address address = asio::ip::make_address(m_listenAddress, error);
        if (error) {
            const boost::system::system_error parseError(error);
            const std::string caught = parseError.what();
            BOOST_THROW_EXCEPTION(
                pe::makeError<HVXInvalidArgumentException>(
                    m_hostName, m_hostNameW,
                    pe::formatContext("HVXTCPServerPort::SetPortOptions() : invalid listen address '%s'",
                                      m_listenAddress),
                    pe::kCauseSystem, kMsgConfigure, &caught)
                << tagErrorCode(static_cast<std::uint32_t>(error.value()))
                << tagNestedException(boost::copy_exception(parseError)));
        }
        endpoint = tcp::endpoint(address, m_portNumber);
    }

    // A port that cannot listen still exists, so that the manager can report it by name; it refuses
    // every watcher.
    boost::system::error_code error;
    m_acceptor.open(endpoint.protocol(), error);
    if (error) {
        m_constructionError = error;
        return;
    }
    // Each step only while the ones before it succeeded.
    m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        m_acceptor.set_option(asio::socket_base::keep_alive(true), error);
    if (!error)
        m_acceptor.set_option(tcp::no_delay(true), error);
    if (!error)
        m_acceptor.set_option(asio::socket_base::send_buffer_size(kSocketBufferSize), error);
    if (!error)
        m_acceptor.set_option(asio::socket_base::receive_buffer_size(kSocketBufferSize), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        m_localPort = m_acceptor.local_endpoint(error).port();
    if (error) {
        m_constructionError = error;
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_localPort = 0;
    }
}

HVXTCPServerPort::~HVXTCPServerPort() {
    disconnect();
}

void HVXTCPServerPort::SetPortOptions(const std::wstring& options) {
    std::vector<std::wstring> fields;
    ParseStringW(options, L',', fields);
    if (fields.size() != 2)
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPServerPort::SetPortOptions() : invalid port state string '%s'",
                              WStringToString(options)),
            kCauseFieldCount, kMsgConfigure));
    if (!fields[0].empty())
        m_listenAddress = WStringToString(fields[0]);
    // A port field that is not a number leaves the default port.
    const std::optional<unsigned long> port = ConvertStringW(fields[1]);
    if (port && *port <= 0xFFFF)
        m_portNumber = static_cast<std::uint16_t>(*port);
}

// ---- IPort ----

bool HVXTCPServerPort::addPortWatcher(IPortWatcher& watcher, unsigned address) {
    constexpr std::string_view kContext = "HVXTCPServerPort::addPortWatcher() : unable to acquire mutex";
    auto lifecycle =
        LockOrRaise(m_lifecycleMutex, pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource));
    try {
        if (m_watchers.isFull())
            return false;
        {
            std::lock_guard lock(m_forwarderMutex);
            if (m_forwarders.count(&watcher))
                return true;
        }
        {
            std::lock_guard lock(m_acceptorMutex);
            if (m_constructionError || !m_acceptor.is_open())
                return false;
        }
        // Later watchers share what the first one started.
        if (!m_started)
            Connect();
        auto forwarder = std::make_unique<SourceForwarder>(watcher, m_deliverySource, m_deliveryKind);
        if (m_watchers.add(forwarder.get(), address) != PortWatcherTable::AddResult::Added)
            return false;
        std::lock_guard lock(m_forwarderMutex);
        m_forwarders.emplace(&watcher, std::move(forwarder));
        return true;
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource), e);
    }
}

void HVXTCPServerPort::disconnect() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    stopThreads();
    // No handler runs any more, so the connections are closed from here.
    {
        std::lock_guard lock(m_tableMutex);
        m_table.forEach([](const ConnectionTable::Entry& entry) { entry.connection->closeStopped(); });
    }
    // The runs still going on end with the port: their counts are not lost.
    logEndedRuns(true);
    std::lock_guard lock(m_acceptorMutex);
    boost::system::error_code ignored;
    m_acceptRetry.cancel();
    if (m_acceptor.is_open())
        m_acceptor.close(ignored);
}

unsigned HVXTCPServerPort::getWatcherCount() const {
    try {
        return m_watchers.count();
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPServerPort::getWatcherCount() : unable to acquire mutex",
                                kMsgResource),
            e);
    }
}

void HVXTCPServerPort::getPortState(std::wstring& state) const {
    state.clear();
    std::size_t count = 0;
    std::int32_t number = 0;
    ConnectionTable::Entry entry;
    ConnectionInfo info;
    {
        std::lock_guard lock(m_tableMutex);
        count = m_table.size();
        if (count == 0)
            return;
        const std::wstring key = m_selectedKey == login::kNoConnectionKey
                                     ? m_table.keyOf(static_cast<long long>(count))
                                     : m_selectedKey;
        const ConnectionTable::Entry* found = m_table.find(key);
        if (!found)
            return;
        entry = *found;
        number = m_table.numberOf(key);
        info = entry.connection->getConnectionInfo();
    }
    state = std::wstring(login::kPasswordMask) + L"," + flag(info.passwordEnabled) + L"," +
            std::to_wstring(number) + L"," + flag(info.loggedIn) + L"," +
            flag(info.invalidPassword) + L"," + StringToWString(entry.address) + L"," +
            std::to_wstring(entry.port) + L"," + std::to_wstring(count) + L"," + info.clientAddress;
}

std::wstring HVXTCPServerPort::getPortType() const {
    return portTypeName(HVXPortTCPServer);
}

bool HVXTCPServerPort::isAddressAvailable(unsigned address) const {
    try {
        return m_watchers.isAddressAvailable(address);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPServerPort::isAddressAvailable() : unable to acquire mutex",
                                kMsgResource),
            e);
    }
}

void HVXTCPServerPort::removePortWatcher(IPortWatcher& watcher) {
    constexpr std::string_view kContext = "HVXTCPServerPort::removePortWatcher() : unable to acquire mutex";
    try {
        std::unique_ptr<SourceForwarder> forwarder;
        {
            std::lock_guard lock(m_forwarderMutex);
            const auto found = m_forwarders.find(&watcher);
            if (found == m_forwarders.end())
                return;
            forwarder = std::move(found->second);
            m_forwarders.erase(found);
        }
        // Waits for a delivery on another thread; on the delivery thread itself (a watcher removing
        // itself from onNewInput) the forwarder is still on the stack, and goes with the delivery.
        m_watchers.remove(forwarder.get());
        if (std::this_thread::get_id() == m_deliveryThreadId.load()) {
            std::lock_guard lock(m_forwarderMutex);
            m_retiredForwarders.push_back(std::move(forwarder));
        }
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(pe::resourceFailure(m_hostName, m_hostNameW, kContext, kMsgResource), e);
    }
}

bool HVXTCPServerPort::setMaxWatchers(unsigned maximum) {
    try {
        return m_watchers.setMaximum(maximum);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPServerPort::setMaxWatchers() : unable to acquire mutex", kMsgResource),
            e);
    }
}

void HVXTCPServerPort::setPortState(const std::wstring& state) {
    constexpr std::string_view kInvalidConnection =
        "HVXTCPServerPort::setPortState() : Invalid Connection ID '%s'";
    std::vector<std::wstring> fields;
    ParseStringW(state, L',', fields);
    if (fields.size() < 6)
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPServerPort::setPortState() : invalid port state string '%s'",
                              login::maskedStateText(state)),
            kCauseFieldCount, kMsgConfigure));

    // Every field is checked before anything changes, so a refused text leaves the port as it was.
    bool passwordEnabled = true;
    if (!login::parseFlag(fields[1], passwordEnabled))
        BOOST_THROW_EXCEPTION(pe::makeError<HVXConversionException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPServerPort::setPortState() : unable to convert string '%s'",
                              WStringToString(fields[1])),
            kCauseConversion, kMsgConfigure));
    std::int32_t number = 0;
    try {
        number = boost::lexical_cast<std::int32_t>(fields[4]);
    } catch (const boost::bad_lexical_cast& e) {
        const std::string caught = e.what();
        BOOST_THROW_EXCEPTION(pe::makeError<HVXConversionException>(
                                  m_hostName, m_hostNameW,
                                  pe::formatContext(kInvalidConnection, login::maskedStateText(state)),
                                  "Connection Number:" + WStringToString(fields[4]) + " is not an integer!",
                                  kMsgConfigure, &caught)
                              << tagNestedException(boost::current_exception()));
    }
    const bool remove = fields[5] == L"1";

    std::string refusal;
    std::shared_ptr<HVXTCPServerConnection> removed;
    {
        std::lock_guard lock(m_tableMutex);
        const std::wstring password = fields[0] == login::kPasswordMask ? m_password : fields[0];
        const std::size_t count = m_table.size();
        if (count == 0) {
            m_password = password;
            m_passwordEnabled = passwordEnabled;
            return;
        }
        std::wstring key = fields[2] + L"," + fields[3];
        const ConnectionTable::Entry* entry = nullptr;
        if (number > static_cast<long long>(count)) {
            refusal = "Connection Number:" + std::to_string(number) + " is invalid!";
        } else {
            if (key == login::kNoConnectionKey)
                key = m_table.keyOf(number);
            entry = m_table.find(key);
            if (!entry)
                refusal = "Connection ID:" + WStringToString(key) + " is no longer in the list!";
        }
        if (refusal.empty()) {
            m_password = password;
            m_passwordEnabled = passwordEnabled;
            m_selectedKey = key;
            if (remove) {
                removed = m_table.remove(key);
                m_selectedKey = m_table.lastKey();
            } else {
                ConnectionInfo info = entry->connection->getConnectionInfo();
                info.password = m_password;
                info.passwordEnabled = m_passwordEnabled;
                entry->connection->setConnectionInfo(info);
            }
        }
    }
    if (!refusal.empty())
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW, pe::formatContext(kInvalidConnection, login::maskedStateText(state)),
            refusal, kMsgConfigure));
    if (removed) {
        m_tableChanged.notify_all();
        removed->close();
    }
}

// ---- IPortTalker ----

void HVXTCPServerPort::allowOutput() {}

bool HVXTCPServerPort::sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>&,
                                  bool) {
    std::vector<std::wstring> fields;
    ParseStringW(text, L',', fields);
    if (fields.size() < 3)
        BOOST_THROW_EXCEPTION(pe::makeError<HVXInvalidArgumentException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPServerPort::sendOutput() : invalid port state string '%s'",
                              WStringToString(text)),
            kCauseFieldCount, kMsgConfigure));
    const std::wstring key = fields[0] + L"," + fields[1];
    auto lock = LockOrRaise(m_tableMutex,
                            pe::resourceFailure(m_hostName, m_hostNameW,
                                                "HVXTCPServerPort::sendOutput() : unable to acquire mutex",
                                                kMsgResource));
    if (const ConnectionTable::Entry* entry = m_table.find(key)) {
        const ConnectionInfo info = entry->connection->getConnectionInfo();
        if (info.loggedIn && !info.disconnected)
            entry->connection->sendMessageToDevice(text);
    }
    return true;
}

// ---- Test and benchmark access ----

std::uint16_t HVXTCPServerPort::localPort() const {
    return m_localPort;
}

void HVXTCPServerPort::setLoginTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_tableMutex);
    m_loginRules.timeLimit = limit;
}

void HVXTCPServerPort::setPasswordRefusal(unsigned maxWrongPasswords, std::chrono::milliseconds delay) {
    std::lock_guard lock(m_tableMutex);
    m_loginRules.maxWrongPasswords = maxWrongPasswords;
    m_loginRules.refusalDelay = delay;
}

void HVXTCPServerPort::setMaxLoginsInProgress(unsigned maximum) {
    std::lock_guard lock(m_tableMutex);
    m_maxLoginsInProgress = maximum;
}

void HVXTCPServerPort::setFirstByteTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_tableMutex);
    m_loginRules.firstByteLimit = limit;
}

void HVXTCPServerPort::setPasswordGrace(std::chrono::milliseconds grace) {
    std::lock_guard lock(m_tableMutex);
    m_passwordGrace = grace;
}

void HVXTCPServerPort::setAnswerTime(std::chrono::milliseconds time) {
    std::lock_guard lock(m_tableMutex);
    m_answerTime = time;
}

void HVXTCPServerPort::setLinkSilence(std::chrono::milliseconds silence) {
    std::lock_guard lock(m_tableMutex);
    m_linkSilence = silence;
}

void HVXTCPServerPort::setMaxQueuedInput(std::size_t bytes) {
    std::lock_guard lock(m_tableMutex);
    m_maxQueuedInput = bytes;
}

void HVXTCPServerPort::setMaxQueuedOutput(std::size_t bytes) {
    std::lock_guard lock(m_tableMutex);
    m_maxQueuedOutput = bytes;
}

void HVXTCPServerPort::setPortLimits(unsigned maxLoggedIn, std::size_t maxQueuedInput) {
    {
        std::lock_guard lock(m_tableMutex);
        m_maxLoggedIn = maxLoggedIn;
    }
    m_maxPortQueuedInput = maxQueuedInput;
    resumeInput();
}

void HVXTCPServerPort::setAddressLimits(unsigned maxLoginsInProgress, unsigned maxLoggedIn) {
    std::lock_guard lock(m_tableMutex);
    m_maxAddressLoginsInProgress = maxLoginsInProgress;
    m_maxAddressLoggedIn = maxLoggedIn;
}

bool HVXTCPServerPort::waitForConnections(std::size_t count, std::chrono::milliseconds within) const {
    std::unique_lock lock(m_tableMutex);
    return m_tableChanged.wait_for(lock, within, [&] { return m_table.size() == count; });
}

std::size_t HVXTCPServerPort::queuedInput() const {
    return m_queuedInput.load();
}

// ---- Starting, accepting and delivering ----

void HVXTCPServerPort::Connect() {
    constexpr std::string_view kContext = "HVXTCPServerPort::Connect() : unable to connect";
    m_work.emplace(asio::make_work_guard(m_io));
    StartAccept();
    try {
        {
            std::lock_guard lock(m_inputMutex);
            m_stopping = false;
        }
        m_deliveryThread = std::thread(&HVXTCPServerPort::DataReceivedThread, this);
        m_deliveryThreadId = m_deliveryThread.get_id();
        const unsigned threads = std::max(kMinIoThreads, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < threads; ++i)
            m_pool.emplace_back(&HVXTCPServerPort::IoThread, this);
    } catch (const std::system_error& e) {
        stopThreads();
        const std::string caught = e.what();
        BOOST_THROW_EXCEPTION(pe::resourceError(m_hostName, m_hostNameW, kContext, kMsgConnect, caught));
    }
    m_started = true;
}

void HVXTCPServerPort::StartAccept() {
    INetworkConnectionWatcher& watcher = *this;
    auto connection = std::make_shared<HVXTCPServerConnection>(m_io, watcher, m_hostName);
    std::lock_guard lock(m_acceptorMutex);
    if (!m_acceptor.is_open())
        return;
    m_acceptor.async_accept(connection->socket(), [this, connection](const boost::system::error_code& error) {
        HandleAccept(connection, error);
    });
}

void HVXTCPServerPort::HandleAccept(const std::shared_ptr<HVXTCPServerConnection>& connection,
                                    const boost::system::error_code& error) {
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        // Serving goes on: the next accept starts after a pause. A run of the same error is logged once.
        bool report = false;
        {
            std::lock_guard lock(m_acceptorMutex);
            if (!m_acceptor.is_open())
                return;
            report = error != m_lastAcceptError;
            m_lastAcceptError = error;
            m_acceptRetry.expires_after(kAcceptRetryDelay);
            m_acceptRetry.async_wait([this](const boost::system::error_code& waitError) {
                if (!waitError)
                    StartAccept();
            });
        }
        if (report) {
            const boost::system::system_error acceptError(error);
            const std::string caught = acceptError.what();
            pe::log(pe::makeError<HVXHardwareException>(m_hostName, m_hostNameW,
                                                        "HVXTCPServerPort::HandleAccept() : unable to accept",
                                                        pe::kCauseSystem, kMsgAccept, &caught)
                    << tagErrorCode(static_cast<std::uint32_t>(error.value()))
                    << tagNestedException(boost::copy_exception(acceptError)));
        }
        return;
    }
    {
        std::lock_guard lock(m_acceptorMutex);
        m_lastAcceptError.clear();
    }
    RegisterConnection(connection);
    StartAccept();
}

bool HVXTCPServerPort::RegisterConnection(const std::shared_ptr<HVXTCPServerConnection>& connection) {
    boost::system::error_code error;
    const tcp::endpoint remote = connection->socket().remote_endpoint(error);
    if (error) {
        // Gone again before it could be looked at.
        connection->close();
        return false;
    }
    ConnectionTable::Entry entry;
    entry.address = remote.address().to_string(error);
    entry.port = remote.port();
    entry.key = ConnectionTable::makeKey(entry.address, entry.port);
    entry.connection = connection;
    entry.accepted = std::chrono::steady_clock::now();
    const std::wstring key = entry.key;

    std::shared_ptr<HVXTCPServerConnection> replaced;
    std::shared_ptr<HVXTCPServerConnection> evicted;
    HVXTCPServerConnection::LoginRules rules;
    HVXTCPServerConnection::Bounds bounds;
    const char* refusal = nullptr;
    bool report = false;
    {
        std::lock_guard lock(m_tableMutex);
        const auto known = m_addressLoad.find(entry.address);
        const AddressLoad load = known != m_addressLoad.end() ? known->second : AddressLoad{};
        refusal = refusalFor(load);
        // Every logged-in place is taken: the newcomer logs in, and one that is idle gives way to it
        // once it has. A newcomer of an address that holds a logged-in connection may be an
        // instrument whose link dropped without the host noticing: its login tells.
        if (load.loggedIn > 0 || mayTakeIdlePlace(entry.address, load, refusal))
            refusal = refusalFor(load, false);
        if (refusal == kTooManyLogins)
            evicted = evictFor(entry.address, load);
        // A peer trying again and again must not fill the log: a run of each is logged once.
        if (refusal && !evicted) {
            report = noteRun(std::string("refused ") + refusal,
                             "connections refused in a run that began with '" + WStringToString(key) + "'",
                             refusal);
        } else {
            if (evicted)
                report = noteRun("gave way",
                                 "logins in progress gave way in a run that began with '" +
                                     WStringToString(key) + "'",
                                 refusal);
            // The evicted login still counts until its end is told; the newcomer counts from now.
            ++m_loginsInProgress;
            ++m_addressLoad[entry.address].loggingIn;
            bounds.maxQueuedInput = m_maxQueuedInput;
            bounds.maxQueuedOutput = m_maxQueuedOutput;
            ConnectionInfo info;
            info.password = m_password;
            info.passwordEnabled = m_passwordEnabled;
            connection->setConnectionInfo(info);
            replaced = m_table.add(std::move(entry));
            rules = m_loginRules;
        }
    }
    m_tableChanged.notify_all();
    if (report)
        pe::log(pe::makeError<HVXResourceException>(
            m_hostName, m_hostNameW,
            pe::formatContext(evicted ? "HVXTCPServerPort::HandleAccept() : the longest login in progress "
                                        "gave way to '%s'"
                                      : "HVXTCPServerPort::HandleAccept() : connection from '%s' refused",
                              WStringToString(key)),
            refusal, kMsgRefused));
    if (refusal && !evicted) {
        // Closed before it was ever read, so it costs nothing more.
        boost::system::error_code ignored;
        connection->socket().close(ignored);
        return false;
    }
    if (replaced)
        replaced->close();
    if (evicted)
        evicted->close();
    connection->start(key, rules, bounds);
    return true;
}

std::string HVXTCPServerPort::addressOf(const std::wstring& connectionKey) {
    return WStringToString(connectionKey.substr(0, connectionKey.rfind(L',')));
}

const char* HVXTCPServerPort::refusalFor(const AddressLoad& load, bool countLoggedIn) const {
    // What no eviction could help comes first.
    if (const char* refusal = countLoggedIn ? loggedInRefusal(load) : nullptr)
        return refusal;
    if (load.loggingIn >= m_maxAddressLoginsInProgress)
        return kTooManyAddressLogins;
    // An address's second login in progress may not take the places kept for other addresses.
    if (load.loggingIn > 0 && m_loginsInProgress + reservedLogins() >= m_maxLoginsInProgress)
        return kTooManyAddressLogins;
    if (m_loginsInProgress >= m_maxLoginsInProgress)
        return kTooManyLogins;
    return nullptr;
}

const char* HVXTCPServerPort::loggedInRefusal(const AddressLoad& load) const {
    if (m_loggedIn >= m_maxLoggedIn)
        return kTooManyConnections;
    if (load.loggedIn >= m_maxAddressLoggedIn)
        return kTooManyAddressConnections;
    // An address that holds a logged-in place may not take those kept for the others: a few
    // addresses holding idle connections must not keep out an instrument coming back.
    if (load.loggedIn > 0 && m_loggedIn + reservedLoggedIn() >= m_maxLoggedIn)
        return kTooManyAddressConnections;
    return nullptr;
}

namespace {

// One address's share, at most half of all: where one address may take every place, none is kept.
unsigned reservedShare(unsigned addressLimit, unsigned portLimit) {
    if (addressLimit >= portLimit)
        return 0;
    return std::min(addressLimit, portLimit / 2);
}

} // namespace

unsigned HVXTCPServerPort::reservedLogins() const {
    return reservedShare(m_maxAddressLoginsInProgress, m_maxLoginsInProgress);
}

unsigned HVXTCPServerPort::reservedLoggedIn() const {
    return reservedShare(m_maxAddressLoggedIn, m_maxLoggedIn);
}

bool HVXTCPServerPort::stalled(const ConnectionTable::Entry& entry, std::chrono::steady_clock::time_point now) const {
    // A client answers both prompts at once; a peer past the password that never gives its client
    // address only holds the place, as one that never gives the password does.
    return !entry.loggedIn && now - entry.accepted >= m_passwordGrace;
}

std::shared_ptr<HVXTCPServerConnection> HVXTCPServerPort::evictFor(const std::string& address,
                                                                    const AddressLoad& load) {
    // Only a newcomer that could have had a kept place, and whose address has not just lost a login
    // that only held its place: else peers turned away would push each other out in turn, and a real
    // client with them, as fast as they reconnect.
    if (load.loggingIn > 0 || unfinishedLately(address))
        return nullptr;
    const auto now = std::chrono::steady_clock::now();
    const auto pushable = [](const ConnectionTable::Entry& entry) { return !entry.loggedIn && !entry.evicted; };
    // First a login that has not completed in its first seconds, whatever its address, or any login
    // of an address that lost such a login lately and completed none: peers that only hold places,
    // however soon they come back, with the password or without. A login in its first seconds gives
    // way only to a newcomer of an address whose login completed lately, and only when its own
    // address completed none: peers coming from ever new addresses never complete one, and a client,
    // once it has, stays out of reach of those that do.
    ConnectionTable::Entry* oldest = m_table.findFirst([&](const ConnectionTable::Entry& entry) {
        return pushable(entry) && (stalled(entry, now) || unfinishedLately(entry.address));
    });
    if (!oldest && m_completed.marked(address) && !m_loginPushes.marked(address)) {
        // Not before the login has had time to answer: peers that log in and leave from ever new
        // addresses would else push out a client's login before it could, again and again.
        oldest = m_table.findFirst([&](const ConnectionTable::Entry& entry) {
            return pushable(entry) && !m_completed.marked(entry.address) &&
                   now - entry.accepted >= m_answerTime;
        });
        // Once in the grace, whatever the newcomer's login does: peers that log in and leave at
        // once would else push out every login before it could answer.
        if (oldest)
            markFor(m_loginPushes, address, m_passwordGrace);
    }
    if (!oldest)
        return nullptr;
    oldest->evicted = true;
    return oldest->connection;
}

namespace {

// The logged-in entry idle the longest of those the filter takes; null when there is none.
template <class Filter> ConnectionTable::Entry* idlestOf(ConnectionTable& table, Filter&& filter) {
    ConnectionTable::Entry* idlest = nullptr;
    table.findFirst([&](const ConnectionTable::Entry& entry) {
        if (entry.loggedIn && !entry.evicted && filter(entry) &&
            (!idlest || entry.connection->lastExchange() < idlest->connection->lastExchange()))
            idlest = table.find(entry.key);
        return false;
    });
    return idlest;
}

bool anyEntry(const ConnectionTable::Entry&) {
    return true;
}

bool tookIdlePlace(const ConnectionTable::Entry& entry) {
    return entry.tookIdlePlace;
}

} // namespace

bool HVXTCPServerPort::mayTakePlaceBack(const std::string& address, const AddressLoad& load) {
    return load.loggedIn < m_maxAddressLoggedIn && m_idleVictims.marked(address) &&
           idlestOf(m_table, tookIdlePlace) != nullptr;
}

bool HVXTCPServerPort::mayTakeIdlePlace(const std::string& address, const AddressLoad& load, const char* refusal) {
    if (refusal != kTooManyConnections || m_maxAddressLoggedIn == 0)
        return false;
    if (mayTakePlaceBack(address, load))
        return true;
    return load.loggedIn == 0 && !m_idlePushes.marked(address) && idlestOf(m_table, anyEntry) != nullptr;
}

std::shared_ptr<HVXTCPServerConnection> HVXTCPServerPort::idlePlaceFor(const std::string& address,
                                                                        const AddressLoad& load, bool& back) {
    // An address whose connection an idle push closed takes its place back from one that got in so,
    // whatever its own earlier pushes: else a peer coming from ever new addresses could keep an
    // instrument out, and a place taken back from such a peer passes the push on to no one else.
    back = mayTakePlaceBack(address, load);
    ConnectionTable::Entry* idlest = back ? idlestOf(m_table, tookIdlePlace) : idlestOf(m_table, anyEntry);
    if (!idlest)
        return nullptr;
    idlest->evicted = true;
    if (back) {
        m_idleVictims.forget(address);
    } else {
        markLately(m_idlePushes, address);
        markLately(m_idleVictims, idlest->address);
    }
    return idlest->connection;
}

ConnectionTable::Entry* HVXTCPServerPort::earlierLinkOf(const std::string& address, const std::wstring& connectionKey,
                                                        const std::wstring& clientAddress) {
    return m_table.findFirst([&](const ConnectionTable::Entry& entry) {
        return entry.loggedIn && !entry.evicted && entry.address == address && entry.key != connectionKey &&
               entry.connection->getConnectionInfo().clientAddress == clientAddress;
    });
}

void HVXTCPServerPort::markLately(AddressMarks& marks, const std::string& address) {
    markFor(marks, address, m_loginRules.timeLimit);
}

void HVXTCPServerPort::markFor(AddressMarks& marks, const std::string& address, std::chrono::milliseconds time) {
    marks.mark(address, std::chrono::steady_clock::now() + time);
}

void HVXTCPServerPort::AddressMarks::mark(const std::string& address, std::chrono::steady_clock::time_point until) {
    forgetOld();
    // An address marked again within a while keeps its mark as it is: one that comes over and over
    // (a client logging in every second) must not push the marks of the others out.
    const auto found = m_until.find(address);
    if (found != m_until.end() && until - found->second < kMarkRenewal)
        return;
    m_until[address] = until;
    m_order.emplace_back(until, address);
    // Every mark has its entry in the order, so this bounds both.
    while (m_order.size() > kMaxUnfinishedAddresses)
        forgetOldest();
}

bool HVXTCPServerPort::AddressMarks::marked(const std::string& address) {
    forgetOld();
    return m_until.count(address) != 0;
}

void HVXTCPServerPort::AddressMarks::forget(const std::string& address) {
    // Its entry in the order goes when its time comes.
    m_until.erase(address);
}

void HVXTCPServerPort::AddressMarks::forgetOld() {
    const auto now = std::chrono::steady_clock::now();
    while (!m_order.empty() && m_order.front().first <= now)
        forgetOldest();
}

void HVXTCPServerPort::AddressMarks::forgetOldest() {
    const auto& [time, address] = m_order.front();
    // A later mark of the same address stays.
    const auto found = m_until.find(address);
    if (found != m_until.end() && found->second == time)
        m_until.erase(found);
    m_order.pop_front();
}

bool HVXTCPServerPort::noteRun(const std::string& key, std::string what, const char* cause) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_runs.note(key, now, m_loginRules.timeLimit, std::move(what), cause))
        return false;
    if (!m_runEndArmed)
        awaitRunEnd(now + m_loginRules.timeLimit);
    return true;
}

void HVXTCPServerPort::awaitRunEnd(std::chrono::steady_clock::time_point end) {
    m_runEndArmed = true;
    m_runEnd.expires_at(end);
    m_runEnd.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            logEndedRuns();
    });
}

void HVXTCPServerPort::logEndedRuns(bool all) {
    std::vector<EventRuns::Ended> ended;
    {
        std::lock_guard lock(m_tableMutex);
        const auto now = std::chrono::steady_clock::now();
        ended = all ? m_runs.takeAll() : m_runs.takeEnded(now);
        // A run renewed meanwhile ends later: the timer waits for the first end to come.
        const std::optional<std::chrono::steady_clock::time_point> next =
            all ? std::nullopt : m_runs.nextEnd();
        m_runEndArmed = false;
        if (next)
            awaitRunEnd(std::max(*next, now));
    }
    for (const EventRuns::Ended& run : ended)
        pe::log(pe::makeError<HVXResourceException>(
            m_hostName, m_hostNameW,
            "HVXTCPServerPort::HandleAccept() : " + std::to_string(run.count) + " " + run.what, run.cause,
            kMsgRefused));
}

void HVXTCPServerPort::releaseAddress(const std::string& address, bool wasLoggedIn) {
    const auto load = m_addressLoad.find(address);
    if (load == m_addressLoad.end())
        return;
    unsigned& count = wasLoggedIn ? load->second.loggedIn : load->second.loggingIn;
    if (count > 0)
        --count;
    if (load->second.loggingIn == 0 && load->second.loggedIn == 0)
        m_addressLoad.erase(load);
}

void HVXTCPServerPort::IoThread() {
    // A failure escaping a handler is logged and the thread serves on until the port stops.
    while (!m_io.stopped()) {
        try {
            m_io.run();
        } catch (HVXException& e) {
            pe::log(e);
        } catch (const std::exception& e) {
            const std::string caught = e.what();
            pe::log(pe::makeError<HVXHardwareException>(m_hostName, m_hostNameW,
                                                        "HVXTCPServerPort::IoThread() : unable to serve",
                                                        pe::kCauseStd, kMsgDeliver, &caught)
                    << tagNestedException(boost::current_exception()));
        }
    }
}

void HVXTCPServerPort::DataReceivedThread() {
    constexpr std::string_view kContext = "HVXTCPServerPort::DataReceivedThread() : unable to write";
    for (;;) {
        std::string bytes;
        std::shared_ptr<HVXTCPServerConnection> source;
        {
            std::unique_lock lock(m_inputMutex);
            m_inputSignal.wait(lock, [this] { return m_stopping || !m_input.empty(); });
            if (m_stopping)
                return;
            m_deliverySource = std::move(m_input.front().key);
            m_deliveryKind = m_input.front().kind;
            bytes = std::move(m_input.front().bytes);
            source = std::move(m_input.front().source);
            m_input.pop_front();
        }
        // Whatever the watchers make of it, the piece has left the queue: its connection may read on.
        struct Delivered {
            HVXTCPServerPort& port;
            const std::shared_ptr<HVXTCPServerConnection>& source;
            std::size_t size;
            ~Delivered() {
                if (!source)
                    return;
                // Reading of all connections resumes well under the port's bound, not at every
                // piece that brings the input back under it.
                const std::size_t before = port.m_queuedInput.fetch_sub(size);
                const std::size_t resumeAt = port.m_maxPortQueuedInput.load() / 2;
                source->inputDelivered(size);
                if (before > resumeAt && before - size <= resumeAt)
                    port.resumeInput();
            }
        } delivered{*this, source, bytes.size()};
        // A watcher's failure is logged and the next piece is delivered: one bad watcher or piece
        // must not stop the input of every connection.
        try {
            // Widened only now, outside the lock, for as long as the watchers take.
            const std::wstring text = StringToWString(bytes);
            std::string().swap(bytes);
            m_watchers.deliver(text);
        } catch (HVXException& e) {
            pe::log(e);
        } catch (const std::system_error& e) {
            const std::string caught = e.what();
            pe::log(pe::resourceError(m_hostName, m_hostNameW,
                                      "HVXTCPServerPort::DataReceivedThread() : unable to acquire mutex",
                                      kMsgDeliver, caught));
        } catch (const std::exception& e) {
            const std::string caught = e.what();
            pe::log(pe::makeError<HVXHardwareException>(m_hostName, m_hostNameW, kContext, pe::kCauseStd,
                                                        kMsgDeliver, &caught)
                    << tagNestedException(boost::current_exception()));
        } catch (...) {
            pe::log(pe::makeError<HVXHardwareException>(m_hostName, m_hostNameW, kContext,
                                                        "unknown exception", kMsgDeliver)
                    << tagNestedException(boost::current_exception()));
        }
        std::lock_guard lock(m_forwarderMutex);
        m_retiredForwarders.clear();
    }
}

void HVXTCPServerPort::onNetworkDataReceived(const std::wstring& connectionKey,
                                             HVXTCPServerConnection& connection, std::string bytes) {
    queueDelivery({DeliveryKind::Input, connectionKey, std::move(bytes), connection.shared_from_this()});
}

bool HVXTCPServerPort::queuedInputOverBound() const {
    return m_queuedInput.load() > m_maxPortQueuedInput.load();
}

void HVXTCPServerPort::resumeInput() {
    std::lock_guard lock(m_tableMutex);
    m_table.forEach([](const ConnectionTable::Entry& entry) { entry.connection->resumeInput(); });
}

bool HVXTCPServerPort::onNetworkWrongPassword(const std::wstring& connectionKey) {
    std::lock_guard lock(m_tableMutex);
    return noteRun(std::string("login refused ") + kWrongPassword,
                   "wrong passwords in a run that began with '" + WStringToString(connectionKey) + "'",
                   kWrongPassword);
}

bool HVXTCPServerPort::onNetworkLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) {
    const std::string address = addressOf(connectionKey);
    std::shared_ptr<HVXTCPServerConnection> idle;
    bool placeBack = false;
    std::shared_ptr<HVXTCPServerConnection> earlier;
    std::wstring earlierKey;
    bool reportEarlier = false;
    {
        std::lock_guard lock(m_tableMutex);
        AddressLoad& load = m_addressLoad[address];
        ConnectionTable::Entry* entry = m_table.find(connectionKey);
        // The instrument's earlier connection, held still by the host, gives way whatever the places
        // once nothing has come over it for a while: else an instrument whose link dropped unnoticed
        // could not come back, and one who pushed it out could keep it out. One that still speaks is
        // in use, by the instrument or by another of the address given the same client address, and
        // stays: else two such would cut each other off without end.
        ConnectionTable::Entry* link =
            entry && !entry->evicted ? earlierLinkOf(address, connectionKey, clientAddress) : nullptr;
        const bool linkInUse =
            link && std::chrono::steady_clock::now() - link->connection->lastInput() < m_linkSilence;
        const std::string linkName = address + " " + WStringToString(clientAddress);
        const char* refusal = entry && entry->evicted ? kGaveWay
                              : linkInUse             ? kLinkInUse
                              : link                  ? nullptr
                                                      : loggedInRefusal(load);
        if (mayTakeIdlePlace(address, load, refusal) && (idle = idlePlaceFor(address, load, placeBack)))
            refusal = nullptr;
        if (refusal) {
            // Still counted as logging in: its end takes it off. A run of refusals is logged once, of
            // a link in use for that link.
            const bool report = noteRun(
                "login refused " + (refusal == kLinkInUse ? linkName : std::string(refusal)),
                "logins refused in a run that began with '" + WStringToString(connectionKey) + "'", refusal);
            if (report)
                pe::log(pe::makeError<HVXResourceException>(
                    m_hostName, m_hostNameW,
                    pe::formatContext("HVXTCPServerPort::HandleAccept() : login of '%s' refused",
                                      WStringToString(connectionKey)),
                    refusal, kMsgRefused));
            return false;
        }
        if (link) {
            // Counted until its end is told, like a connection that gave way; its watchers hear of
            // that end now, before they hear of this login. A run of such replacements is logged once.
            link->evicted = true;
            earlier = link->connection;
            earlierKey = link->key;
            earlier->setEndTold();
            reportEarlier = noteRun("replaced " + linkName,
                                    "connections gave way to newer ones of their client address and remote "
                                    "address in a run that began with '" +
                                        WStringToString(link->key) + "'",
                                    kNewerLinks);
        }
        if (entry) {
            entry->loggedIn = true;
            // A place taken back passes on no push of its own.
            entry->tookIdlePlace = idle && !placeBack;
        }
        if (load.loggingIn > 0)
            --load.loggingIn;
        ++load.loggedIn;
        ++m_loggedIn;
        if (m_loginsInProgress > 0)
            --m_loginsInProgress;
        markLately(m_completed, address);
    }
    if (idle) {
        // Counted until its end is told, like a login that gave way.
        pe::log(pe::makeError<HVXResourceException>(
            m_hostName, m_hostNameW,
            pe::formatContext(placeBack ? "HVXTCPServerPort::HandleAccept() : a connection that took the place of "
                                          "an idle one gave way to '%s', whose connection was that one"
                                        : "HVXTCPServerPort::HandleAccept() : the connection idle longest gave "
                                          "way to '%s'",
                              WStringToString(connectionKey)),
            kTooManyConnections, kMsgRefused));
        idle->close();
    }
    if (earlier && reportEarlier) {
        pe::log(pe::makeError<HVXResourceException>(
            m_hostName, m_hostNameW,
            pe::formatContext("HVXTCPServerPort::HandleAccept() : connection '%s' gave way",
                              WStringToString(earlierKey)),
            std::string(kNewerLink) + " '" + WStringToString(connectionKey) + "'", kMsgRefused));
    }
    if (earlier) {
        queueDelivery({DeliveryKind::Ended, earlierKey, {}, nullptr});
        earlier->close();
    }
    queueDelivery({DeliveryKind::LoggedIn, connectionKey, WStringToString(clientAddress), nullptr});
    return true;
}

void HVXTCPServerPort::onNetworkConnectionEnded(const std::wstring& connectionKey,
                                                const HVXTCPServerConnection& connection, bool wasLoggedIn) {
    if (connectionKey.empty())
        return; // never registered
    {
        std::lock_guard lock(m_tableMutex);
        if (!wasLoggedIn && m_loginsInProgress > 0)
            --m_loginsInProgress;
        if (wasLoggedIn && m_loggedIn > 0)
            --m_loggedIn;
        const std::string address = addressOf(connectionKey);
        releaseAddress(address, wasLoggedIn);
        const ConnectionTable::Entry* entry = m_table.find(connectionKey);
        const bool listed = entry && entry->connection.get() == &connection;
        // A login that gave way before it could answer did nothing wrong, once; one that held its
        // place without passing its password did, and so does an address whose logins give way young
        // again and again: peers holding places from ever new addresses, pushed out young by peers
        // that log in and leave from as many, would else never be marked, a client could push none
        // of them, and their pushers would push the client's young login as soon as theirs.
        if (!wasLoggedIn && (!listed || stalled(*entry, std::chrono::steady_clock::now()))) {
            markLately(m_unfinished, address);
        } else if (!wasLoggedIn && entry->evicted) {
            if (m_pushedYoung.marked(address))
                markLately(m_unfinished, address);
            else
                markLately(m_pushedYoung, address);
        }
        // A connection removed already, or replaced by a new one with its key, is not this entry.
        if (listed && m_table.removeConnection(connectionKey, connection) && m_selectedKey == connectionKey)
            m_selectedKey = m_table.lastKey();
    }
    m_tableChanged.notify_all();
    if (wasLoggedIn && !connection.endTold())
        queueDelivery({DeliveryKind::Ended, connectionKey, {}, nullptr});
}

void HVXTCPServerPort::queueDelivery(Delivery delivery) {
    {
        auto lock = LockOrRaise(
            m_inputMutex,
            pe::resourceFailure(m_hostName, m_hostNameW,
                                "HVXTCPServerPort::onNetworkDataReceived() : unable to acquire mutex",
                                kMsgResource));
        // Input of a connection whose end the watchers have heard of already is dropped. Looked at
        // under the input lock, so none comes after that end.
        if (delivery.source && delivery.source->endTold()) {
            lock.unlock();
            delivery.source->inputDelivered(delivery.bytes.size());
            return;
        }
        if (delivery.source)
            m_queuedInput += delivery.bytes.size();
        m_input.push_back(std::move(delivery));
    }
    m_inputSignal.notify_one();
}

void HVXTCPServerPort::stopThreads() {
    m_io.stop();
    for (std::thread& thread : m_pool)
        thread.join();
    m_pool.clear();
    {
        std::lock_guard lock(m_inputMutex);
        m_stopping = true;
    }
    m_inputSignal.notify_all();
    if (m_deliveryThread.joinable())
        m_deliveryThread.join();
    m_deliveryThreadId = std::thread::id();
}

} // namespace HVXCMN
