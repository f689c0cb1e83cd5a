/*
 * Sits between the communication link and a model driver. A delivery enters through LinkReceiver,
 * which the response guard calls; processCommandResponse sorts out refusals, Dispatch picks the
 * model driver's parser by the reply's code, and the command's client is told last. A status reply
 * does more: it is stored, then wakes the threads in waitWhileBusy, then refreshes the status
 * clients, then passes on a pending error. The signature, the status clients and the wait state
 * each have a mutex of their own.
 */
#include "tlx60/driver/TLX60Series.h"

#include "framework/ErrorInfo.h"
#include "framework/ICommandClient.h"
#include "framework/ICommandResponse.h"
#include "framework/ICommunicationsInterface.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrumentStatusClient.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "tlx60/driver/DriverLog.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/driver/TLX60CommandResponseClient.h"
#include "tlx60/protocol/ClearLastError.h"
#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/TLX60ReplyFrameRule.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cwctype>
#include <exception>
#include <string_view>

namespace TLX60 {

namespace {

constexpr unsigned kNotConnectedString = 2106;

// A received text is shown cut after the code and a little data.
void logReplyFailure(const std::string& what, const std::wstring& text) {
    LogDriverFailure("TLX60::TLX60Series::processCommandResponse() : reply '" + PrintableText(text, 24) +
                     "' not taken: " + what);
}

// Strips its own copy from the back until another character or the start is reached: a text ending
// in \r\n loses both, and one made of line ends alone comes back empty.
std::wstring withoutLineEnd(std::wstring text) {
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}

} // namespace

// The link's view of the driver: replies go to the dispatch, and a communication loss first ends the
// waits on busy bits and then reaches the model driver.
class TLX60Series::LinkReceiver : public ORVANTA_CMN::ICommandResponseClient {
public:
    explicit LinkReceiver(TLX60Series& owner) : m_owner(owner) {}

    void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override {
        m_owner.processCommandResponse(std::move(response));
    }

    void signalCommunicationsLoss() override {
        // Waiters are released before the model driver reacts, as its handler may spend time in
        // status clients and the error logger.
        m_owner.CommunicationsLost();
        m_owner.signalCommunicationsLoss();
    }

private:
    TLX60Series& m_owner;
};

// The parser a reply goes to. None marks a code that is accepted without a parser: the command's
// client still gets the code, with the failure flag clear.
enum class TLX60Series::ReplyHandler {
    None,
    BathTemperature,
    DefaultWash,
    InstrumentParams,
    MethodParams,
    MethodUserInfo,
    MicroBoardInfo,
    MultiTemperature,
    Status,
    TubeParams,
};

// The view does not own its characters; the table in Dispatch fills it from string literals, which
// last as long as the process.
struct TLX60Series::ReplyRoute {
    std::wstring_view code;
    ReplyHandler handler;
};

// Members are initialised in the order of their declaration, so m_receiver exists when the guard
// takes its raw pointer. LinkReceiver just stores the reference to the unfinished driver; it is
// first used after startCommunications has registered the guard.
TLX60Series::TLX60Series(const ORVANTA_CMN::InstrumentSignature& signature,
                         std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
                         std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
                         std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice)
    : m_signature(signature), m_receiver(std::make_unique<LinkReceiver>(*this)),
      m_responseGuard(TLX60CommandResponseClient::create(m_receiver.get())), m_link(std::move(link)),
      m_simulatedDevice(std::move(simulatedDevice)), m_errorLogger(std::move(errorLogger)) {
    // Tests the member: the parameter has been moved from and is empty by now.
    if (!m_link)
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXInvalidArgumentException("TLX60::TLX60Series : a driver needs a communication link."));
    // Every reply reaches the dispatch through this check; the parsers rely on it.
    m_link->setReplyFrameRule(std::make_shared<TLX60ReplyFrameRule>());
}

TLX60Series::~TLX60Series() {
    // For a driver that create made, the deleter has already done this. The guard's cleanUp must
    // therefore bear being called more than once.
    stopCommunications();
    std::lock_guard lock(m_statusClientMutex);
    m_statusClients.clear();
}

void TLX60Series::startCommunications() {
    // The exchange returns the old value, so of two threads calling at once just one goes on to
    // register the driver.
    if (m_started.exchange(true))
        return;
    // The receiver goes in before sending is allowed, so that the first reply already finds
    // someone to take it.
    m_link->setResponseClient(m_responseGuard);
    // Until now the link sent nothing, not even its status polls.
    m_link->allowCommunications();
}

void TLX60Series::stopCommunications() {
    // m_started stays true, so a later startCommunications does not attach the driver again.
    m_responseGuard->cleanUp();
}

void TLX60Series::addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) {
    if (!client)
        return;
    std::lock_guard lock(m_statusClientMutex);
    // Compares the pointers, not the contents: two clients that look alike are both registered.
    if (std::find(m_statusClients.begin(), m_statusClients.end(), client) == m_statusClients.end())
        m_statusClients.push_back(std::move(client));
}

