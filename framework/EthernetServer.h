#pragma once

#include "framework/EthernetResponseInfo.h"
#include "framework/IEthernetServer.h"
#include "hvxports/EventRuns.h"
#include "hvxports/IConnectionInputWatcher.h"
#include "platform/system/Export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ORVANTA_CMN {

// The host side of the networked instruments. Each instrument (or a gateway in front of it)
// connects to one TCP server port, logs in with the server password (registry value
// kEthernetServerPasswordValue under the network settings key) and announces its instrument address
// in decimal as its client address. The server registers such clients, drops those whose connection
// ended, and carries two kinds of traffic over them, at most one message outstanding per address:
// - instrument commands of the Ethernet-server links: "client id,address,command", the reply going
//   back to the link's watcher (time-out interval, default 20 s);
// - polling texts of the instrument search through the IPortTalker face: "client id,text", the
//   address being the text's second character read as a hexadecimal digit (polling time-out
//   interval, default 2 s).
// A client answers "client id,address,reply"; a reply ends with "\r" and may come in several
// pieces. It is taken only from the connection that registered the address, and handed on whole to
// the polling recipient and to the watcher of the message last sent to that address.
//
// A client that announces an address already registered is refused (its connection is removed) and
// the attempt is logged with both peers' addresses; so is one whose client address is no decimal
// number. Such refusals are logged once a run of each cause, and the run's count when it ends (as
// long as a login may take passes without another). One of the same remote address as the registered
// client is the instrument coming back over a new link: the port has ended the earlier connection
// before it tells of the new login, so the new one takes the address over. A message for a busy
// address waits in the queue, behind nothing else, until the reply has come, its wait has run out or
// the connection it went over has ended; no message is sent twice and none accepted is given up,
// except that messages still queued at cleanUp are never sent, nor those of a watcher that is removed
// or of a connection that has ended.
//
// Work follows events, whatever the number of connections: the port tells of logins and ends, and
// the server thread wakes for a queued message, a reply, a wait or a run of refusals that runs out or
// a refusal to carry out; it sleeps otherwise. cleanUp ends the thread and leaves the port; a start
// after it begins both anew (a module cleaned up and made again in one process).
//
// Threads: the server thread (refusals, sending); the port's delivery thread (registration, removal,
// onNewInput, and through it the recipients); the links' threads (WaitForResponse,
// sendDataToInstrument, removeResponseWatcher); the instrument search; the module's thread (start,
// cleanUp, interval setters).
class ORVANTA_EXPORT EthernetServer : public IEthernetServer, public HVXCMN::IConnectionInputWatcher {
public:
    // One registered client.
    struct ConnectedClient {
        std::wstring clientID; // remote address and port as the port reports them: "address,port"
        unsigned instrumentAddress = 0;
    };

    // The five texts of the TCP server port's state text.
    struct TCPServerSettings {
        std::wstring password;
        std::wstring passwordRequired = L"1";
        std::wstring connection = L"0.0.0.0,0"; // a client id, or this to address a connection by number
        std::wstring connectionNumber = L"1";
        std::wstring removeConnection = L"0";

        std::wstring text() const;
    };

    // The registry value (REG_SZ) under HVXCMN::kNetworkSettingsPath that holds the server password.
    static constexpr std::wstring_view kEthernetServerPasswordValue = L"Ethernet Server Password";
    static constexpr std::wstring_view kDefaultEthernetServerPassword = L"quietMeadowBicycle47";

    static constexpr std::int64_t kDefaultTimeoutInterval = 20000;
    static constexpr std::int64_t kDefaultPollingTimeoutInterval = 2000;
    static constexpr std::int64_t kMinimumInterval = 100;
    static constexpr wchar_t kPacketTerminator[] = L"\r";

    // Starts the server thread, which waits for start. Throws HVXResourceException when it cannot.
    EthernetServer();
    EthernetServer(const EthernetServer&) = delete;
    EthernetServer& operator=(const EthernetServer&) = delete;
    ~EthernetServer() override;

