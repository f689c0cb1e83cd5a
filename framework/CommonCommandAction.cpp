#include "framework/CommonCommandAction.h"

#include "framework/ActionContext.h"
#include "framework/ErrorInfo.h"
#include "framework/HostClock.h"
#include "framework/IActionWatcher.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrument.h"
#include "framework/IInstrumentCommand.h"
#include "framework/IInstrumentStatusClient.h"
#include "framework/InterimSecurityManager.h"
#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <utility>

namespace ORVANTA_CMN {

namespace {

// The end of an operation shows only in the instrument's status, which wakes the wait when it
// arrives. An instrument without a status interval reports no status to wait for: its state is
// read again after this period.
constexpr std::chrono::milliseconds kShortestStatusRecheck{1};

} // namespace

// What the nested clients share: a back pointer cleared by the action's destructor. A call reaches
// the action only while it is alive: one held by a shared pointer is pinned for the call (and the
// lock released, so that the last reference may go on this thread); any other is called under the
// lock, which the destructor must take to detach.
class CommonCommandAction::ActionBackPointer {
public:
    explicit ActionBackPointer(CommonCommandAction* action) : m_action(action) {}

    template <class Result, class Call> Result call(Result whenGone, Call&& callAction) {
        std::shared_ptr<CommonCommandAction> pin;
        std::unique_lock lock(m_mutex);
        if (!m_action || !pinFor(pin))
            return whenGone;
        if (!pin)
            return callAction(*m_action);
        CommonCommandAction& action = *m_action;
        lock.unlock();
        return callAction(action);
    }

    void detach() {
        std::lock_guard lock(m_mutex);
        m_action = nullptr;
    }

private:
    bool pinFor(std::shared_ptr<CommonCommandAction>& pin);

    std::mutex m_mutex;
    CommonCommandAction* m_action;
};

// The reply receiver given to commands.
class CommonCommandAction::ActionCommandClient : public ICommandClient {
public:
    explicit ActionCommandClient(CommonCommandAction* action) : m_back(action) {}

    void notify(const std::wstring& replyText, bool flag) override {
        m_back.call(0, [&](CommonCommandAction& action) {
            action.notify(replyText, flag);
            return 0;
        });
    }

    void refused(std::exception_ptr reason) override {
        m_back.call(0, [&](CommonCommandAction& action) {
            action.refused(reason);
            return 0;
        });
    }

    void detach() { m_back.detach(); }

private:
    ActionBackPointer m_back;
};

// The error receiver registered with the instrument.
class CommonCommandAction::ActionErrorClient : public IInstrumentErrorClient {
public:
    explicit ActionErrorClient(CommonCommandAction* action) : m_back(action) {}

    std::uint8_t elementIndex() override {
        return m_back.call(ActionContext::kNone, [](CommonCommandAction& action) { return action.elementIndex(); });
    }

    bool processError(const std::wstring& errorText, HVXCMN::HVXExceptionLevel level, bool noLogging) override {
        return m_back.call(false, [&](CommonCommandAction& action) {
            return action.processError(errorText, level, noLogging);
        });
    }

    void detach() { m_back.detach(); }

private:
    ActionBackPointer m_back;
};

// The status receiver registered with the instrument while an operation is awaited.
class CommonCommandAction::ActionStatusClient : public IInstrumentStatusClient {
public:
    explicit ActionStatusClient(CommonCommandAction* action) : m_back(action) {}

    void refreshStatus() override {
        m_back.call(0, [](CommonCommandAction& action) {
            action.OnStatusRefreshed();
            return 0;
        });
    }

