/*
 * Serves instruments that connect as TCP clients, each under one numeric address. Callers queue
 * messages, and one server thread sends them, with at most one awaited reply per address; port
 * callbacks register clients, gather reply pieces and hand whole replies to the watcher and the
 * polling recipient. m_clientMutex guards clients, queue, records and refusals, m_talkerMutex the
 * port talker, and m_deliveryMutex is held while a reply is handed on. Port calls, logging and
 * watcher calls are made after m_clientMutex is released. start and cleanUp exclude each other and
 * may alternate.
 */
#include "framework/EthernetServer.h"

#include "framework/InterimPortManager.h"
#include "hvxports/HVXPortType.h"
#include "hvxports/HVXTCPServerPort.h"
#include "hvxports/NetworkSettings.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"
#include "utilities/ThreadResourceError.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <system_error>

namespace ORVANTA_CMN {

namespace {

constexpr const char* kModuleName = "orvantacmn";
constexpr unsigned kMsgThreadNotStarted = 200;
constexpr unsigned kMsgThreadResource = 201;

// Each cause is used twice: to note a refusal in its run and as the reason at the end of the log
// text.
constexpr const char* kInvalidAddress = "invalid instrument address";
constexpr const char* kDuplicateAddress = "duplicate instrument address";

std::wstring userMessage(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

// Context "A", kind "B" and caught text "c" give "A due to B 'c'." and a line feed; without a
// caught text the quoted part is left out.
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
    // The sign is skipped here, so that the loop below sees digits only.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    // Catches an empty text as well as a lone sign.
    if (i == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(text[i] - L'0');
        // Tested after every digit, so the 64-bit value cannot overflow however long the text is:
        // 4294967295 passes, 4294967296 is refused at its last digit.
        if (value > std::numeric_limits<unsigned>::max())
            return std::nullopt;
    }
    // "-0" gives address 0, "-3" gives none.
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// One digit covers the addresses 0 to 15 only; 'b' and 'B' both give 11.
std::optional<unsigned> hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return unsigned(c - L'0');
    if (c >= L'A' && c <= L'F')
        return unsigned(c - L'A') + 10;
    if (c >= L'a' && c <= L'f')
        return unsigned(c - L'a') + 10;
    return std::nullopt;
}

// Puts back the commas that split took out: from the fields C, 7, 3, xy, 1 and first 3 it makes
// "xy,1".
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

// The order of the five fields is what the port reads the settings by, so it must not change.
std::wstring EthernetServer::TCPServerSettings::text() const {
    return password + L"," + passwordRequired + L"," + connection + L"," + connectionNumber + L"," +
           removeConnection;
}

// ---- Lifecycle ----

// A run of refused clients ends as a run of the port's refusals does.
EthernetServer::EthernetServer() : m_refusalRunQuiet(HVXCMN::HVXTCPServerPort::kDefaultLoginTimeLimit) {
    // Started in the body, when all members are already constructed, because the thread uses them
    // at once.
    startServerThread();
}

// The std::thread constructor throws std::system_error when no thread can be made; it is passed on
// as a thread resource failure with a text for the user.
void EthernetServer::startServerThread() {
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

// No exception may leave a destructor, so a failing clean-up is logged or dropped. Taking the
// delivery mutex afterwards waits for a reply that another thread is still handing on.
EthernetServer::~EthernetServer() {
    try {
        cleanUp();
    } catch (const HVXCMN::HVXException& e) {
        HVXCMN::GetExceptionLogger().logException(e);
    } catch (...) {
    }
    std::lock_guard lock(m_deliveryMutex);
    m_pollingRecipient = nullptr;
}

// Does nothing while a port is open. m_talkerMutex is held to the end, so input that arrives while
// the port is being opened waits in handleInput until m_portTalker is set; logins need only
// m_clientMutex and go through.
void EthernetServer::start(const std::wstring& portName, unsigned watcherAddress) {
    std::lock_guard lifecycle(m_lifecycleMutex);
    std::lock_guard talkerLock(m_talkerMutex);
    if (m_portTalker)
        return;
    // A server cleaned up (its module cleaned up and made again in one process) serves anew.
    if (m_cleanedUp) {
        {
            // Must come before the new thread starts, which would otherwise find the stop flag set
            // and end at once.
            std::lock_guard lock(m_clientMutex);
            m_stop = false;
        }
        startServerThread();
        // Cleared only after the thread has started: if that throws, the next start tries again.
        m_cleanedUp = false;
    }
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
    // Without a talker m_portOpen stays false, and the server thread goes on waiting for a later
    // start.
    if (!m_portTalker) {
        ports.closePort(portName);
        return;
    }
    {
        // The flag changes under the mutex the thread waits with, so the notification cannot fall
        // between its test and its wait.
        std::lock_guard lock(m_clientMutex);
        m_portOpen = true;
    }
    m_serverWake.notify_all();
}

// The order matters: first the server thread is stopped and joined, since it uses the port, then
// the port is released, then the state is emptied. A second call returns at once.
void EthernetServer::cleanUp() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    {
        std::lock_guard lock(m_clientMutex);
        m_stop = true;
    }
    m_serverWake.notify_all();
    // Not joinable when an earlier start could not make the thread.
    if (m_serverThread.joinable())
        m_serverThread.join();
    std::wstring portName;
    {
        std::lock_guard lock(m_clientMutex);
        portName = m_portName;
    }
    // An empty name means that no port was ever created. Neither m_talkerMutex nor m_clientMutex
    // is held here, because the port's callbacks take them and a callback still running could not
    // finish.
    if (!portName.empty()) {
        HVXCMN::IPortManager& ports = GetPortManager();
        ports.removePortWatcher(portName, *this);
        ports.closePort(portName);
    }
    // Nothing of the port or its clients is kept: a later start listens and registers anew, and the
    // instruments are searched for again. The sender records stay, no longer awaited: a link may be
    // waiting on one.
    std::vector<HVXCMN::EventRuns::Ended> refusals;
    {
        std::lock_guard talkerLock(m_talkerMutex);
        m_portTalker = nullptr;
    }
    {
        std::lock_guard lock(m_clientMutex);
        m_portOpen = false;
        m_portName.clear();
        m_refusedConnections.clear();
        m_registeredClients.clear();
        m_polledInstruments.clear();
        m_outputQueue.clear();
        m_gatheredReplies.clear();
        // Ends WaitForResponse for every address at the notification below.
        for (auto& [address, record] : m_senderRecords)
            record->awaitingReply = false;
        // Taken out under the lock but logged after it is released.
        refusals = m_refusals.takeAll();
    }
    // waitForClient sees the emptied client list, WaitForResponse the cleared flags.
    m_clientsChanged.notify_all();
    m_replyArrived.notify_all();
    logRefusalRuns(refusals);
}

bool EthernetServer::serverInitialized() const {
    std::lock_guard lock(m_talkerMutex);
    return m_portTalker != nullptr;
}

// ---- The server thread ----

void EthernetServer::ServerThread() {
    // Nothing may escape the thread function, since that would call std::terminate; the handlers
    // below log what ends the loop.
    try {
        std::unique_lock lock(m_clientMutex);
        // Also wakes for a stop, so that a server whose port never opened can be cleaned up.
        m_serverWake.wait(lock, [this] { return m_stop || m_portOpen; });
        while (!m_stop) {
            // Refusals come first, then ended runs, then one message. Each step works on data
            // taken out under the lock, releases it for the slow call and starts the loop over,
            // because m_stop and the queue may have changed meanwhile.
            if (!m_refusedConnections.empty()) {
                const std::vector<std::wstring> refused = std::move(m_refusedConnections);
                // A moved-from vector has no guaranteed content; clearing makes it empty for
                // certain.
                m_refusedConnections.clear();
                const std::wstring portName = m_portName;
                lock.unlock();
                for (const std::wstring& clientID : refused)
                    removeConnection(portName, clientID);
                lock.lock();
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (std::vector<HVXCMN::EventRuns::Ended> ended = m_refusals.takeEnded(now); !ended.empty()) {
                lock.unlock();
                logRefusalRuns(ended);
                lock.lock();
                continue;
            }
            std::optional<std::chrono::steady_clock::time_point> nextFree;
            if (const std::shared_ptr<EthernetResponseInfo> entry = takeSendable(now, nextFree)) {
                // Read while the lock is still held; send runs without it.
                const bool anyClient = !m_registeredClients.empty();
                lock.unlock();
                send(*entry, anyClient);
                lock.lock();
                continue;
            }
            // Nothing to do until something is queued, a reply comes, a wait or a run of refusals
            // runs out or a refusal is asked for: each of them notifies.
            const std::optional<std::chrono::steady_clock::time_point> runEnd = m_refusals.nextEnd();
            // The thread sleeps until the earlier of two moments: an address becoming free by
            // time-out or a run of refusals ending.
            if (runEnd && (!nextFree || *runEnd < *nextFree))
                nextFree = runEnd;
            // A spurious wake-up does no harm, as the loop works everything out again.
            if (nextFree)
                m_serverWake.wait_until(lock, *nextFree);
            else
                m_serverWake.wait(lock);
        }
    } catch (HVXCMN::HVXException& e) {
        const HVXCMN::HVXExceptionLevel* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(e);
        // Streaming the tag again replaces the level, so level 2 is logged as level 1.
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

std::shared_ptr<EthernetResponseInfo>
EthernetServer::takeSendable(std::chrono::steady_clock::time_point now,
                             std::optional<std::chrono::steady_clock::time_point>& nextFree) {
    // Read at each call, so a changed interval applies from the next message on. This takes
    // m_intervalMutex while the caller holds m_clientMutex; the opposite order could deadlock.
    const std::int64_t commandInterval = getTimeoutInterval();
    const std::int64_t pollingInterval = getPollingTimeoutInterval();
    // The oldest message whose address is free: a busy address keeps its messages waiting, in order,
    // without holding up the others.
    for (auto it = m_outputQueue.begin(); it != m_outputQueue.end(); ++it) {
        // With messages queued for addresses 1, 1 and 2 and address 1 still awaiting a reply, the
        // one for 2 is sent and both for 1 stay in order.
        EthernetResponseInfo& record = senderRecord((*it)->instrumentAddress);
        if (record.awaitingReply && record.timedOut(now))
            record.awaitingReply = false;
        if (record.awaitingReply) {
            // Keeps the earliest moment: if address 1 is free in 400 ms and address 2 in 150 ms,
            // the thread wakes after 150 ms.
            const auto freeAt = record.start + record.timeout;
            if (!nextFree || freeAt < *nextFree)
                nextFree = freeAt;
            continue;
        }
        std::shared_ptr<EthernetResponseInfo> entry = *it;
        m_outputQueue.erase(it);
        const std::int64_t interval = entry->instrumentCommand ? commandInterval : pollingInterval;
        entry->timeout = std::chrono::milliseconds(interval);
        entry->start = now;
        entry->awaitingReply = true;
        // Recorded before the message is sent, so that even an immediate reply finds its watcher.
        // Copying into the existing record keeps references to it valid.
        senderRecord(entry->instrumentAddress) = *entry;
        // Pieces left from an earlier, unfinished reply must not become the start of the new one.
        m_gatheredReplies.erase(entry->instrumentAddress);
        return entry;
    }
    return nullptr;
}

// Without a client or a talker the message is dropped; its address then stays busy until the
// time-out or until cleanUp.
void EthernetServer::send(const EthernetResponseInfo& entry, bool anyClient) {
    std::lock_guard lock(m_talkerMutex);
    if (anyClient && m_portTalker)
        m_portTalker->sendOutput(entry.message, nullptr, false);
}

void EthernetServer::removeConnection(const std::wstring& portName, const std::wstring& clientID) {
    TCPServerSettings settings;
    {
        std::lock_guard lock(m_clientMutex);
        settings = serverSettings();
    }
    // The same settings text that sets the password also closes a connection, so the current
    // password goes along with it.
    settings.connection = clientID;
    settings.connectionNumber = L"1";
    settings.removeConnection = L"1";
    try {
        SetServerSettings(portName, settings);
    } catch (const HVXCMN::HVXInvalidArgumentException&) {
        // The connection has ended and left the port already.
    }
}

// ---- Clients ----

void EthernetServer::onConnectionLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) {
    // A client that gave no decimal address can never be reached: its connection is closed rather
    // than left to hold a descriptor.
    const std::optional<unsigned> address = decimalAddress(clientAddress);
    if (!address) {
        bool report = false;
        {
            std::lock_guard lock(m_clientMutex);
            // Only noted here; the server thread closes the connection later, outside this
            // callback of the port.
            m_refusedConnections.push_back(connectionKey);
            report = noteRefusal(connectionKey, kInvalidAddress);
        }
        m_serverWake.notify_all();
        // When noteRefusal returns false, this refusal is not logged by itself.
        if (!report)
            return;
        HVXCMN::HVXInvalidArgumentException error(FormatLogExceptionMsg(
            "EthernetServer::CheckForNewClient() : client '" + HVXCMN::WStringToString(connectionKey) +
                "' announced '" + HVXCMN::WStringToString(clientAddress) +
                "', which is no instrument address; the client is refused",
            kInvalidAddress));
        error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(error);
        return;
    }
    std::wstring holder;
    bool report = false;
    {
        std::lock_guard lock(m_clientMutex);
        // Lookup and registration share one lock, so two clients announcing the same address at
        // once cannot both get it.
        if (const ConnectedClient* client = clientFor(*address)) {
            // An address serves one client only: the first keeps it, the second is refused.
            holder = client->clientID;
            m_refusedConnections.push_back(connectionKey);
            report = noteRefusal(connectionKey, kDuplicateAddress);
        } else {
            m_registeredClients.push_back({connectionKey, *address});
        }
    }
    // An empty holder means the client was registered, which relies on connection keys never being
    // empty; getConnectedClientID uses the empty text in the same way.
    if (holder.empty()) {
        m_clientsChanged.notify_all();
        m_serverWake.notify_all();
        return;
    }
    m_serverWake.notify_all();
    if (!report)
        return;
    HVXCMN::HVXInvalidArgumentException error(FormatLogExceptionMsg(
        "EthernetServer::AddNewClient() : client '" + HVXCMN::WStringToString(connectionKey) +
            "' announced address " + std::to_string(*address) + ", which client '" +
            HVXCMN::WStringToString(holder) + "' holds; the second client is refused",
        kDuplicateAddress));
    error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
    HVXCMN::GetExceptionLogger().logException(error);
}

void EthernetServer::onConnectionEnded(const std::wstring& connectionKey) {
    {
        std::lock_guard lock(m_clientMutex);
        const auto gone =
            std::remove_if(m_registeredClients.begin(), m_registeredClients.end(),
                           [&](const ConnectedClient& client) { return client.clientID == connectionKey; });
        // A refused connection was never registered, so its end changes nothing here.
        if (gone == m_registeredClients.end())
            return;
        m_registeredClients.erase(gone, m_registeredClients.end());
        // Messages queued for this connection could only be dropped by the port, and a reply awaited
        // over it cannot come any more: the address is free at once, so an instrument that reconnects
        // gets its next message without waiting out the time-out. Their senders' own time-outs tell
        // them.
        m_outputQueue.erase(std::remove_if(m_outputQueue.begin(), m_outputQueue.end(),
                                           [&](const std::shared_ptr<EthernetResponseInfo>& entry) {
                                               return entry->clientID == connectionKey;
                                           }),
                            m_outputQueue.end());
        for (auto& [address, record] : m_senderRecords) {
            if (record->awaitingReply && record->clientID == connectionKey) {
                record->awaitingReply = false;
                // The rest of a reply begun over the lost connection cannot come.
                m_gatheredReplies.erase(address);
            }
        }
    }
    m_clientsChanged.notify_all();
    m_replyArrived.notify_all();
    m_serverWake.notify_all();
}

// Callers hold m_clientMutex, which guards m_refusals and the quiet time. The result tells whether
// the caller should log this refusal on its own.
bool EthernetServer::noteRefusal(const std::wstring& connectionKey, const char* cause) {
    return m_refusals.note(
        cause, std::chrono::steady_clock::now(), m_refusalRunQuiet,
        "clients refused in a run that began with '" + HVXCMN::WStringToString(connectionKey) + "'", cause);
}

// Works only on the runs it is given, so both callers release m_clientMutex before the logging.
void EthernetServer::logRefusalRuns(const std::vector<HVXCMN::EventRuns::Ended>& ended) {
    for (const HVXCMN::EventRuns::Ended& run : ended) {
        HVXCMN::HVXInvalidArgumentException error(FormatLogExceptionMsg(
            "EthernetServer::AddNewClient() : " + std::to_string(run.count) + " " + run.what, run.cause));
        error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(error);
    }
}

// The quiet time is passed with each refusal noted, so a new one counts from the next refusal.
void EthernetServer::setRefusalRunQuiet(std::chrono::milliseconds quiet) {
    std::lock_guard lock(m_clientMutex);
    m_refusalRunQuiet = quiet;
}

// Only std::system_error is translated. An invalid argument passes through, and removeConnection
// relies on that to recognise a connection already gone.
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

// Callers hold m_clientMutex for the password; the other fields keep their defaults.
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
    // The input "C,7,3,xy,1" splits into the client id "C,7", the address 3 and the reply "xy,1",
    // whose comma belongs to the reply.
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
    // Taken before the watcher is looked up, so that removeResponseWatcher either comes first or
    // waits for the call.
    std::lock_guard delivery(m_deliveryMutex);
    m_deliveringThread = std::this_thread::get_id();
    // Declared after the lock and so destroyed before it: the thread id is cleared while the mutex
    // is still held and cannot wipe out that of the next delivery.
    struct DeliveryEnd {
        std::atomic<std::thread::id>& thread;
        ~DeliveryEnd() { thread = std::thread::id(); }
    } end{m_deliveringThread};
    HVXCMN::IPortWatcher* watcher = nullptr;
    {
        std::lock_guard lock(m_clientMutex);
        const ConnectedClient* client = clientFor(*address);
        // A reply counts only from the connection that holds the address now; another connection
        // naming the same address is ignored.
        if (!client || client->clientID != sender)
            return;
        std::wstring& gathered = m_gatheredReplies[*address];
        gathered += reply;
        // An overlong reply is thrown away with the piece that made it so, and the address stays
        // awaited until its time-out.
        if (gathered.size() > kMaxReplyLength) {
            gathered.clear();
            return;
        }
        const bool complete =
            reply.size() >= terminator.size() &&
            reply.compare(reply.size() - terminator.size(), terminator.size(), terminator) == 0;
        // The pieces so far stay in m_gatheredReplies until one ends with the terminator.
        if (!complete)
            return;
        whole = std::move(gathered);
        m_gatheredReplies.erase(*address);
        // The record describes the message last sent to the address, so its watcher gets the
        // reply; for a polling text it is null.
        watcher = senderRecord(*address).responseWatcher;
    }
    // The polling recipient gets every whole reply, those to instrument commands included, and
    // gets it before the watcher.
    if (m_pollingRecipient)
        m_pollingRecipient->onNewInput(whole);
    if (watcher)
        watcher->onNewInput(whole);
    // Only now is the address free, so the next message goes out after this reply has been handed on.
    {
        std::lock_guard lock(m_clientMutex);
        senderRecord(*address).awaitingReply = false;
    }
    m_replyArrived.notify_all();
    m_serverWake.notify_all();
}

// ---- Queueing ----

bool EthernetServer::sendDataToInstrument(const std::wstring& text, unsigned address,
                                          HVXCMN::IPortWatcher* watcher) {
    const std::wstring clientID = getConnectedClientID(address);
    if (clientID.empty())
        return false;
    auto entry = std::make_shared<EthernetResponseInfo>();
    entry->commandText = text;
    // Client id "C,7", address 3 and text "xy" make "C,7,3,xy", the layout in which handleInput
    // expects replies.
    entry->message = clientID + L"," + std::to_wstring(address) + L"," + text;
    entry->instrumentCommand = true;
    entry->responseWatcher = watcher;
    entry->instrumentAddress = address;
    entry->clientID = clientID;
    queue(std::move(entry));
    return true;
}

// Nothing to release here: takeSendable decides for each address when its next message may go.
void EthernetServer::allowOutput() {}

bool EthernetServer::sendOutput(const std::wstring& text,
                                const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&, bool) {
    // The address digit is the second character, so "/3QST" goes to address 3 and "/AQST" to
    // address 10.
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
    // The watcher stays null and instrumentCommand false, so the reply reaches the polling
    // recipient only and the polling interval applies.
    auto entry = std::make_shared<EthernetResponseInfo>();
    entry->commandText = text;
    entry->message = clientID + L"," + text;
    entry->instrumentAddress = *address;
    entry->clientID = clientID;
    queue(std::move(entry));
    return true;
}

void EthernetServer::queue(std::shared_ptr<EthernetResponseInfo> entry) {
    {
        std::lock_guard lock(m_clientMutex);
        m_outputQueue.push_back(std::move(entry));
    }
    m_serverWake.notify_all();
}

void EthernetServer::removeResponseWatcher(HVXCMN::IPortWatcher* watcher) {
    if (!watcher)
        return;
    {
        // Messages of this watcher not yet sent are dropped. One already sent keeps its record and
        // its address stays busy, but the reply no longer reaches the watcher.
        std::lock_guard lock(m_clientMutex);
        m_outputQueue.erase(std::remove_if(m_outputQueue.begin(), m_outputQueue.end(),
                                           [watcher](const std::shared_ptr<EthernetResponseInfo>& entry) {
                                               return entry->responseWatcher == watcher;
                                           }),
                            m_outputQueue.end());
        for (auto& [address, record] : m_senderRecords)
            if (record->responseWatcher == watcher)
                record->responseWatcher = nullptr;
    }
    // The watcher itself may be what the delivery is calling; then nothing is left to wait for.
    if (m_deliveringThread.load() == std::this_thread::get_id())
        return;
    // Waits for a delivery running on another thread, so the watcher is no longer called once this
    // returns. The caller must hold no lock that the watcher's onNewInput needs.
    std::lock_guard delivery(m_deliveryMutex);
}

// Waits for a message already sent; one still in the queue does not count, because only
// takeSendable marks a record as awaited.
void EthernetServer::WaitForResponse(unsigned address) {
    std::unique_lock lock(m_clientMutex);
    for (;;) {
        // Read afresh on each round, since the next message to the address may have set a new
        // start and time-out.
        const EthernetResponseInfo& record = senderRecord(address);
        if (!record.awaitingReply || record.timedOut(std::chrono::steady_clock::now()))
            return;
        m_replyArrived.wait_until(lock, record.start + record.timeout);
    }
}

// ---- Records and settings ----

EthernetResponseInfo& EthernetServer::senderRecord(unsigned address) {
    // Callers hold m_clientMutex. A new record awaits nothing, so an address never written to
    // counts as free.
    std::shared_ptr<EthernetResponseInfo>& record = m_senderRecords[address];
    if (!record)
        record = std::make_shared<EthernetResponseInfo>();
    return *record;
}

// The pointer leads into m_registeredClients and is valid only while the caller holds
// m_clientMutex.
const EthernetServer::ConnectedClient* EthernetServer::clientFor(unsigned address) const {
    for (const ConnectedClient& client : m_registeredClients)
        if (client.instrumentAddress == address)
            return &client;
    return nullptr;
}

void EthernetServer::assignPollingRecipient(HVXCMN::IPortWatcher* recipient) {
    // Waits for a delivery on another thread, so the former recipient is no longer being called
    // when this returns.
    std::lock_guard lock(m_deliveryMutex);
    m_pollingRecipient = recipient;
}

// Duplicates are kept: an address added twice counts as two in getNumberOfPolledInstruments.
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
    // Waits for a client to appear or, with registered false, to go; returns at once if that
    // already holds and false if the time runs out first.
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
    // An interval that is too short is ignored and the former one stays; messages already sent
    // keep the time-out they were given.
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
