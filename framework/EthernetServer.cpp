#include "framework/EthernetServer.h"

#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/NetworkSettings.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"
#include "utilities/ThreadResourceError.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <set>
#include <system_error>

namespace ORVANTA_CMN {

std::atomic<bool> EthernetServer::m_serverInitialized{false};

namespace {

constexpr const char* kModuleName = "orvantacmn";
constexpr unsigned kMsgThreadNotStarted = 200;
constexpr unsigned kMsgThreadResource = 201;

std::wstring userMessage(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::string FormatLogExceptionMsg(const std::string& context, const std::string& kind,
                                  const std::string* caught = nullptr) {
    std::string text = context + " due to " + kind;
    if (caught)
        text += " '" + *caught + "'";
    return text + ".\n";
}

std::vector<std::wstring> split(const std::wstring& text) {
    std::vector<std::wstring> fields;
    HVXCMN::ParseStringW(text, L',', fields);
    return fields;
}

// An optional sign and decimal digits that fit an unsigned 32-bit number; a minus sign only with 0.
std::optional<unsigned> decimalAddress(const std::wstring& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    if (i == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(text[i] - L'0');
        if (value > std::numeric_limits<unsigned>::max())
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

std::optional<unsigned> hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return unsigned(c - L'0');
    if (c >= L'A' && c <= L'F')
        return unsigned(c - L'A') + 10;
    if (c >= L'a' && c <= L'f')
        return unsigned(c - L'a') + 10;
    return std::nullopt;
}

std::wstring joinFrom(const std::vector<std::wstring>& fields, std::size_t first) {
    std::wstring text;
    for (std::size_t i = first; i < fields.size(); ++i) {
        if (i > first)
            text += L',';
        text += fields[i];
    }
    return text;
}

} // namespace

std::wstring EthernetServer::TCPServerSettings::text() const {
    return password + L"," + passwordRequired + L"," + connection + L"," + connectionNumber + L"," +
           removeConnection;
}

// ---- Lifecycle ----

EthernetServer::EthernetServer() {
    try {
        m_serverThread = std::thread(&EthernetServer::ServerThread, this);
    } catch (const std::system_error& e) {
        HVXCMN::RaiseThreadResourceError(
            [] {
                return HVXCMN::ThreadResourceFailure{
                    "EthernetServer::StartServerThread() : unable to start ethernet server thread",
                    HVXCMN::HVXLevel0, userMessage(kMsgThreadNotStarted)};
            },
            e);
    }
}

EthernetServer::~EthernetServer() {
    try {
        cleanUp();
    } catch (const HVXCMN::HVXException& e) {
        HVXCMN::GetExceptionLogger().logException(e);
    } catch (...) {
    }
    std::lock_guard lock(m_recipientMutex);
    m_pollingRecipient = nullptr;
}

void EthernetServer::start(const std::wstring& portName, unsigned watcherAddress) {
    std::lock_guard talkerLock(m_talkerMutex);
    if (m_portTalker)
        return;
    const std::wstring password =
        HVXCMN::readNetworkPassword(kEthernetServerPasswordValue, kDefaultEthernetServerPassword);
    TCPServerSettings settings;
    {
        std::lock_guard lock(m_clientMutex);
        m_portName = portName;
        m_serverPassword = password;
        settings = serverSettings();
    }
    // The port is given the server password before it listens, so that every client, the first one
    // included, logs in with it.
    HVXCMN::IPortManager& ports = GetPortManager();
    ports.createPort(portName, HVXCMN::HVXPortTCPServer);
    SetServerSettings(portName, settings);
    m_portTalker = ports.openPort(portName, HVXCMN::HVXPortTCPServer, *this, watcherAddress);
    if (!m_portTalker) {
        ports.closePort(portName);
        return;
    }
    m_serverInitialized = true;
    {
        std::lock_guard lock(m_wakeMutex);
        m_portOpen = true;
    }
    m_wake.notify_all();
}

void EthernetServer::cleanUp() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    {
        std::lock_guard lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_serverThread.joinable())
        m_serverThread.join();
    std::wstring portName;
    {
        std::lock_guard lock(m_clientMutex);
        portName = m_portName;
    }
    if (!portName.empty()) {
        HVXCMN::IPortManager& ports = GetPortManager();
        ports.removePortWatcher(portName, *this);
        ports.closePort(portName);
    }
}

bool EthernetServer::serverInitialized() const {
    return m_serverInitialized;
}

// ---- The server thread ----

void EthernetServer::ServerThread() {
    try {
        {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_stop || m_portOpen; });
            if (m_stop)
                return;
        }
        for (;;) {
            checkClients();
            SendUserCommand();
            std::unique_lock lock(m_wakeMutex);
            if (m_wake.wait_for(lock, kPassInterval, [this] { return m_stop; }))
                return;
        }
    } catch (HVXCMN::HVXException& e) {
        const HVXCMN::HVXExceptionLevel* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(e);
        if (level && *level == HVXCMN::HVXLevel2)
            e << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(e);
    } catch (const std::system_error& e) {
        HVXCMN::GetExceptionLogger().logException(
            HVXCMN::ThreadResourceError({"EthernetServer::ServerThread() : unable to acquire mutex",
                                         HVXCMN::HVXLevel1, userMessage(kMsgThreadResource)},
                                        e.what()));
    } catch (const std::exception& e) {
        const std::string caught = e.what();
        HVXCMN::HVXResourceException error(FormatLogExceptionMsg(
            "EthernetServer::ServerThread() : thread ended", "std::exception", &caught));
        error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
              << HVXCMN::tagUserMessage(userMessage(kMsgThreadResource))
              << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(error);
    }
}