    void detach() { m_back.detach(); }

private:
    ActionBackPointer m_back;
};

// Keeps the status client registered for one wait for an operation's end.
class CommonCommandAction::StatusClientRegistration {
public:
    StatusClientRegistration(IInstrument& instrument, std::shared_ptr<ActionStatusClient> client)
        : m_instrument(instrument), m_client(std::move(client)) {
        m_instrument.addStatusClient(m_client);
    }
    ~StatusClientRegistration() { m_instrument.removeStatusClient(m_client); }
    StatusClientRegistration(const StatusClientRegistration&) = delete;
    StatusClientRegistration& operator=(const StatusClientRegistration&) = delete;

private:
    IInstrument& m_instrument;
    std::shared_ptr<ActionStatusClient> m_client;
};

template <class Done> void CommonCommandAction::WaitForChange(std::chrono::milliseconds period, Done done) {
    std::unique_lock lock(m_mutex);
    // The duration form measures the deadline on the monotonic clock.
    m_changed.timed_wait(lock, boost::posix_time::milliseconds(period.count()), done);
}

bool CommonCommandAction::ActionBackPointer::pinFor(std::shared_ptr<CommonCommandAction>& pin) {
    return m_action->PinForCallback(pin);
}

CommonCommandAction::CommonCommandAction(const ActionDescription& description, IInstrument& instrument)
    : m_instrument(instrument), m_actionDescription(description) {}

CommonCommandAction::~CommonCommandAction() {
    std::shared_ptr<ActionCommandClient> commandClient;
    std::shared_ptr<ActionErrorClient> errorClient;
    std::shared_ptr<ActionStatusClient> statusClient;
    {
        std::lock_guard lock(m_mutex);
        commandClient = m_commandClient;
        errorClient = m_errorClient;
        statusClient = m_statusClient;
    }
    // Outside the action lock: a client may be inside a call that needs it.
    if (commandClient)
        commandClient->detach();
    if (errorClient)
        errorClient->detach();
    if (statusClient)
        statusClient->detach();
    std::lock_guard lock(m_mutex);
    m_abortRequested = true;
}

void CommonCommandAction::abort() {
    {
        std::lock_guard lock(m_mutex);
        m_abortRequested = true;
    }
    m_changed.notify_all();
}

void CommonCommandAction::runHandedOver() {
    std::lock_guard lock(m_mutex);
    m_runHandedOver = true;
    m_abortRequested = false;
}

const ActionDescription& CommonCommandAction::description() const {
    return m_actionDescription;
}

std::shared_ptr<ErrorInfo> CommonCommandAction::error() const {
    std::lock_guard lock(m_mutex);
    return m_errorInfo;
}

std::wstring CommonCommandAction::getContext() const {
    std::lock_guard lock(m_mutex);
    return m_context;
}

void CommonCommandAction::setContext(const std::wstring& context) {
    std::lock_guard lock(m_mutex);
    m_context = context;
}

bool CommonCommandAction::signalPause() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pauseSignal, false);
}

ActionStatus CommonCommandAction::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void CommonCommandAction::notify(const std::wstring& replyText, bool flag) {
    CheckCommandResponseValidity(replyText, flag);
    SetReceivedResponseFlag();
}

void CommonCommandAction::refused(std::exception_ptr reason) {
    std::wstring message;
    std::string developerText;
    HVXCMN::HVXExceptionLevel level = HVXCMN::HVXLevel1;
    try {
        std::rethrow_exception(reason);
    } catch (const HVXCMN::HVXException& refusal) {
        message = refusal.getUserMessage();
        developerText = refusal.what();
        if (const HVXCMN::HVXExceptionLevel* tagged = boost::get_error_info<HVXCMN::tagExceptionLevel>(refusal))
            level = *tagged;
    } catch (const std::exception& refusal) {
        developerText = refusal.what();
        message = HVXCMN::StringToWString(developerText);
    } catch (...) {
        developerText = "the command was refused for an unknown reason.";
        message = HVXCMN::StringToWString(developerText);
    }
    // The command never went out: the refusal, not a missing reply, is what the user must see.
    ReportError(message, developerText, level, false);
    SetReceivedResponseFlag();
}

std::uint8_t CommonCommandAction::elementIndex() {
    return ElementIndex();
}

