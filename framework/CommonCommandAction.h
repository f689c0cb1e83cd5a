#pragma once

#include "framework/ActionDescription.h"
#include "framework/IAction.h"
#include "framework/ICommandClient.h"
#include "framework/IInstrumentErrorClient.h"
#include "platform/system/Export.h"
#include "utilities/HVXException.h"

#include <boost/thread/condition_variable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

class IErrorLogger;
class IInstrument;
class IInstrumentCommand;

// Base of every action that talks to an instrument: sends commands one at a time through the
// instrument and waits for each reply while watching for an abort, turns instrument errors into
// ErrorInfo records for the error logger, and keeps the action's status.
//
// Threads: run and RunCommand on the action thread; replies (notify) and instrument errors
// (processError) on the link's or the instrument's threads; abort and the queries on any thread.
// Every shared flag lives under the action lock, and no callback is made while it is held.
//
// Commands and the instrument are given the small client objects of CommandClientFromThis and
// ErrorClientFromThis, never the action itself, so that a reply or error that comes after the action
// is gone is dropped. An action held by a shared pointer is kept alive by a client for the length of
// its call, and one that is already being destroyed is never called.
//
// Replies are matched to commands by count: the link answers every command in order, so after an
// abort the late reply of the abandoned command is not taken for the reply of the next one.
class ORVANTA_EXPORT CommonCommandAction : public virtual IAction,
                                           public virtual ICommandClient,
                                           public virtual IInstrumentErrorClient,
                                           public std::enable_shared_from_this<CommonCommandAction> {
public:
    CommonCommandAction(const CommonCommandAction&) = delete;
    CommonCommandAction& operator=(const CommonCommandAction&) = delete;
    ~CommonCommandAction() override;

    // IAction
    void abort() override;
    void runHandedOver() override;
    const ActionDescription& description() const override;
    std::shared_ptr<ErrorInfo> error() const override;
    std::wstring getContext() const override;
    void setContext(const std::wstring& context) override;
    bool signalPause() override;
    ActionStatus status() const override;

    // ICommandClient: hands the reply to CheckCommandResponseValidity, then marks it received.
    void notify(const std::wstring& replyText, bool flag) override;
    // The command was never sent: records the reason's user message (and its level, 1 when it has
    // none) as the action's error, in place of a reply, so the command fails with that message.
    void refused(std::exception_ptr reason) override;

    // IInstrumentErrorClient
    std::uint8_t elementIndex() override;
    // Level 1 or more also asks the action thread to pause and aborts the action. True when the
    // record was passed to the error logger.
    bool processError(const std::wstring& errorText, HVXCMN::HVXExceptionLevel level, bool noLogging) override;

protected:
    // While a reply is awaited the watcher is offered the operation status this often.
    static constexpr std::chrono::milliseconds kReplyWaitPublishPeriod{50};

    CommonCommandAction(const ActionDescription& description, IInstrument& instrument);

    // Examines each reply as it arrives (on the thread that delivers it).
    virtual void CheckCommandResponseValidity(const std::wstring& replyText, bool flag) = 0;
    // A short text of what the action is doing, offered to the watcher; the base has none.
    virtual std::wstring CurrentOperationStatus();
    // Appends the numbers of a non-empty context text to the element and sample indices. The list is
    // never emptied: an action keeps the element and sample of the first context it parsed.
    virtual void ParseContext(const std::wstring& context);
    // Records an error (and passes it to the error logger unless alreadyLogged or no logger is set).
    // True when it was passed to the logger.
    virtual bool ReportError(const std::wstring& errorText, const std::string& developerText,
                             HVXCMN::HVXExceptionLevel level, bool alreadyLogged);
    // Forgets an earlier error, pause signal, abort request and reply.
    virtual void Reset();
    // Reset at the start of a run, except that an abort request that came after the action thread
    // handed this run over stands (the thread asks only once), unless an instrument error asked for it.
    void ResetForRun();
    // Whether RunCommand should send the command; the base accepts every command. A command refused
    // after an error was reported ends the run of a command vector with that error.
    virtual bool ValidateCommand(std::shared_ptr<IInstrumentCommand> command);
    // True while the instrument is still busy with the operation the last command started.
    virtual bool WaitForOperationFinish() = 0;
    // Whether RunCommand waits out twice the instrument's status interval after each reply and after
    // each operation's end, so that the instrument's status catches up with the command; the base does.
    virtual bool PausesForStatus() const;

    // Sends one command and waits for its reply, then for the operation to finish, pausing twice the
    // instrument's status interval after each (PausesForStatus). False after an abort or when an error is recorded
    // (the status is then 1 or 0).
    bool RunCommand(std::shared_ptr<IInstrumentCommand> command, std::shared_ptr<IActionWatcher> watcher,
                    const std::wstring& context);
    bool CheckForAbort();
    bool CheckForError();
    std::wstring Context() const;
    // The type of the last command sent; set before it is sent, so reply handlers see their own.
    // Read it only on the action thread or from a reply handler.
    const std::wstring& CurrentCommandType() const;
    // First and second entry of the parsed context; 0xFF when absent.
    std::uint8_t ElementIndex() const;
    std::uint8_t SampleIndex() const;
    bool ValidElementIndex() const;
    bool ValidSampleIndex() const;
    std::shared_ptr<IErrorLogger> GetErrorLogger() const;
    void SetErrorLogger(std::shared_ptr<IErrorLogger> logger);
    IInstrument& Instrument() const;
    // The action lock, for subclasses. It is not recursive: release it before calling any operation
    // of this class.
    void Lock();
    void Unlock();
    void ReportError(std::shared_ptr<ErrorInfo> error);
    void SetActionStatus(ActionStatus status);
    // Held by run for its length: at its end the abort asked of the run and the hand-over are
    // forgotten, so that neither reaches the next run.
    class RunScope {
    public:
        explicit RunScope(CommonCommandAction& action) : m_action(action) {}
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        CommonCommandAction& m_action;
    };
    // Ends a run before any command is sent, with the message as the action's error (level 1, passed
    // to the instrument's error log): the watcher is told that the action began and ended.
    void RefuseRun(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context,
                   const std::wstring& message, const std::string& logText);
    // Offers the watcher CurrentOperationStatus when it differs from the last one offered.
    void Publish(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context);
    // The receivers to give commands and the instrument; made on first use, one each per action.
    std::shared_ptr<ICommandClient> CommandClientFromThis();
    std::shared_ptr<IInstrumentErrorClient> ErrorClientFromThis();

private:
    class ActionBackPointer;
    class ActionCommandClient;
    class ActionErrorClient;
    class ActionStatusClient;
    class StatusClientRegistration;

    // When an abort is requested: aborts the instrument's element, with waitForFinish waits (for each
    // status, or a status interval at the most) until the operation has ended, and sets the status
    // to aborted. Repeats the instrument's abort each time it is called while the request stands.
    bool CheckAbortRequest(bool waitForFinish);
    void SetCurrentCommandType(const std::wstring& type);
    // Counts a reply to a command of this action.
    void SetReceivedResponseFlag();
    // Counts a status the instrument has taken in while an operation of this action is awaited.
    void OnStatusRefreshed();
    // Waits for the instrument's next status (the only sign of an operation's end), an abort request
    // when abortEndsIt, or the recheck period, whichever comes first. An interruption of the action
    // thread ends it.
    void WaitForNextStatus(std::uint64_t statusesBefore, bool abortEndsIt);
    // Statuses counted by OnStatusRefreshed so far.
    std::uint64_t StatusesRefreshed() const;
    // True while the reply of the current command has not arrived.
    bool WaitForResponse();
    // For the clients: pin is set to keep an action held by a shared pointer alive during a call; false
    // when such an action is already being destroyed. An action not held by a shared pointer is kept
    // alive by its owner until its destructor has detached the clients.
    bool PinForCallback(std::shared_ptr<CommonCommandAction>& pin);
    // Twice the instrument's status interval; neither an abort nor an interruption shortens it.
    void PauseForStatusIntervals();
    // Waits on m_changed until done() holds (checked under the action lock) or the period has passed.
    // Unless interruption is disabled, an interruption of the action thread ends it by throwing
    // boost::thread_interrupted.
    template <class Done> void WaitForChange(std::chrono::milliseconds period, Done done);
    // The action's client of that kind, made on first use; it lives as long as the action.
    template <class Client> std::shared_ptr<Client> ClientFromThis(std::shared_ptr<Client>& client);

    std::wstring m_currentCommandType;
    IInstrument& m_instrument;
    const ActionDescription m_actionDescription;

    mutable std::mutex m_mutex;
    // Signalled when a reply or a status arrives or an abort is requested. Boost's, so that an interruption of the
    // action thread also ends the waits that allow it.
    boost::condition_variable_any m_changed;
    std::vector<std::uint8_t> m_contextIndices;
    std::wstring m_lastPublishedStatus;
    ActionStatus m_status = ActionNotStarted;
    bool m_pauseSignal = false;
    bool m_abortRequested = false;
    // The action thread has handed over the run that comes next or is under way.
    bool m_runHandedOver = false;
    std::shared_ptr<ErrorInfo> m_errorInfo;
    std::shared_ptr<IErrorLogger> m_errorLogger;
    // Commands sent by RunCommand and replies received, over the action's life; the current command is
    // answered once the count of replies reaches m_awaitedReply.
    std::uint64_t m_commandsSent = 0;
    std::uint64_t m_repliesReceived = 0;
    std::uint64_t m_awaitedReply = 0;
    std::uint64_t m_statusesRefreshed = 0;
    std::wstring m_context;
    std::shared_ptr<ActionCommandClient> m_commandClient;
    std::shared_ptr<ActionErrorClient> m_errorClient;
    std::shared_ptr<ActionStatusClient> m_statusClient;
};

} // namespace ORVANTA_CMN
