#include "framework/CommunicationsInterface.h"

#include "utilities/IClockSleeper.h"
#include "utilities/ProcessClock.h"

#include "framework/CommandResponse.h"
#include "framework/DefaultStatusQuery.h"
#include "framework/EchoedCodeFrameRule.h"
#include "framework/FrameworkStrings.h"
#include "framework/ICommandClient.h"
#include "framework/ICommandResponseClient.h"
#include "framework/IInstrumentCommand.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace ORVANTA_CMN {

namespace {

// Milliseconds x baud per character: twelve bit times, a ten-bit character and a margin.
constexpr std::uint32_t kCharacterTimeFactor = 12000;
constexpr wchar_t kFrameEnd = L'\r';
// Start character, address character and carriage return around a reply of expectedReplyLength + 1.
constexpr std::size_t kFrameOverhead = 4;
// Where a frame's body starts, after the start and address characters.
constexpr std::size_t kFirstBodyIndex = 2;

// Keeps poll deadlines representable whatever interval a driver asks for.
constexpr std::int64_t kLongestPollInterval = std::int64_t(100) * 365 * 24 * 3600 * 1000;

// A positive decimal number that fits 32 bits, or 0.
std::uint32_t parseBaudRate(const std::wstring& field) {
    if (field.empty() || field.size() > 10)
        return 0;
    std::uint64_t value = 0;
    for (wchar_t c : field) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + std::uint64_t(c - L'0');
    }
    return value <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(value) : 0;
}

// The poll interval a new link starts with.
std::atomic<std::int64_t> g_initialPollInterval{CommunicationsInterface::kDefaultPollInterval};

} // namespace

void CommunicationsInterface::setInitialPollInterval(std::int64_t intervalMs) {
    g_initialPollInterval = intervalMs;
}

CommunicationsInterface::CommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                                                 const InstrumentSignature& signature,
                                                 unsigned statusReplyLength,
                                                 const std::shared_ptr<HVXCMN::IPortSimulatedDevice>&)
    : m_signature(signature),
      m_statusQuery(DefaultStatusQuery::create(signature.addressText, statusReplyLength)),
      m_pollInterval(g_initialPollInterval.load()), m_frameRule(std::make_shared<EchoedCodeFrameRule>()),
      m_responseClient(std::move(client)), m_clock(HVXCMN::processClock()) {}

CommunicationsInterface::~CommunicationsInterface() {
    disconnect();
}

void CommunicationsInterface::allowCommunications() {
    {
        std::lock_guard lock(m_linkMutex);
        m_communicationsAllowed = true;
    }
    WakeLink();
}