void EthernetServer::checkClients() {
    std::wstring portName;
    TCPServerSettings settings;
    {
        std::lock_guard lock(m_clientMutex);
        portName = m_portName;
        settings = serverSettings();
    }
    HVXCMN::IPortManager& ports = GetPortManager();

    // The port describes one connection at a time: each is selected by its number in turn.
    const auto describe = [&](std::size_t number) {
        settings.connection = L"0.0.0.0,0";
        settings.connectionNumber = std::to_wstring(number);
        settings.removeConnection = L"0";
        SetServerSettings(portName, settings);
        std::wstring state;
        ports.getPortState(portName, state);
        return split(state);
    };
    const auto removeConnection = [&](const std::wstring& clientID) {
        settings.connection = clientID;
        settings.connectionNumber = L"1";
        settings.removeConnection = L"1";
        SetServerSettings(portName, settings);
    };

    try {
        std::vector<std::wstring> fields = describe(1);
        std::size_t count = fields.size() >= 9 ? std::size_t(decimalAddress(fields[7]).value_or(0)) : 0;
        std::set<std::wstring> present;
        bool changed = false;
        for (std::size_t number = 1; number <= count;) {
            if (number > 1)
                fields = describe(number);
            if (fields.size() < 9) {
                ++number;
                continue;
            }
            const std::wstring clientID = fields[5] + L"," + fields[6];
            const bool loggedIn = fields[3] == L"1";
            const std::wstring clientAddress = joinFrom(fields, 8);

            enum class Action { Keep, Register, Remove } action = Action::Keep;
            std::optional<unsigned> address;
            {
                std::lock_guard lock(m_clientMutex);
                const auto registered =
                    std::find_if(m_registeredClients.begin(), m_registeredClients.end(),
                                 [&](const ConnectedClient& client) { return client.clientID == clientID; });
                if (registered != m_registeredClients.end()) {
                    // Its connection has ended: the client goes, and the port lets the connection go.
                    if (!loggedIn) {
                        m_registeredClients.erase(registered);
                        action = Action::Remove;
                    }
                } else if (loggedIn && (address = decimalAddress(clientAddress))) {
                    // An address serves one client only; a second client announcing it is refused.
                    if (clientFor(*address)) {
                        action = Action::Remove;
                    } else {
                        m_registeredClients.push_back({clientID, *address});
                        action = Action::Register;
                    }
                }
                // A client that has not logged in yet, or gave no decimal address, is not registered.
            }
            if (action == Action::Remove) {
                removeConnection(clientID);
                changed = true;
                --count; // the connections after it move up one number
                continue;
            }
            changed = changed || action == Action::Register;
            present.insert(clientID);
            ++number;
        }
        // Clients whose connection the port no longer has at all.
        std::lock_guard lock(m_clientMutex);
        const auto gone =
            std::remove_if(m_registeredClients.begin(), m_registeredClients.end(),
                           [&](const ConnectedClient& client) { return !present.count(client.clientID); });
        changed = changed || gone != m_registeredClients.end();
        m_registeredClients.erase(gone, m_registeredClients.end());
        if (changed)
            m_clientsChanged.notify_all();
    } catch (const HVXCMN::HVXInvalidArgumentException&) {
        // The port's connections changed under the scan (one is gone); the next pass looks again.
    }
}