bool CommonCommandAction::processError(const std::wstring& errorText, HVXCMN::HVXExceptionLevel level,
                                       bool noLogging) {
    const bool pauses = level >= HVXCMN::HVXLevel1;
    if (pauses) {
        std::lock_guard lock(m_mutex);
        m_pauseSignal = true;
    }
    // The record is kept before the abort is raised, so that the command that sees the abort always
    // finds the error and ends the action with an error rather than as a user abort.
    bool logged = false;
    try {
        logged = ReportError(errorText, std::string(), level, noLogging);
    } catch (...) {
        if (pauses)
            abort();
        throw;
    }
    if (pauses)
        abort();
    return logged;
}

std::wstring CommonCommandAction::CurrentOperationStatus() {
    return {};
}

void CommonCommandAction::ParseContext(const std::wstring& context) {
    if (context.empty())
        return;
    const std::vector<std::uint8_t> numbers = ActionContext::parse(context);
    std::lock_guard lock(m_mutex);
    m_contextIndices.insert(m_contextIndices.end(), numbers.begin(), numbers.end());
}

bool CommonCommandAction::ReportError(const std::wstring& errorText, const std::string& developerText,
                                      HVXCMN::HVXExceptionLevel level, bool alreadyLogged) {
    auto record = std::make_shared<ErrorInfo>();
    // Throws "could not convert calendar time to local time" when the system cannot tell local time.
    record->timeStamp = boost::posix_time::second_clock::local_time();
    record->level = level;
    record->message = errorText;
    record->developerMessage = developerText;
    {
        std::lock_guard lock(m_mutex);
        if (!m_contextIndices.empty())
            record->tray = static_cast<std::uint8_t>(m_contextIndices[0] + 1);
        if (m_contextIndices.size() > 1)
            record->sample = static_cast<std::uint8_t>(m_contextIndices[1] + 1);
    }
    record->technician = ClientSideSecurityManager()->currentUserName();
    record->instrumentID = m_instrument.instrumentSignature().identificationText;
    record->instrumentType = m_instrument.instrumentType();

    const std::shared_ptr<IErrorLogger> logger = alreadyLogged ? nullptr : GetErrorLogger();
    if (logger)
        logger->logError(record);
    ReportError(record);
    return logger != nullptr;
}

void CommonCommandAction::Reset() {
    std::lock_guard lock(m_mutex);
    m_errorInfo.reset();
    m_pauseSignal = false;
    m_abortRequested = false;
}

void CommonCommandAction::ResetForRun() {
    std::lock_guard lock(m_mutex);
    // An abort that an instrument error asked for (such an error signals a pause too) goes with it.
    if (!m_runHandedOver || m_pauseSignal)
        m_abortRequested = false;
    m_errorInfo.reset();
    m_pauseSignal = false;
}

CommonCommandAction::RunScope::~RunScope() {
    std::lock_guard lock(m_action.m_mutex);
    m_action.m_abortRequested = false;
    m_action.m_runHandedOver = false;
}

bool CommonCommandAction::ValidateCommand(std::shared_ptr<IInstrumentCommand>) {
    return true;
}

bool CommonCommandAction::RunCommand(std::shared_ptr<IInstrumentCommand> command,
                                     std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) {
    bool ok = true;

    command->applyContext(context);
    SetCurrentCommandType(command->commandType());
    {
        std::lock_guard lock(m_mutex);
        m_awaitedReply = ++m_commandsSent;
    }
    m_instrument.sendCommand(command);

    // The reply wait has no interruption point: an abort request ends it.
    while (WaitForResponse()) {
        Publish(watcher, context);
        if (CheckAbortRequest(false)) {
            ok = false;
            break;
        }
        boost::this_thread::disable_interruption noInterruption;
        WaitForChange(kReplyWaitPublishPeriod,
                      [this] { return m_repliesReceived >= m_awaitedReply || m_abortRequested; });
    }
    if (!ok && CheckForError())
        SetActionStatus(ActionEndedWithError);

    // The instrument reports the end of an operation through its status, which it refreshes once per
    // status interval: two intervals let the status catch up with the command.
    PauseForStatusIntervals();

    if (ok) {
        const StatusClientRegistration registration(m_instrument, ClientFromThis(m_statusClient));
        for (;;) {
            const std::uint64_t statusesBefore = StatusesRefreshed();
            if (!WaitForOperationFinish())
                break;
            Publish(watcher, context);
            if (CheckAbortRequest(true))
                ok = false;
            boost::this_thread::interruption_point();
            if (!ok)
                break;
            WaitForNextStatus(statusesBefore, true);
        }
    }

    PauseForStatusIntervals();

    if (CheckForError()) {
        SetActionStatus(ActionEndedWithError);
        return false;
    }
    return ok;
}

