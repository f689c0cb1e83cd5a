#include "framework/CommonInstrumentAction.h"

#include "framework/IActionWatcher.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrument.h"
#include "framework/IInstrumentCommand.h"

namespace ORVANTA_CMN {

namespace {

// Unregisters the action's error client however the run ends, so the instrument never keeps a client
// of a run that is over.
class ErrorClientRegistration {
public:
    ErrorClientRegistration(IInstrument& instrument, std::shared_ptr<IInstrumentErrorClient> client)
        : m_instrument(instrument), m_client(std::move(client)) {}
    ErrorClientRegistration(const ErrorClientRegistration&) = delete;
    ErrorClientRegistration& operator=(const ErrorClientRegistration&) = delete;
    ~ErrorClientRegistration() {
        try {
            m_instrument.removeErrorClient(m_client);
        } catch (...) {
            // A destructor must not throw; the client's back pointer is cleared with the action anyway.
        }
    }

private:
    IInstrument& m_instrument;
    const std::shared_ptr<IInstrumentErrorClient> m_client;
};

} // namespace

CommonInstrumentAction::CommonInstrumentAction(const ActionDescription& description, IInstrument& instrument)
    : CommonCommandAction(description, instrument) {}

bool CommonInstrumentAction::disabled() const {
    return false;
}

std::wstring CommonInstrumentAction::getID() const {
    return {};
}

void CommonInstrumentAction::setID(const std::wstring&) {}

void CommonInstrumentAction::run(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) {
    const RunScope scope(*this);
    const std::wstring runContext = context.empty() ? Context() : context;
    if (watcher)
        watcher->onActionBegin(runContext);
    {
        // Released in reverse order: the client is unregistered first, then the logger dropped.
        struct LoggerRelease {
            CommonInstrumentAction& action;
            ~LoggerRelease() { action.SetErrorLogger(nullptr); }
        } loggerRelease{*this};
        const std::shared_ptr<IInstrumentErrorClient> errorClient = ErrorClientFromThis();
        SetErrorLogger(Instrument().addErrorClient(errorClient));
        ErrorClientRegistration registration(Instrument(), errorClient);

        ParseContext(runContext);
        SetActionStatus(ActionRunning);
        LoadCommandVector();
        RunCommandVector(watcher, runContext);
        Publish(watcher, runContext);
    }
    if (watcher)
        watcher->onActionFinish(runContext);
}

std::vector<std::shared_ptr<IInstrumentCommand>>& CommonInstrumentAction::CommandVector() {
    return m_commandVector;
}

void CommonInstrumentAction::RunCommandVector(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) {
    ResetForRun();
    for (const std::shared_ptr<IInstrumentCommand>& command : m_commandVector) {
        if (CheckForAbort()) {
            SetActionStatus(ActionAborted);
            return;
        }
        if (!ValidateCommand(command)) {
            // A command refused with an error ends the run: what follows may depend on it.
            if (CheckForError()) {
                SetActionStatus(ActionEndedWithError);
                return;
            }
            continue;
        }
        if (!RunCommand(command, watcher, context))
            return;
    }
    SetActionStatus(ActionCompleted);
}

} // namespace ORVANTA_CMN
