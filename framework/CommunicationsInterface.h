#pragma once

#include "framework/ICommunicationsInterface.h"
#include "framework/InstrumentSignature.h"
#include "hvxports/IPortWatcher.h"
#include "platform/system/Export.h"
#include "utilities/HVXException.h"
#include "utilities/ThreadResourceError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace HVXCMN {
class IClock;
class IClockSleeper;
class IPortSimulatedDevice;
} // namespace HVXCMN

namespace ORVANTA_CMN {

class ICommandResponse;
class IReplyFrameRule;

// The transport-independent part of a communication link. One thread per link sends the queued
// commands one at a time and waits for each reply or its time-out before it sends again; while the
// queue is empty it polls with the status query. Replies are assembled from the transport's input,
// character by character, and matched to the command in flight by order alone.
//
// The thread's waits (for something to send, for the next poll, for a reply) are sleeps on the process
// clock (utilities/ProcessClock.h): the steady clock in the program, a manual one where a test runs
// the simulators and the host side in virtual time.
//
// Reply frame: the start character ('-') up to and including the next carriage return. The driver's
// IReplyFrameRule decides whether it is a reply of this instrument and gives its text (without one,
// EchoedCodeFrameRule). A frame the rule refuses is dropped and the search goes on from the next start
// character in its body, so garbage costs no good frame after it; a frame longer than the command in
// flight allows is given up the same way. Input that ends inside a frame is kept for the next. An exchange
// without an accepted frame ends by time-out with an empty text.
//
// Locks: the link mutex (queue, query, interval, current command, reply assembly), the client mutex
// (held while the response client runs) and the reply-finished mutex (held while OnResponseFinished
// runs); no path holds two. The transport is asked for its options and sends without any of them,
// so a transport that blocks in SendOutput never holds up the input side. A transport's destructor stops the
// thread (disconnect) before it releases the transport. The last reference to a link must not be dropped on
// its thread.
class ORVANTA_EXPORT CommunicationsInterface : public ICommunicationsInterface, public HVXCMN::IPortWatcher {
public:
    static constexpr std::int64_t kDefaultPollInterval = 500;
    static constexpr std::int64_t kCommunicationsLossInterval = 20000;
    // Used for the reply time-out when the port options carry no usable baud rate.
    static constexpr unsigned kDefaultBaudRate = 9600;
    static constexpr wchar_t kDefaultResponseStartCharacter = L'-';

    // The status poll interval of links made from now on, kDefaultPollInterval unless set: a test
    // of instruments that a module builds polls often through it. Links already made keep theirs.
    static void setInitialPollInterval(std::int64_t intervalMs);

    CommunicationsInterface(const CommunicationsInterface&) = delete;
    CommunicationsInterface& operator=(const CommunicationsInterface&) = delete;
    ~CommunicationsInterface() override;

    void allowCommunications() override;
    // From the link's own thread (inside a response client) it only asks the thread to end.
    void disconnect() override;
    HVXCMN::IPortWatcher* portWatcher() override;
    // A null command is ignored.
    void sendCommand(std::shared_ptr<IInstrumentCommand> command) override;
    void setResponseClient(std::shared_ptr<ICommandResponseClient> client) override;
    void setResponseStartCharacter(const std::wstring& text) override;
    void setReplyFrameRule(std::shared_ptr<const IReplyFrameRule> rule) override;
    void setSimulatorInput(HVXCMN::IPortWatcher* recipient) override;
    void setStatusQuery(std::shared_ptr<IInstrumentCommand> query, std::int64_t intervalMs) override;
    void changeAddress(const std::wstring& addressText) override;

    // Reply assembly; the transport's input thread.
    void onNewInput(const std::wstring& input) override;

    // Milliseconds to wait for a reply: responseTimeout + (textLength + expectedReplyLength) x 12000 /
    // baud, in unsigned 32-bit arithmetic rounding down. The baud rate is the first comma-separated
    // field of the port options; kDefaultBaudRate when that is not a positive decimal number.
    static unsigned ReplyTimeout(unsigned responseTimeout, std::size_t textLength,
                                 unsigned expectedReplyLength, const std::wstring& portOptions);

protected:
    // The device is the transport's simulated instrument; the base does not keep it.
    CommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                            const InstrumentSignature& signature, unsigned statusReplyLength,
                            const std::shared_ptr<HVXCMN::IPortSimulatedDevice>& device);