bool CommonCommandAction::CheckForAbort() {
    std::lock_guard lock(m_mutex);
    return m_abortRequested;
}

bool CommonCommandAction::CheckAbortRequest(bool waitForFinish) {
    if (!CheckForAbort())
        return false;
    m_instrument.abort(ElementIndex(), nullptr);
    if (waitForFinish) {
        // The end of the element's abort shows only in the instrument's status: the state is read again
        // at each status (the caller keeps the status client registered), and WaitForOperationFinish
        // ends the wait when the instrument can no longer tell. An interruption of the action thread
        // stops waiting for an element that never finishes; the action is aborted either way.
        try {
            for (;;) {
                const std::uint64_t statusesBefore = StatusesRefreshed();
                if (!WaitForOperationFinish())
                    break;
                WaitForNextStatus(statusesBefore, false);
            }
        } catch (const boost::thread_interrupted&) {
            SetActionStatus(ActionAborted);
            throw;
        }
    }
    SetActionStatus(ActionAborted);
    return true;
}

bool CommonCommandAction::CheckForError() {
    std::lock_guard lock(m_mutex);
    return m_errorInfo != nullptr;
}

std::wstring CommonCommandAction::Context() const {
    std::lock_guard lock(m_mutex);
    return m_context;
}

const std::wstring& CommonCommandAction::CurrentCommandType() const {
    return m_currentCommandType;
}

std::uint8_t CommonCommandAction::ElementIndex() const {
    std::lock_guard lock(m_mutex);
    return m_contextIndices.empty() ? ActionContext::kNone : m_contextIndices[0];
}

std::uint8_t CommonCommandAction::SampleIndex() const {
    std::lock_guard lock(m_mutex);
    return m_contextIndices.size() < 2 ? ActionContext::kNone : m_contextIndices[1];
}

bool CommonCommandAction::ValidElementIndex() const {
    std::lock_guard lock(m_mutex);
    return !m_contextIndices.empty();
}

bool CommonCommandAction::ValidSampleIndex() const {
    std::lock_guard lock(m_mutex);
    return m_contextIndices.size() >= 2;
}

std::shared_ptr<IErrorLogger> CommonCommandAction::GetErrorLogger() const {
    std::lock_guard lock(m_mutex);
    return m_errorLogger;
}

void CommonCommandAction::SetErrorLogger(std::shared_ptr<IErrorLogger> logger) {
    std::lock_guard lock(m_mutex);
    m_errorLogger = std::move(logger);
}

IInstrument& CommonCommandAction::Instrument() const {
    return m_instrument;
}

void CommonCommandAction::Lock() {
    m_mutex.lock();
}

void CommonCommandAction::Unlock() {
    m_mutex.unlock();
}

void CommonCommandAction::RefuseRun(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context,
                                    const std::wstring& message, const std::string& logText) {
    const RunScope scope(*this);
    const std::wstring runContext = context.empty() ? Context() : context;
    if (watcher)
        watcher->onActionBegin(runContext);
    ParseContext(runContext);
    const std::shared_ptr<IInstrumentErrorClient> client = ErrorClientFromThis();
    SetErrorLogger(Instrument().addErrorClient(client));
    Instrument().removeErrorClient(client);
    ReportError(message, logText, HVXCMN::HVXLevel1, false);
    SetErrorLogger(nullptr);
    SetActionStatus(ActionEndedWithError);
    if (watcher)
        watcher->onActionFinish(runContext);
}