void EthernetServer::SendUserCommand() {
    const std::int64_t commandInterval = getTimeoutInterval();
    const std::int64_t pollingInterval = getPollingTimeoutInterval();
    std::shared_ptr<EthernetResponseInfo> entry;
    bool anyClient = false;
    {
        std::lock_guard lock(m_clientMutex);
        const auto now = std::chrono::steady_clock::now();
        // The oldest message whose address is free: a busy address keeps its messages waiting, in
        // order, without holding up the others.
        for (auto it = m_outputQueue.begin(); it != m_outputQueue.end(); ++it) {
            EthernetResponseInfo& record = senderRecord((*it)->instrumentAddress);
            if (record.awaitingReply && record.timedOut(now))
                record.awaitingReply = false;
            if (!record.awaitingReply) {
                entry = *it;
                m_outputQueue.erase(it);
                break;
            }
        }
        if (!entry)
            return;
        const std::int64_t interval = entry->instrumentCommand ? commandInterval : pollingInterval;
        entry->timeout = std::chrono::milliseconds(interval);
        entry->start = now;
        entry->awaitingReply = true;
        senderRecord(entry->instrumentAddress) = *entry;
        m_gatheredReplies.erase(entry->instrumentAddress);
        anyClient = !m_registeredClients.empty();
    }
    std::lock_guard lock(m_talkerMutex);
    if (anyClient && m_portTalker)
        m_portTalker->sendOutput(entry->message, nullptr, false);
}

void EthernetServer::SetServerSettings(const std::wstring& portName, const TCPServerSettings& settings) {
    try {
        GetPortManager().setPortState(portName, settings.text());
    } catch (const std::system_error& e) {
        HVXCMN::RaiseThreadResourceError(
            [] {
                return HVXCMN::ThreadResourceFailure{
                    "EthernetServer::SetServerSettings() : unable to aquire mutex", HVXCMN::HVXLevel0, {}};
            },
            e);
    }
}

EthernetServer::TCPServerSettings EthernetServer::serverSettings() const {
    TCPServerSettings settings;
    settings.password = m_serverPassword;
    return settings;
}

// ---- Input ----

void EthernetServer::onNewInput(const std::wstring& input) {
    handleInput(nullptr, input);
}

void EthernetServer::onConnectionInput(const std::wstring& connectionKey, const std::wstring& input) {
    handleInput(&connectionKey, input);
}

void EthernetServer::handleInput(const std::wstring* source, const std::wstring& text) {
    const std::vector<std::wstring> fields = split(text);
    if (fields.size() < 4)
        return;
    const std::optional<unsigned> address = decimalAddress(fields[2]);
    if (!address)
        return;
    const std::wstring reply = joinFrom(fields, 3);
    // Without a known source the client id it echoes stands for it.
    const std::wstring sender = source ? *source : fields[0] + L"," + fields[1];
    {
        std::lock_guard lock(m_talkerMutex);
        if (!m_portTalker)
            return;
    }

    const std::wstring_view terminator = kPacketTerminator;
    std::wstring whole;
    HVXCMN::IPortWatcher* watcher = nullptr;
    {
        std::lock_guard lock(m_clientMutex);
        const ConnectedClient* client = clientFor(*address);
        if (!client || client->clientID != sender)
            return;
        std::wstring& gathered = m_gatheredReplies[*address];
        gathered += reply;
        if (gathered.size() > kMaxReplyLength) {
            gathered.clear();
            return;
        }
        const bool complete =
            reply.size() >= terminator.size() &&
            reply.compare(reply.size() - terminator.size(), terminator.size(), terminator) == 0;
        if (!complete)
            return;
        whole = std::move(gathered);
        m_gatheredReplies.erase(*address);
        watcher = senderRecord(*address).responseWatcher;
    }
    {
        std::lock_guard lock(m_recipientMutex);
        if (m_pollingRecipient)
            m_pollingRecipient->onNewInput(whole);
    }
    if (watcher)
        watcher->onNewInput(whole);
    // Only now is the address free, so the next message goes out after this reply has been handed on.
    {
        std::lock_guard lock(m_clientMutex);
        senderRecord(*address).awaitingReply = false;
    }
    m_replyArrived.notify_all();
}

// ---- Queueing ----

bool EthernetServer::sendDataToInstrument(const std::wstring& text, unsigned address,
                                          HVXCMN::IPortWatcher* watcher) {
    const std::wstring clientID = getConnectedClientID(address);
    if (clientID.empty())
        return false;
    auto entry = std::make_shared<EthernetResponseInfo>();
    entry->commandText = text;
    entry->message = clientID + L"," + std::to_wstring(address) + L"," + text;
    entry->instrumentCommand = true;
    entry->responseWatcher = watcher;
    entry->instrumentAddress = address;
    queue(std::move(entry));
    return true;
}