ORVANTA_CMN::InstrumentSignature TLX60Series::instrumentSignature() const {
    // Returns a copy made under the lock, because changeAddress may replace the address text on
    // another thread.
    std::lock_guard lock(m_signatureMutex);
    return m_signature;
}

void TLX60Series::changeAddress(const std::wstring& addressText) {
    // The size test comes first, as front() needs a character. The hex test alone would let small
    // letters through, hence the third one: "B" passes, "b" and "1F" are refused.
    if (addressText.size() != 1 || !std::iswxdigit(addressText.front()) || std::iswlower(addressText.front()))
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::TLX60Series::changeAddress : an address is one hex digit, 0 to F."));
    {
        // The text and the parsed address change under one lock, so no reader sees them disagree.
        // The lock is released before the link is called.
        std::lock_guard lock(m_signatureMutex);
        m_signature.addressText = addressText;
        m_signature.address = ORVANTA_CMN::InstrumentAddress(addressText.front());
    }
    m_link->changeAddress(addressText);
}

bool TLX60Series::isSimulated() const {
    return m_simulatedDevice != nullptr;
}

void TLX60Series::removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient> client) {
    if (!client)
        return;
    std::lock_guard lock(m_statusClientMutex);
    const auto found = std::find(m_statusClients.begin(), m_statusClients.end(), client);
    if (found != m_statusClients.end())
        m_statusClients.erase(found);
}

void TLX60Series::sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) {
    m_link->sendCommand(std::move(command));
}

std::int64_t TLX60Series::statusQueryInterval() const {
    return kStatusQueryInterval;
}

void TLX60Series::processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) {
    if (!response)
        return;
    // May be empty; a reply without a client is still parsed and stored.
    const std::shared_ptr<ORVANTA_CMN::ICommandClient> client = response->commandClient();
    if (const std::exception_ptr refusal = response->refusal()) {
        // Never sent: the client hears why, not a missing reply.
        if (!client)
            return;
        try {
            client->refused(refusal);
        } catch (...) {
            logReplyFailure("its command client failed: " + DescribeException(std::current_exception()), L"");
        }
        return;
    }
    const std::wstring text = response->responseText();
    std::wstring notification;
    // An empty text starts as failed and skips the next test, which needs a first character.
    bool failed = text.empty();
    if (!text.empty() && text.front() == kQueryKind)
        failed = !Dispatch(text, notification);
    if (!client)
        return;
    try {
        // Comes after the dispatch, so the client already finds the parsed values in the driver
        // when it hears of the reply.
        client->notify(notification, failed);
    } catch (...) {
        // The link's thread must go on serving the instrument whatever a client does.
        logReplyFailure("its command client failed: " + DescribeException(std::current_exception()), text);
    }
}