void CommunicationsInterface::disconnect() {
    std::lock_guard threadLock(m_threadMutex);
    if (!m_threadStarted)
        return;
    RequestStop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

HVXCMN::IPortWatcher* CommunicationsInterface::portWatcher() {
    return this;
}

void CommunicationsInterface::sendCommand(std::shared_ptr<IInstrumentCommand> command) {
    if (!command)
        return;
    auto lock = HVXCMN::LockOrRaise(m_linkMutex, [] {
        return ResourceFailure("CommunicationsInterface::sendCommand() : unable to aquire mutex",
                               kMsgCommunicationsResource, HVXCMN::HVXLevel0);
    });
    m_commandQueue.push_back(std::move(command));
    lock.unlock();
    WakeLink();
}

void CommunicationsInterface::setResponseClient(std::shared_ptr<ICommandResponseClient> client) {
    if (!client)
        return;
    {
        std::lock_guard lock(m_clientMutex);
        if (m_responseClient)
            return;
        m_responseClient = std::move(client);
    }
    ConnectToPort();
}

void CommunicationsInterface::setResponseStartCharacter(const std::wstring& text) {
    if (text.empty())
        return;
    std::lock_guard lock(m_linkMutex);
    m_responseStartCharacter = text.front();
}

void CommunicationsInterface::setSimulatorInput(HVXCMN::IPortWatcher*) {}

void CommunicationsInterface::changeAddress(const std::wstring& addressText) {
    std::lock_guard lock(m_linkMutex);
    m_signature.addressText = addressText;
    if (!addressText.empty())
        m_signature.address = InstrumentAddress(addressText.front());
    if (m_statusQuery)
        m_statusQuery = DefaultStatusQuery::create(addressText, m_statusQuery->expectedReplyLength());
}

void CommunicationsInterface::setStatusQuery(std::shared_ptr<IInstrumentCommand> query,
                                             std::int64_t intervalMs) {
    {
        std::lock_guard lock(m_linkMutex);
        m_statusQuery = std::move(query);
        m_pollInterval = intervalMs;
    }
    WakeLink();
}

void CommunicationsInterface::onNewInput(const std::wstring& input) {
    std::unique_lock lock(m_linkMutex);
    for (wchar_t c : input) {
        if (m_replyBuffer.empty() && c != m_responseStartCharacter)
            continue;
        m_replyBuffer.push_back(c);
        // Nothing has been sent yet: no frame answers anything of ours.
        if (!m_currentCommand) {
            m_replyBuffer.clear();
            continue;
        }
        const std::size_t longestFrame = std::size_t(m_currentReplyLength) + kFrameOverhead;
        while (!m_replyBuffer.empty() &&
               (m_replyBuffer.back() == kFrameEnd || m_replyBuffer.size() > longestFrame)) {
            // On a line shared with other instruments most frames are theirs: those are passed over
            // here, so that the rule's refusal (an exception) is left to frames that are damaged.
            if (m_replyBuffer.back() == kFrameEnd && addressedHere(m_replyBuffer)) {
                std::wstring text;
                bool taken = false;
                try {
                    text =
                        m_frameRule->replyText(m_replyBuffer, m_signature.addressText, m_currentReplyLength);
                    taken = true;
                } catch (const std::exception&) {
                    // Garbage or another instrument's frame: refusing it is the rule's whole answer.
                }
                if (taken) {
                    m_replyBuffer.clear();
                    // By order alone: the frame belongs to the command last sent, even after its time-out.
                    const std::uint64_t closed = m_exchangeOpen ? m_exchange : 0;
                    m_exchangeOpen = false;
                    const auto response =
                        std::make_shared<CommandResponse>(m_currentCommand->commandClient(), std::move(text));
                    lock.unlock();
                    DeliverResponse(response);
                    SignalReplyFinished(closed);
                    lock.lock();
                    break;
                }
            }
            // Resynchronise at the next start character, keeping what follows it. The character after
            // a start character is the address: a start character there opens no frame.
            const std::size_t next = m_replyBuffer.find(m_responseStartCharacter, kFirstBodyIndex);
            m_replyBuffer.erase(0, next == std::wstring::npos ? m_replyBuffer.size() : next);
        }
    }
}

bool CommunicationsInterface::addressedHere(std::wstring_view frame) const {
    return frame.size() > 1 && !m_signature.addressText.empty() && frame[1] == m_signature.addressText.front();
}

void CommunicationsInterface::setReplyFrameRule(std::shared_ptr<const IReplyFrameRule> rule) {
    std::lock_guard lock(m_linkMutex);
    m_frameRule = rule ? std::move(rule) : std::make_shared<EchoedCodeFrameRule>();
}

unsigned CommunicationsInterface::ReplyTimeout(unsigned responseTimeout, std::size_t textLength,
                                               unsigned expectedReplyLength,
                                               const std::wstring& portOptions) {
    std::vector<std::wstring> fields;
    HVXCMN::ParseStringW(portOptions, L',', fields);
    std::uint32_t baud = fields.empty() ? 0 : parseBaudRate(fields.front());
    if (baud == 0)
        baud = kDefaultBaudRate;
    const std::uint32_t characters = std::uint32_t(textLength) + std::uint32_t(expectedReplyLength);
    return std::uint32_t(responseTimeout) + characters * kCharacterTimeFactor / baud;
}

void CommunicationsInterface::OnResponseFinished() {}

void CommunicationsInterface::ConnectToPort() {
    std::lock_guard threadLock(m_threadMutex);
    if (m_threadStarted)
        return;
    // Made here, not on the thread: a manual clock waits for the thread to come to rest.
    m_sleeper = m_clock->makeSleeper();
    m_activeSleeper = m_sleeper.get();
    try {
        m_thread = std::thread(&CommunicationsInterface::CommunicationsThread, this);
    } catch (const std::system_error& error) {
        HVXCMN::RaiseThreadResourceError(
            [] {
                return ResourceFailure("CommunicationsInterface::ConnectToPort() : unable to start "
                                       "instrument communications thread",
                                       kMsgThreadNotStarted, HVXCMN::HVXLevel0);
            },
            error);
    }
    m_threadStarted = true;
}

bool CommunicationsInterface::threadStarted() const {
    std::lock_guard threadLock(m_threadMutex);
    return m_threadStarted;
}

void CommunicationsInterface::setCommunicationsLossInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(m_linkMutex);
    m_lossInterval = interval;
}

