#pragma once

#include "hvxports/Asio.h"
#include "hvxports/ConnectionTable.h"
#include "hvxports/EventRuns.h"
#include "hvxports/HVXTCPServerConnection.h"
#include "hvxports/INetworkConnectionWatcher.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortWatcherTable.h"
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
#include <thread>
#include <utility>
#include <vector>

namespace HVXCMN {

// Port kind 5: listens on one TCP port, accepts any number of connections and makes each log in
// (password, then client address) before its input is passed on. Options text: "listen address,port"
// ("" for all IPv4 addresses; port 0 for one the system chooses). Created through the port manager;
// exported only so that tests and benchmarks can shorten the login time limit and learn the port.
//
// Input of all logged-in connections reaches every watcher, one piece at a time in arrival order, on
// the port's delivery thread and with no port lock held; a watcher that also implements
// IConnectionInputWatcher is told the connection each piece came from, and when a connection logs in
// and when a logged-in one ends. Output names its connection
// by its first two fields: "remote address,remote port,text"; the whole text is written.
//
// State text (getPortState), for the selected connection: password (masked), password enabled,
// connection number, logged in, invalid password, remote address, remote port, number of
// connections, client address. setPortState takes "password,password enabled,address,port,number,
// remove": it sets the password for new connections, selects a connection by key, or by number when
// the key is "0.0.0.0,0", gives it the password, and with remove "1" closes and removes it.
//
// Threads: callers; a pool of I/O threads (accepting, and each connection's reads, writes and login
// on its own strand); the delivery thread.
//
// A connection leaves the table as soon as it ends, and the numbers of those after it move up. A
// login must complete within the login time limit from the connection's start, or the connection is
// dropped, and its first byte within a shorter limit; each wrong password is logged with the peer's
// address and answered after a delay, and the last one allowed closes the connection; so does a
// login frame longer than any login, or more than that many bytes outside login frames, at once.
//
// While the settings' number of connections are logging in, in all or from one remote address,
// further connections (from that address) are closed at once; as many places as one address may
// hold (at most half of all) are kept for addresses with no login in progress. When every place is
// taken, a connection from an address with no login in progress takes the place of a login that has
// not completed within its first seconds (kDefaultPasswordGrace), password or not, or of any login of
// an address that lost such a login, or two logins that gave way within their first seconds, within
// the login time limit and completed none, the one that has waited longest, whatever its address: a
// real client answers both prompts at once, a peer that only holds a place never does, and one that
// holds places from many addresses, pushed out young by those that log in and leave from as many,
// comes back from the same ones before long. Not so a newcomer whose address lost such a login
// lately and completed none, so that those turned away cannot push each other out in turn. Any other
// login in its first seconds gives way only to a newcomer of an address whose login completed within
// the login time limit, and only when no login of its own address did and it has had its answer time
// (kDefaultAnswerTime); such a newcomer's address does that once per password grace, whatever its
// login does. So peers that come back from ever new addresses cannot push out a client's login before
// it could answer, a client, once it has logged in, is out of reach of peers that know the password,
// those that log in and leave at once cannot push out every login before it could answer, nor, from
// ever new addresses, push out a client's login before it answered and mark its address so.
//
// A connection is closed at its login when the port holds the settings' number of logged-in
// connections, or its remote address holds its own number, and as many logged-in places as one
// address may hold (at most half of all) are kept for addresses that hold none; an address that holds
// none is refused at the accept already. When the port holds its number, a newcomer of an address
// that holds none may log in all the same, and once it has, the logged-in connection idle the longest
// gives way to it; an address may do that once per login time limit. An address whose connection gave
// way so may, within the login time limit, take a place back from a connection that got in so, the
// idlest of them, whatever its own earlier pushes; that place passes on no push. A login with the
// client address of a logged-in connection of the same remote address (an instrument whose link
// dropped without the host noticing) takes that connection's place, whatever the limits, once nothing
// has come over it for kDefaultLinkSilence; before that the login is refused. The watchers hear of the
// earlier connection's end before they hear of the new login.
//
// So that a peer trying again and again cannot fill the disk, refusals of each cause, logins in
// progress that gave way to a newcomer, and the refusals and replacements of one remote address and
// client address are logged once a run: its first as it comes, and its count when it ends, once the
// login time limit passes without another of it, or with the port.
//
// Input waits for the watchers as the bytes read. A connection stops being read while more than
// kDefaultMaxQueuedInput bytes of its input wait, or more than the settings' number of bytes of all
// connections together, and reads on once the watchers have caught up, so that fast peers cannot
// fill the host's memory. A connection whose unsent output passes kDefaultMaxQueuedOutput bytes (a
// peer that does not read) is closed, and the reason logged.
class ORVANTA_EXPORT HVXTCPServerPort : public IPort, public IPortTalker, private INetworkConnectionWatcher {
public:
    static constexpr std::chrono::milliseconds kDefaultLoginTimeLimit{20000};
    static constexpr unsigned kDefaultMaxWrongPasswords = 3;
    static constexpr std::chrono::milliseconds kDefaultRefusalDelay{1000};
    static constexpr std::chrono::milliseconds kDefaultFirstByteTimeLimit{5000};
    // How long a login may take to complete before it is the first to give way.
    static constexpr std::chrono::milliseconds kDefaultPasswordGrace{2000};
    // How long a new login is given to answer both prompts before a newcomer whose address completed a
    // login lately may push it out: a client answers at once, so such pushes take only logins that
    // did not, and an address whose logins they take again and again is one that holds places.
    static constexpr std::chrono::milliseconds kDefaultAnswerTime{250};
    // How long nothing must have come over a logged-in connection before a new login of its remote
    // address and client address takes its place.
    static constexpr std::chrono::milliseconds kDefaultLinkSilence{3000};
    static constexpr std::size_t kDefaultMaxQueuedInput = std::size_t(1) << 20;
    static constexpr std::size_t kDefaultMaxQueuedOutput = std::size_t(1) << 20;