    // The option text of the named port ("9600,n,8,1,0"); its first field is the baud rate. Called on
    // the link's thread before each send, with no lock of the base held.
    virtual std::wstring GetPortOptions(const std::wstring& portName) = 0;
    // A reply frame finished or the wait for it ran out; the reply-finished mutex is held.
    virtual void OnResponseFinished();
    // Called on the link's thread, with no lock of the base held; may block.
    virtual void SendOutput(const std::wstring& text) = 0;

    // Starts the link's thread once; the transports call it from create when given a response client,
    // after the whole object is built.
    void ConnectToPort();
    bool threadStarted() const;
    const InstrumentSignature& signature() const { return m_signature; }

    // How long without a finished reply counts as lost communication; set before the thread starts.
    void setCommunicationsLossInterval(std::chrono::milliseconds interval);

    // The failure of a thread or lock, as every link reports it (HVXCMN::ThreadResourceError), with
    // user message stringId of this library.
    static HVXCMN::ThreadResourceFailure ResourceFailure(const std::string& context, unsigned stringId,
                                                         HVXCMN::HVXExceptionLevel level);
    // A worker thread's outermost handler: hands what ended the thread to the process-wide logger,
    // an HVXException of level 2 as level 1, a lock failure as "<threadName> : unable to acquire mutex".
    static void LogThreadEnd(const std::string& threadName, std::exception_ptr error);
    static void LogRefusedCommand(std::exception_ptr error);

    // User messages of this library's string table.
    static constexpr unsigned kMsgThreadNotStarted = 200;
    static constexpr unsigned kMsgCommunicationsResource = 201;

private:
    void CommunicationsThread();
    void RunCommunications();
    void DeliverResponse(const std::shared_ptr<ICommandResponse>& response);
    // exchange: the exchange the finished reply closes, 0 for none.
    void SignalReplyFinished(std::uint64_t exchange);
    void SignalCommunicationsLoss();
    void RequestStop();
    // Wakes the link's thread from its sleep (something to send, a reply, the end).
    void WakeLink();
    // Whether a frame (start character first) carries this instrument's address; m_linkMutex held.
    bool addressedHere(std::wstring_view frame) const;

    InstrumentSignature m_signature; // the address changes under m_linkMutex

    // Guarded by m_linkMutex.
    std::mutex m_linkMutex;
    std::deque<std::shared_ptr<IInstrumentCommand>> m_commandQueue;
    std::shared_ptr<IInstrumentCommand> m_statusQuery;
    std::int64_t m_pollInterval = kDefaultPollInterval;
    std::chrono::milliseconds m_lossInterval{kCommunicationsLossInterval};
    std::shared_ptr<IInstrumentCommand> m_currentCommand;
    unsigned m_currentReplyLength = 0;
    // Counts the exchanges sent; the open one is closed by its reply frame or its time-out.
    std::uint64_t m_exchange = 0;
    bool m_exchangeOpen = false;
    bool m_communicationsAllowed = false;
    // The frame being collected: empty, or from a start character on.
    std::wstring m_replyBuffer;
    std::shared_ptr<const IReplyFrameRule> m_frameRule;
    wchar_t m_responseStartCharacter = kDefaultResponseStartCharacter;

    std::mutex m_clientMutex;
    std::shared_ptr<ICommandResponseClient> m_responseClient;

    // The newest exchange whose reply finished; a reply signalled before the thread waits is kept.
    std::mutex m_replyMutex;
    std::uint64_t m_finishedExchange = 0;
    std::chrono::steady_clock::time_point m_finishedAt{}; // when it finished
    bool m_wakeOnReply = true; // false while the thread sleeps through a poll's reply

    // The process clock when the link was made: the thread sleeps on it, waiting for
    // something to send, for the next poll and for a reply. The sleeper is made as the thread starts.
    const std::shared_ptr<HVXCMN::IClock> m_clock;
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
    std::atomic<HVXCMN::IClockSleeper*> m_activeSleeper{nullptr};

    std::atomic<bool> m_stopRequested{false};
    mutable std::mutex m_threadMutex;
    bool m_threadStarted = false;
    std::thread m_thread;
};

} // namespace ORVANTA_CMN