HVXCMN::ThreadResourceFailure CommunicationsInterface::ResourceFailure(const std::string& context,
                                                                       unsigned stringId,
                                                                       HVXCMN::HVXExceptionLevel level) {
    return {context, level, frameworkstrings::userMessage(stringId)};
}

void CommunicationsInterface::LogThreadEnd(const std::string& threadName, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (HVXCMN::HVXException& exception) {
        const HVXCMN::HVXExceptionLevel* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(exception);
        if (level && *level == HVXCMN::HVXLevel2)
            exception << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(exception);
    } catch (const std::system_error& cause) {
        HVXCMN::GetExceptionLogger().logException(
            HVXCMN::ThreadResourceError(ResourceFailure(threadName + " : unable to acquire mutex",
                                                        kMsgCommunicationsResource, HVXCMN::HVXLevel1),
                                        cause.what()));
    } catch (const std::exception& cause) {
        // Raised by a driver's callback: the thread ends all the same, and someone should know why.
        HVXCMN::HVXResourceException exception(threadName + " : thread ended due to std::exception '" +
                                               cause.what() + "'.\n");
        exception << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
                  << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(exception);
    } catch (...) {
        HVXCMN::HVXResourceException exception(threadName + " : thread ended due to an unknown exception.\n");
        exception << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(exception);
    }
}

void CommunicationsInterface::LogRefusedCommand(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
    } catch (const std::exception& cause) {
        HVXCMN::HVXResourceException exception("CommunicationsInterface : command refused due to '" +
                                               std::string(cause.what()) + "'.\n");
        exception << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(exception);
    }
}

void CommunicationsInterface::CommunicationsThread() {
    try {
        RunCommunications();
    } catch (...) {
        LogThreadEnd("CommunicationsInterface::InstrumentCommThread()", std::current_exception());
    }
    // A thread that has ended must not keep a manual clock waiting for it.
    m_sleeper->stop();
}

void CommunicationsInterface::WakeLink() {
    if (HVXCMN::IClockSleeper* sleeper = m_activeSleeper.load())
        sleeper->wake();
}