// Counts replies rather than looking at the stored status, which may be older than the call. With
// m_statusReplies at 7 on entry, the wait ends at 8; if that status is still busy, seen becomes 8
// and the next wait needs 9.
bool TLX60Series::waitWhileBusy(std::uint8_t element, std::chrono::milliseconds timeout) {
    // Fixed once, so that busy replies coming in do not prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_waitMutex);
    std::uint64_t seen = m_statusReplies;
    for (;;) {
        // The condition is checked before sleeping and after each wake-up, so neither a spurious
        // wake-up nor a reply counted while the lock was free goes wrong.
        m_waitCondition.wait_until(lock, deadline,
                                   [&] { return m_communicationsLost || m_statusReplies != seen; });
        // The flag stays set until the next accepted status reply, so a call made while the link
        // is down throws at once instead of using up its time-out.
        if (m_communicationsLost)
            BOOST_THROW_EXCEPTION(
                HVXCMN::HVXHardwareException(
                    "TLX60::TLX60Series::waitWhileBusy() : communication with the instrument is lost.")
                << HVXCMN::tagUserMessage(withoutLineEnd(LoadTLX60String(kNotConnectedString)))
                << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
        // No loss and no new reply leaves the deadline as the reason for waking. A reply counted
        // just before it is still examined.
        if (m_statusReplies == seen)
            return false;
        seen = m_statusReplies;
        // currentStatus belongs to the model driver and takes a lock of its own there; letting go
        // here keeps the two apart and lets StatusArrived go on counting.
        lock.unlock();
        const std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status = currentStatus();
        // No status, or one marked as lost communication, does not count as idle. Elements 0 and 1
        // look at their tray; element 2, for instance, looks at the whole instrument.
        const bool idle =
            status && !(status->instrumentStatusCode() & TLX_62::InputStatusState::kCommsLostStatusCode) &&
            !(element <= 1 ? status->trayIsBusy(element) : status->instrumentIsBusy());
        lock.lock();
        if (idle)
            return true;
    }
}

void TLX60Series::UpdateStatusClients() {
    std::lock_guard lock(m_statusClientMutex);
    for (const auto& client : m_statusClients) {
        // The try stands inside the loop, so one failing client does not keep the others from
        // their refresh.
        try {
            client->refreshStatus();
        } catch (...) {
            LogDriverFailure("TLX60::TLX60Series::UpdateStatusClients() : a status client failed: " +
                             DescribeException(std::current_exception()));
        }
    }
}

std::shared_ptr<ORVANTA_CMN::IErrorLogger> TLX60Series::GetErrorLogger() const {
    return m_errorLogger;
}

std::shared_ptr<ORVANTA_CMN::ErrorInfo> InstrumentErrorRecord(const std::wstring& message, std::uint8_t tray,
                                                              HVXCMN::HVXExceptionLevel level,
                                                              const std::wstring& instrumentType,
                                                              const std::wstring& instrumentID) {
    const auto error = std::make_shared<ORVANTA_CMN::ErrorInfo>();
    // Whole seconds of the computer's local time, with no time zone kept.
    error->timeStamp = boost::posix_time::second_clock::local_time();
    error->level = level;
    error->message = message;
    error->tray = tray;
    error->instrumentType = instrumentType;
    error->instrumentID = instrumentID;
    return error;
}

void TLX60Series::LogInstrumentError(const std::wstring& message, std::uint8_t tray,
                                     HVXCMN::HVXExceptionLevel level) const {
    if (m_errorLogger)
        m_errorLogger->logError(
            InstrumentErrorRecord(message, tray, level, instrumentType(), instrumentSignature().identificationText));
}

// Finds the route by a linear search, so the order of the table does not matter. Anything thrown
// after the route is found, by a parser or by a later step, turns into a logged failure and does
// not reach the link's thread.
bool TLX60Series::Dispatch(const std::wstring& text, std::wstring& notification) {
    static constexpr ReplyRoute kRoutes[] = {
        {L"BI", ReplyHandler::MicroBoardInfo},
        {L"BT", ReplyHandler::BathTemperature},
        {L"CI", ReplyHandler::MultiTemperature},
        {L"ED", ReplyHandler::None},
        {L"LS", ReplyHandler::None},
        {L"MN", ReplyHandler::MethodUserInfo},
        {L"PI", ReplyHandler::InstrumentParams},
        {L"PL", ReplyHandler::None},
        {L"PM", ReplyHandler::MethodParams},
        {L"PU", ReplyHandler::TubeParams},
        {L"PW", ReplyHandler::DefaultWash},
        {L"ST", ReplyHandler::Status},
        {L"TR", ReplyHandler::None},
    };
    const std::wstring code = ReplyCode(text);
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&](const ReplyRoute& candidate) { return candidate.code == code; });
    if (code.empty() || route == std::end(kRoutes))
        return false;
    try {
        // By the header's three characters, QPI0A1B gives the code PI and the data 0A1B.
        const std::wstring data = text.substr(kReplyCodeLength);
        switch (route->handler) {
        case ReplyHandler::None:
            break;
        case ReplyHandler::BathTemperature:
            SetBathTemperatureParams(text);
            break;
        case ReplyHandler::DefaultWash:
            SetDefaultWashParams(text);
            break;
        case ReplyHandler::InstrumentParams:
            SetInstrumentParams(data);
            break;
        case ReplyHandler::MethodParams:
            SetMethodParams(data);
            break;
        case ReplyHandler::MethodUserInfo:
            SetMethodUserInfo(data);
            break;
        case ReplyHandler::MicroBoardInfo:
            SetMicroBoardInfo(data);
            break;
        case ReplyHandler::MultiTemperature:
            SetMultiTemperatureInfo(data);
            break;
        case ReplyHandler::TubeParams:
            SetTubeParams(text);
            break;
        case ReplyHandler::Status:
            SetLastStatusResponse(text, notification);
            // The status must be stored before this wakes the waiters, since waitWhileBusy reads
            // it as soon as the count has changed.
            StatusArrived();
            UpdateStatusClients();
            // The error is passed on before the command that clears it in the instrument is sent.
            if (UpdateErrorClients())
                ClearInstrumentError();
            // Leaves here because the parser has filled the notification; a break would overwrite
            // it with "ST".
            return true;
        }
        notification = code;
        return true;
    } catch (...) {
        logReplyFailure(DescribeException(std::current_exception()), text);
        // The status parser may have filled it before a later step threw, and a failed reply
        // reports an empty text.
        notification.clear();
        return false;
    }
}

void TLX60Series::ClearInstrumentError() {
    // The address is read at each call, so a clear sent after changeAddress goes to the new
    // address.
    sendCommand(std::make_shared<ClearLastError>(instrumentSignature().addressText, nullptr));
}

void TLX60Series::StatusArrived() {
    {
        std::lock_guard lock(m_waitMutex);
        ++m_statusReplies;
        // An accepted status proves that the link works again. A waiter that had not yet woken for
        // the loss then sees the new count instead.
        m_communicationsLost = false;
    }
    m_waitCondition.notify_all();
}

void TLX60Series::CommunicationsLost() {
    {
        // The count is left alone: the flag by itself satisfies the wait condition, and notify_all
        // releases the waiters on both baths together.
        std::lock_guard lock(m_waitMutex);
        m_communicationsLost = true;
    }
    m_waitCondition.notify_all();
}

} // namespace TLX60