    // Opens the listening socket. A wrong number of fields throws HVXInvalidArgumentException; a
    // listen address that is not an address literal throws HVXInvalidArgumentException with the
    // parser's error; a socket that cannot listen is kept as the construction error, and every new
    // watcher is then refused.
    explicit HVXTCPServerPort(const std::wstring& name);
    HVXTCPServerPort(const HVXTCPServerPort&) = delete;
    HVXTCPServerPort& operator=(const HVXTCPServerPort&) = delete;
    ~HVXTCPServerPort() override;

    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    void disconnect() override;
    unsigned getWatcherCount() const override;
    void getPortState(std::wstring& state) const override;
    std::wstring getPortType() const override;
    bool isAddressAvailable(unsigned address) const override;
    void removePortWatcher(IPortWatcher& watcher) override;
    bool setMaxWatchers(unsigned maximum) override;
    // A text that is refused (too few fields, a flag that is not 0 or 1, a connection number that is
    // not an integer or too large, a connection no longer there) throws and changes nothing.
    void setPortState(const std::wstring& state) override;

    void allowOutput() override;
    // Fewer than three fields throws HVXInvalidArgumentException. Output for a connection that is
    // missing, has not logged in or has ended is dropped. True.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;

    // The TCP port listened on; 0 when the port could not listen.
    std::uint16_t localPort() const;
    // For connections accepted from now on.
    void setLoginTimeLimit(std::chrono::milliseconds limit);
    void setFirstByteTimeLimit(std::chrono::milliseconds limit);
    void setPasswordGrace(std::chrono::milliseconds grace);
    void setAnswerTime(std::chrono::milliseconds time);
    void setLinkSilence(std::chrono::milliseconds silence);
    void setMaxQueuedInput(std::size_t bytes); // of one connection
    void setMaxQueuedOutput(std::size_t bytes); // of one connection
    // In place of the settings' numbers per remote address.
    void setAddressLimits(unsigned maxLoginsInProgress, unsigned maxLoggedIn);
    // In place of the settings' numbers of the whole port.
    void setPortLimits(unsigned maxLoggedIn, std::size_t maxQueuedInput);
    // Bytes of input waiting for the watchers, all connections together.
    std::size_t queuedInput() const;
    // Waits until the table holds that many connections; false when it did not within the time.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds within) const;
    void setPasswordRefusal(unsigned maxWrongPasswords, std::chrono::milliseconds delay);
    // In place of the settings' number; 0 refuses every connection.
    void setMaxLoginsInProgress(unsigned maximum);

private:
    // Stands for a registered watcher in the watcher table and tells a watcher that wants it the
    // connection the input came from.
    class SourceForwarder;

    // After a failed accept the next one starts this much later, so a lasting failure (no descriptors
    // left) neither spins nor floods the log.
    static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
    static constexpr std::uint16_t kDefaultPortNumber = 1982;
    // Reads, writes and logins of many connections go on at once; the delivery thread has its own.
    static constexpr unsigned kMinIoThreads = 4;
    // Addresses AddressMarks remembers at most.
    static constexpr std::size_t kMaxUnfinishedAddresses = 4096;
    // How much later a new mark of an address must end than its mark in force to replace it.
    static constexpr std::chrono::seconds kMarkRenewal{1};