    void onNewInput(const std::wstring& input) override;
    // Input with the connection it came from, from the TCP server port.
    void onConnectionInput(const std::wstring& connectionKey, const std::wstring& input) override;
    void onConnectionLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) override;
    void onConnectionEnded(const std::wstring& connectionKey) override;

    void addFoundInstrument(unsigned address) override;
    void assignPollingRecipient(HVXCMN::IPortWatcher* recipient) override;
    void cleanUp() override;
    std::wstring getConnectedClientID(unsigned address) const override;
    std::int64_t getDefaultPollingTimeoutInterval() const override;
    std::int64_t getDefaultTimeoutInterval() const override;
    unsigned getNumberOfPolledInstruments() const override;
    std::int64_t getPollingTimeoutInterval() const override;
    std::int64_t getTimeoutInterval() const override;
    bool instrumentFound(unsigned address) const override;
    bool sendDataToInstrument(const std::wstring& text, unsigned address,
                              HVXCMN::IPortWatcher* watcher) override;
    bool serverInitialized() const override;
    void setPollingTimeoutInterval(std::int64_t intervalMs) override;
    void setTimeoutInterval(std::int64_t intervalMs) override;
    void start(const std::wstring& portName, unsigned watcherAddress) override;
    void WaitForResponse(unsigned address) override;
    void removeResponseWatcher(HVXCMN::IPortWatcher* watcher) override;

    void allowOutput() override;
    bool sendOutput(const std::wstring& text, const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& device,
                    bool front) override;

    // Waits until a client has registered the address (registered true) or none has (false); false
    // when that has not happened within the time.
    bool waitForClient(unsigned address, bool registered, std::chrono::milliseconds within) const;
    // How long a run of refused clients lasts after the last of them (tests shorten it).
    void setRefusalRunQuiet(std::chrono::milliseconds quiet);

private:
    // Longest reply text gathered for one address before its end comes; beyond it the pieces are
    // dropped, so a client cannot fill the host's memory.
    static constexpr std::size_t kMaxReplyLength = 65536;

    void startServerThread();
    void ServerThread();
    // The oldest queued message whose address is free, made the address's record; null when none. The
    // earliest time a busy address with messages waiting becomes free goes to nextFree. Client lock held.
    std::shared_ptr<EthernetResponseInfo>
    takeSendable(std::chrono::steady_clock::time_point now,
                 std::optional<std::chrono::steady_clock::time_point>& nextFree);
    void send(const EthernetResponseInfo& entry, bool anyClient);
    void removeConnection(const std::wstring& portName, const std::wstring& clientID);
    void handleInput(const std::wstring* source, const std::wstring& text);
    void SetServerSettings(const std::wstring& portName, const TCPServerSettings& settings);
    TCPServerSettings serverSettings() const; // client lock held
    // The record of the address, created when missing; client lock held.
    EthernetResponseInfo& senderRecord(unsigned address);
    const ConnectedClient* clientFor(unsigned address) const; // client lock held
    void queue(std::shared_ptr<EthernetResponseInfo> entry);
    // Logs a refused client once a run of its cause; client lock held. True when it was the first.
    bool noteRefusal(const std::wstring& connectionKey, const char* cause);
    static void logRefusalRuns(const std::vector<HVXCMN::EventRuns::Ended>& ended);

    std::thread m_serverThread;
    std::mutex m_lifecycleMutex; // serialises start and cleanUp
    bool m_cleanedUp = false;    // the server thread has ended; a start begins a new one

    mutable std::mutex m_talkerMutex;
    HVXCMN::IPortTalker* m_portTalker = nullptr;

    mutable std::mutex m_clientMutex; // guards everything down to the interval lock, records included
    mutable std::condition_variable m_clientsChanged;
    std::condition_variable m_replyArrived;
    std::condition_variable m_serverWake; // the server thread has something to do
    bool m_portOpen = false;
    bool m_stop = false;
    std::vector<std::wstring> m_refusedConnections; // for the server thread to remove
    std::vector<ConnectedClient> m_registeredClients;
    std::vector<unsigned> m_polledInstruments;
    std::deque<std::shared_ptr<EthernetResponseInfo>> m_outputQueue;
    std::map<unsigned, std::shared_ptr<EthernetResponseInfo>> m_senderRecords;
    std::map<unsigned, std::wstring> m_gatheredReplies;
    std::wstring m_portName;
    std::wstring m_serverPassword;
    // Clients refused, a run per cause: a peer logging in again and again must not fill the log.
    HVXCMN::EventRuns m_refusals;
    std::chrono::milliseconds m_refusalRunQuiet;

    // Held while a reply is handed on, so that a reassignment of the recipient or the removal of a
    // watcher waits for a call under way; taken before the client lock.
    std::mutex m_deliveryMutex;
    std::atomic<std::thread::id> m_deliveringThread;
    HVXCMN::IPortWatcher* m_pollingRecipient = nullptr;

    mutable std::mutex m_intervalMutex;
    std::int64_t m_pollingTimeoutInterval = kDefaultPollingTimeoutInterval;
    std::int64_t m_timeoutInterval = kDefaultTimeoutInterval;
};

} // namespace ORVANTA_CMN