void CommonCommandAction::ReportError(std::shared_ptr<ErrorInfo> error) {
    std::lock_guard lock(m_mutex);
    m_errorInfo = std::move(error);
}

void CommonCommandAction::SetActionStatus(ActionStatus status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void CommonCommandAction::Publish(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) {
    if (!watcher)
        return;
    const std::wstring status = CurrentOperationStatus();
    {
        std::lock_guard lock(m_mutex);
        if (status == m_lastPublishedStatus)
            return;
        m_lastPublishedStatus = status;
    }
    watcher->onActionStatus(context, status);
}

template <class Client> std::shared_ptr<Client> CommonCommandAction::ClientFromThis(std::shared_ptr<Client>& client) {
    std::lock_guard lock(m_mutex);
    if (!client)
        client = std::make_shared<Client>(this);
    return client;
}

std::shared_ptr<ICommandClient> CommonCommandAction::CommandClientFromThis() {
    return ClientFromThis(m_commandClient);
}

std::shared_ptr<IInstrumentErrorClient> CommonCommandAction::ErrorClientFromThis() {
    return ClientFromThis(m_errorClient);
}

void CommonCommandAction::SetCurrentCommandType(const std::wstring& type) {
    m_currentCommandType = type;
}

void CommonCommandAction::SetReceivedResponseFlag() {
    {
        std::lock_guard lock(m_mutex);
        ++m_repliesReceived;
    }
    m_changed.notify_all();
}

void CommonCommandAction::OnStatusRefreshed() {
    {
        std::lock_guard lock(m_mutex);
        ++m_statusesRefreshed;
    }
    m_changed.notify_all();
}

void CommonCommandAction::WaitForNextStatus(std::uint64_t statusesBefore, bool abortEndsIt) {
    // A status that arrived since the count was taken ends the wait at once. The status interval
    // bounds it, for a busy flag that changes without a status.
    const auto recheck = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(std::max<std::int64_t>(m_instrument.statusQueryInterval(), 0)),
        kShortestStatusRecheck);
    WaitForChange(recheck, [this, statusesBefore, abortEndsIt] {
        return m_statusesRefreshed != statusesBefore || (abortEndsIt && m_abortRequested);
    });
}

std::uint64_t CommonCommandAction::StatusesRefreshed() const {
    std::lock_guard lock(m_mutex);
    return m_statusesRefreshed;
}

bool CommonCommandAction::WaitForResponse() {
    std::lock_guard lock(m_mutex);
    return m_repliesReceived < m_awaitedReply;
}

bool CommonCommandAction::PinForCallback(std::shared_ptr<CommonCommandAction>& pin) {
    const std::weak_ptr<CommonCommandAction> self = weak_from_this();
    const std::weak_ptr<CommonCommandAction> none;
    // An empty weak pointer (never owned) and an expired one (owned, now being destroyed) both fail to
    // lock; only the owner comparison tells them apart.
    const bool shared = self.owner_before(none) || none.owner_before(self);
    if (!shared)
        return true;
    pin = self.lock();
    return pin != nullptr;
}

bool CommonCommandAction::PausesForStatus() const {
    return true;
}

void CommonCommandAction::PauseForStatusIntervals() {
    const std::int64_t interval = std::max<std::int64_t>(m_instrument.statusQueryInterval(), 0);
    if (interval <= 0 || !PausesForStatus())
        return;
    // Whole, even after an abort request: the abort check that follows reads the status this waits
    // for, and a stale status would leave an operation the command started running.
    HostPause().sleepFor(std::chrono::milliseconds(2 * interval), [] { return false; });
}

} // namespace ORVANTA_CMN