    void SetPortOptions(const std::wstring& options);
    void Connect();
    void StartAccept();
    void HandleAccept(const std::shared_ptr<HVXTCPServerConnection>& connection,
                      const boost::system::error_code& error);
    bool RegisterConnection(const std::shared_ptr<HVXTCPServerConnection>& connection);
    void IoThread();
    void DataReceivedThread();
    void onNetworkDataReceived(const std::wstring& connectionKey, HVXTCPServerConnection& connection,
                               std::string bytes) override;
    bool queuedInputOverBound() const override;
    bool onNetworkLoggedIn(const std::wstring& connectionKey, const std::wstring& clientAddress) override;
    bool onNetworkWrongPassword(const std::wstring& connectionKey) override;
    void onNetworkConnectionEnded(const std::wstring& connectionKey, const HVXTCPServerConnection& connection,
                                  bool wasLoggedIn) override;
    // What the delivery thread hands the watchers.
    enum class DeliveryKind { Input, LoggedIn, Ended };
    struct Delivery {
        DeliveryKind kind = DeliveryKind::Input;
        std::wstring key;
        std::string bytes;                              // the input, or the client address of a login
        std::shared_ptr<HVXTCPServerConnection> source; // of input, told when it has been delivered
    };
    // Connections of one remote address, table lock held.
    struct AddressLoad {
        unsigned loggingIn = 0;
        unsigned loggedIn = 0;
    };
    static std::string addressOf(const std::wstring& connectionKey);
    // Why the address cannot have another connection; null when it can. Without countLoggedIn the
    // logged-in places are left out. Table lock held.
    const char* refusalFor(const AddressLoad& load, bool countLoggedIn = true) const;
    // Why a connection of the address cannot log in (others of the address counted in the load);
    // null when it can. Table lock held.
    const char* loggedInRefusal(const AddressLoad& load) const;
    // Places for logins kept for addresses with no login in progress, and logged-in places kept for
    // addresses that hold none. Table lock held.
    unsigned reservedLogins() const;
    unsigned reservedLoggedIn() const;
    // Remote addresses marked for a while (the login time limit), at most kMaxUnfinishedAddresses:
    // the oldest marks are forgotten first, so peers with many addresses, or many short connections,
    // cannot fill the host's memory.
    class AddressMarks {
    public:
        void mark(const std::string& address, std::chrono::steady_clock::time_point until);
        bool marked(const std::string& address);
        void forget(const std::string& address);

    private:
        void forgetOld();
        void forgetOldest();
        std::map<std::string, std::chrono::steady_clock::time_point> m_until;
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_order;
    };
    // Whether the entry is a login in progress that has not completed within its first seconds.
    // Table lock held.
    bool stalled(const ConnectionTable::Entry& entry, std::chrono::steady_clock::time_point now) const;
    // The login in progress that gives way to a connection of the address, marked as such; null when
    // none does. Table lock held.
    std::shared_ptr<HVXTCPServerConnection> evictFor(const std::string& address, const AddressLoad& load);
    // Whether a newcomer of the address, refused only because every logged-in place is taken, may log
    // in and have a logged-in connection give way to it: the one idle the longest, or, for an address
    // whose connection gave way so lately, one that took its place so. Table lock held.
    bool mayTakeIdlePlace(const std::string& address, const AddressLoad& load, const char* refusal);
    // The logged-in connection that gives way to a login of the address, as mayTakeIdlePlace tells,
    // marked as such; null when none may. Sets `back` when it is a place taken back. Table lock held.
    std::shared_ptr<HVXTCPServerConnection> idlePlaceFor(const std::string& address, const AddressLoad& load,
                                                         bool& back);
    // Whether an address whose connection gave way to an idle push may take back a place. Table lock
    // held.
    bool mayTakePlaceBack(const std::string& address, const AddressLoad& load);
    // The logged-in connection of the address, other than the key's, with that client address; null
    // when there is none. Table lock held.
    ConnectionTable::Entry* earlierLinkOf(const std::string& address, const std::wstring& connectionKey,
                                          const std::wstring& clientAddress);
    // Marks the address (or other key) for the login time limit, or the time given. Table lock held.
    void markLately(AddressMarks& marks, const std::string& address);
    void markFor(AddressMarks& marks, const std::string& address, std::chrono::milliseconds time);
    // Whether the address lost a login that held its place without completing lately, or two that
    // gave way in their first seconds, and has completed none as lately: it may not push another login
    // out, and its logins give way to any newcomer. Table lock held.
    bool unfinishedLately(const std::string& address) {
        return m_unfinished.marked(address) && !m_completed.marked(address);
    }
    // Counts an event of the run `key`; true when it starts the run, which the caller then logs. The
    // run's end is logged as "<count> <what>" with the cause. Table lock held.
    bool noteRun(const std::string& key, std::string what, const char* cause);
    // Logs the runs that have ended (all of them with `all`), and waits for the next end.
    void logEndedRuns(bool all = false);
    void awaitRunEnd(std::chrono::steady_clock::time_point end); // table lock held
    // Wakes the reading of every connection, once the input of all has fallen well under the bound.
    void resumeInput();
    void releaseAddress(const std::string& address, bool wasLoggedIn); // table lock held
    void queueDelivery(Delivery delivery);
    void stopThreads();