void CommunicationsInterface::RunCommunications() {
    // Every wait of the thread is a sleep on the link's clock, so that under a manual clock the
    // link polls and times out in the clock's time; whatever the thread waits for wakes it.
    using TimePoint = HVXCMN::IClock::TimePoint;
    const auto now = [this] { return m_clock->now(); };

    std::unique_lock lock(m_linkMutex);
    std::int64_t pollDuration = m_pollInterval;
    lock.unlock();
    TimePoint pollStart = now();
    TimePoint lossStart = pollStart;
    bool lossSignalled = false;
    std::optional<std::chrono::steady_clock::duration> roundTrip; // of the last poll answered

    for (;;) {
        bool pollDue = false;
        bool querySet = false;
        std::chrono::milliseconds lossInterval{0};
        std::uint64_t exchange = 0;
        unsigned replyTimeout = 0;

        lock.lock();
        // Wait for something to send: a queued command, or the status query once its period has run.
        for (;;) {
            if (m_stopRequested)
                return;
            if (m_pollInterval != pollDuration) {
                pollDuration = m_pollInterval;
                pollStart = now();
            }
            querySet = m_statusQuery != nullptr;
            TimePoint wakeAt = HVXCMN::IClock::kNever;
            if (m_communicationsAllowed) {
                const TimePoint pollAt =
                    pollStart + std::chrono::milliseconds(
                                    std::clamp<std::int64_t>(pollDuration, 0, kLongestPollInterval));
                pollDue = querySet && m_commandQueue.empty() && now() >= pollAt;
                if (pollDue || !m_commandQueue.empty())
                    break;
                if (querySet)
                    wakeAt = pollAt;
            }
            lock.unlock();
            const bool awake = m_sleeper->sleepUntil(wakeAt);
            lock.lock();
            if (!awake)
                return;
        }
        lossInterval = m_lossInterval;

        // A queued command waits while a poll is due; the status query itself is never queued.
        const std::shared_ptr<IInstrumentCommand> command = pollDue ? m_statusQuery : m_commandQueue.front();
        std::wstring text;
        try {
            text = command->commandText();
        } catch (...) {
            // A command that cannot make its line (a parameter out of range, say) is answered with
            // the reason, so its sender stops waiting and can tell why; the link goes on with the next.
            if (!pollDue)
                m_commandQueue.pop_front();
            lock.unlock();
            const std::exception_ptr reason = std::current_exception();
            LogRefusedCommand(reason);
            DeliverResponse(std::make_shared<CommandResponse>(command->commandClient(), reason));
            if (pollDue)
                pollStart = now();
            continue;
        }
        m_currentCommand = command;
        const unsigned replyLength = command->expectedReplyLength();
        m_currentReplyLength = replyLength;
        exchange = ++m_exchange;
        m_exchangeOpen = true;
        const unsigned responseTimeout = command->responseTimeout();
        if (!pollDue)
            m_commandQueue.pop_front();
        lock.unlock();

        // The transport is asked and used without the link mutex: a port may deliver input while it
        // holds its own lock, and a transport may wait here (the Ethernet server for an earlier reply
        // to the same address) for input that must still reach onNewInput.
        replyTimeout =
            ReplyTimeout(responseTimeout, text.size(), replyLength, GetPortOptions(m_signature.portName));
        SendOutput(text);

        bool answered = false;
        const TimePoint sentAt = now();
        const TimePoint replyDeadline = sentAt + std::chrono::milliseconds(replyTimeout);
        // A poll's reply wakes the thread only when a command waits: else the thread would just go
        // back to sleep until the next poll. It sleeps through to when the next poll is expected,
        // taking the last poll's round trip for this one's; by then the reply has mostly come. A
        // command queued after the look at the queue wakes the thread itself, which looks again.
        const TimePoint quietUntil =
            pollDue && roundTrip ? sentAt + std::chrono::milliseconds(std::clamp<std::int64_t>(
                                                pollDuration, 0, kLongestPollInterval)) + *roundTrip
                                 : sentAt;
        for (;;) {
            bool queued = false;
            {
                std::lock_guard linkLock(m_linkMutex);
                queued = !m_commandQueue.empty();
            }
            const TimePoint current = now();
            bool wakeOnReply = true;
            {
                std::lock_guard replyLock(m_replyMutex);
                answered = m_finishedExchange >= exchange;
                m_wakeOnReply = wakeOnReply = queued || current >= quietUntil;
            }
            if (answered || m_stopRequested || current >= replyDeadline)
                break;
            if (!m_sleeper->sleepUntil(wakeOnReply ? replyDeadline : std::min(quietUntil, replyDeadline)))
                return;
        }
        {
            std::lock_guard replyLock(m_replyMutex);
            m_wakeOnReply = true;
        }
        if (m_stopRequested)
            return;

        if (!answered) {
            std::shared_ptr<ICommandResponse> response;
            lock.lock();
            // The reply may have finished between the end of the wait and here.
            if (m_exchangeOpen) {
                m_exchangeOpen = false;
                m_replyBuffer.clear();
                response = std::make_shared<CommandResponse>(command->commandClient(), std::wstring());
            }
            lock.unlock();
            if (response) {
                DeliverResponse(response);
                SignalReplyFinished(exchange);
            } else {
                answered = true;
            }
        }
        if (answered) {
            lossStart = now();
            lossSignalled = false;
        }
        if (pollDue) {
            // The poll timer runs from the reply's end, not from when this thread saw it.
            std::lock_guard replyLock(m_replyMutex);
            pollStart = answered ? m_finishedAt : now();
            if (answered)
                roundTrip = m_finishedAt - sentAt;
        }
        if (querySet && !lossSignalled && now() - lossStart >= lossInterval) {
            SignalCommunicationsLoss();
            lossSignalled = true;
        }
    }
}

void CommunicationsInterface::DeliverResponse(const std::shared_ptr<ICommandResponse>& response) {
    std::lock_guard lock(m_clientMutex);
    if (m_responseClient)
        m_responseClient->processCommandResponse(response);
}

void CommunicationsInterface::SignalReplyFinished(std::uint64_t exchange) {
    bool wake = false;
    {
        std::lock_guard lock(m_replyMutex);
        if (exchange > m_finishedExchange) {
            m_finishedExchange = exchange;
            m_finishedAt = m_clock->now();
            wake = m_wakeOnReply;
        }
        OnResponseFinished();
    }
    // Once the port lets the next output go and the lock is free: the thread woken sends at once,
    // neither queueing its text for the port's writer nor waiting here for the lock.
    if (wake)
        WakeLink();
}

void CommunicationsInterface::SignalCommunicationsLoss() {
    std::lock_guard lock(m_clientMutex);
    if (m_responseClient)
        m_responseClient->signalCommunicationsLoss();
}

void CommunicationsInterface::RequestStop() {
    {
        std::lock_guard lock(m_linkMutex);
        m_stopRequested = true;
    }
    WakeLink();
}

} // namespace ORVANTA_CMN