void EthernetServer::allowOutput() {}

bool EthernetServer::sendOutput(const std::wstring& text,
                                const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) {
    if (text.size() < 2)
        return false;
    const std::optional<unsigned> address = hexDigit(text[1]);
    if (!address)
        return false;
    const std::wstring clientID = getConnectedClientID(*address);
    if (clientID.empty())
        return false;
    {
        std::lock_guard lock(m_talkerMutex);
        if (!m_portTalker)
            return false;
    }
    auto entry = std::make_shared<EthernetResponseInfo>();
    entry->commandText = text;
    entry->message = clientID + L"," + text;
    entry->instrumentAddress = *address;
    queue(std::move(entry));
    return true;
}

void EthernetServer::queue(std::shared_ptr<EthernetResponseInfo> entry) {
    std::lock_guard lock(m_clientMutex);
    m_outputQueue.push_back(std::move(entry));
}

void EthernetServer::WaitForResponse(unsigned address) {
    std::unique_lock lock(m_clientMutex);
    for (;;) {
        const EthernetResponseInfo& record = senderRecord(address);
        if (!record.awaitingReply || record.timedOut(std::chrono::steady_clock::now()))
            return;
        m_replyArrived.wait_until(lock, record.start + record.timeout);
    }
}

// ---- Records and settings ----

EthernetResponseInfo& EthernetServer::senderRecord(unsigned address) {
    std::shared_ptr<EthernetResponseInfo>& record = m_senderRecords[address];
    if (!record)
        record = std::make_shared<EthernetResponseInfo>();
    return *record;
}

const EthernetServer::ConnectedClient* EthernetServer::clientFor(unsigned address) const {
    for (const ConnectedClient& client : m_registeredClients)
        if (client.instrumentAddress == address)
            return &client;
    return nullptr;
}

void EthernetServer::assignPollingRecipient(HVXCMN::IPortWatcher* recipient) {
    std::lock_guard lock(m_recipientMutex);
    m_pollingRecipient = recipient;
}

void EthernetServer::addFoundInstrument(unsigned address) {
    std::lock_guard lock(m_clientMutex);
    m_polledInstruments.push_back(address);
}

bool EthernetServer::instrumentFound(unsigned address) const {
    std::lock_guard lock(m_clientMutex);
    return std::find(m_polledInstruments.begin(), m_polledInstruments.end(), address) !=
           m_polledInstruments.end();
}

unsigned EthernetServer::getNumberOfPolledInstruments() const {
    std::lock_guard lock(m_clientMutex);
    return static_cast<unsigned>(m_polledInstruments.size());
}

std::wstring EthernetServer::getConnectedClientID(unsigned address) const {
    std::lock_guard lock(m_clientMutex);
    const ConnectedClient* client = clientFor(address);
    return client ? client->clientID : std::wstring();
}

bool EthernetServer::waitForClient(unsigned address, bool registered,
                                   std::chrono::milliseconds within) const {
    std::unique_lock lock(m_clientMutex);
    return m_clientsChanged.wait_for(lock, within,
                                     [&] { return (clientFor(address) != nullptr) == registered; });
}

std::int64_t EthernetServer::getDefaultPollingTimeoutInterval() const {
    return kDefaultPollingTimeoutInterval;
}

std::int64_t EthernetServer::getDefaultTimeoutInterval() const {
    return kDefaultTimeoutInterval;
}

std::int64_t EthernetServer::getPollingTimeoutInterval() const {
    std::lock_guard lock(m_intervalMutex);
    return m_pollingTimeoutInterval;
}

std::int64_t EthernetServer::getTimeoutInterval() const {
    std::lock_guard lock(m_intervalMutex);
    return m_timeoutInterval;
}

void EthernetServer::setPollingTimeoutInterval(std::int64_t intervalMs) {
    if (intervalMs < kMinimumInterval)
        return;
    std::lock_guard lock(m_intervalMutex);
    m_pollingTimeoutInterval = intervalMs;
}

void EthernetServer::setTimeoutInterval(std::int64_t intervalMs) {
    if (intervalMs < kMinimumInterval)
        return;
    std::lock_guard lock(m_intervalMutex);
    m_timeoutInterval = intervalMs;
}

} // namespace ORVANTA_CMN