    const std::string m_hostName; // starts the texts of the port's exceptions
    const std::wstring m_hostNameW;
    std::uint16_t m_portNumber = kDefaultPortNumber;
    std::string m_listenAddress;

    boost::asio::io_context m_io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;

    mutable std::mutex m_acceptorMutex; // guards the acceptor and the accept retry
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_acceptRetry;
    boost::system::error_code m_lastAcceptError;
    boost::system::error_code m_constructionError;
    std::uint16_t m_localPort = 0;

    mutable std::mutex m_inputMutex; // guards the input queue and the stop flag
    std::condition_variable m_inputSignal;
    std::deque<Delivery> m_input;
    bool m_stopping = false;
    std::atomic<std::size_t> m_queuedInput{0}; // bytes of input in m_input and being delivered
    std::atomic<std::size_t> m_maxPortQueuedInput;

    mutable std::mutex m_tableMutex; // guards everything down to the table
    mutable std::condition_variable m_tableChanged;
    std::wstring m_selectedKey;
    std::wstring m_password;
    bool m_passwordEnabled = true;
    ConnectionTable m_table;
    HVXTCPServerConnection::LoginRules m_loginRules;
    unsigned m_maxLoginsInProgress;
    unsigned m_maxAddressLoginsInProgress;
    unsigned m_maxAddressLoggedIn;
    unsigned m_maxLoggedIn;
    std::size_t m_maxQueuedInput = kDefaultMaxQueuedInput;
    unsigned m_loginsInProgress = 0; // connections in the table that have not logged in yet
    unsigned m_loggedIn = 0;
    std::map<std::string, AddressLoad> m_addressLoad; // addresses with a connection only
    std::chrono::milliseconds m_passwordGrace = kDefaultPasswordGrace;
    std::chrono::milliseconds m_answerTime = kDefaultAnswerTime;
    // Addresses that lost lately a login that had not completed within its first seconds, or two
    // that gave way within them.
    AddressMarks m_unfinished;
    // Addresses whose login completed lately.
    AddressMarks m_completed;
    // Addresses that pushed out a login in its first seconds within the password grace.
    AddressMarks m_loginPushes;
    // Addresses that lost lately a login that gave way within its first seconds: a second such loss
    // marks the address as one that holds places without completing (m_unfinished).
    AddressMarks m_pushedYoung;
    // Addresses that had a logged-in connection give way to one of theirs lately.
    AddressMarks m_idlePushes;
    // Addresses whose logged-in connection gave way to an idle push lately, and took no place back.
    AddressMarks m_idleVictims;
    std::chrono::milliseconds m_linkSilence = kDefaultLinkSilence;
    std::size_t m_maxQueuedOutput = kDefaultMaxQueuedOutput;
    // Refusals, logins that gave way and links replaced, in runs that are logged once each (noteRun);
    // a run ends once the login time limit passes without another of it.
    EventRuns m_runs;
    boost::asio::steady_timer m_runEnd; // logs the runs that have ended
    bool m_runEndArmed = false;

    PortWatcherTable m_watchers;
    mutable std::mutex m_forwarderMutex; // guards the forwarders
    std::map<IPortWatcher*, std::unique_ptr<SourceForwarder>> m_forwarders;
    // Forwarders of watchers that removed themselves during a delivery; freed after it.
    std::vector<std::unique_ptr<SourceForwarder>> m_retiredForwarders;
    // Delivery thread only: what is being delivered, and for which connection.
    std::wstring m_deliverySource;
    DeliveryKind m_deliveryKind = DeliveryKind::Input;
    std::atomic<std::thread::id> m_deliveryThreadId;

    std::mutex m_lifecycleMutex; // serialises starting and closing
    bool m_started = false;
    std::vector<std::thread> m_pool;
    std::thread m_deliveryThread;
};

} // namespace HVXCMN
