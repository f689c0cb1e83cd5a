#pragma once

// The base of the MiniLX's own actions on the legacy action framework: the run result the tray run
// and the views read, the description from the MiniLX strings, and the worker around an action's
// work (started, the work, failures to the error report, finished).
//
// Service actions hold the instrument by its service-action flag from begin until their run ends or
// is aborted; an action clears that flag only while its own run holds it, so an abort or a late
// worker never frees the instrument from under a tray run, a service view or another action.
//
// Locks: the action lock, then the instrument record's lock, then the run record's lock.

#include "legacy/actions/CBaseAction.h"
#include "minilx/actions/CStateMachine.h"
#include "platform/system/Export.h"

#include <atomic>
#include <memory>
#include <string>

class ActionException;

namespace MINI_LX {

class C_Viscometer;

class ORVANTA_EXPORT CMiniLXAction : public LX_41::CBaseAction {
public:
    // Busy flags of the instrument record.
    enum BusyFlag : std::size_t {
        kServiceView = 0,
        kServiceAction,
        kSensorTraining,
        kTrayRun,
        kTrayPaused,
        kTrayStarted,
        kPauseAfterSample
    };
    static constexpr unsigned kStrAbortedByError = 650;

    CMiniLXAction(C_Viscometer& instrument, unsigned descriptionId);
    ~CMiniLXAction() override;

    void abort() override;
    std::wstring getDescription() override;
    int runResult() override;
    int tube() override { return runResult(); }

    C_Viscometer& Viscometer() { return m_viscometer; }

protected:
    // The action's work on its worker. An ActionException goes to OnFailure; an int (the run was
    // stopped) ends the worker quietly.
    virtual void Work(ActionRun& run) = 0;
    // Default: to the instrument manager's error report.
    virtual void OnFailure(const ActionException& failure, ActionRun& run);
    void Report(const ExceptionInfo& info);

    // Sets the service-action flag for the run when the service-view, service-action and
    // sensor-training flags are clear and, with trayRunBlocks, no tray runs unpaused. Action lock held.
    bool TryHoldInstrument(const ActionRun* run, bool trayRunBlocks);
    // Clears the flag when this run holds it. Action lock held.
    void ReleaseInstrument(const ActionRun* run);
    // Starts the worker; a run that cannot start gives its hold back. Action lock held.
    void Start(const std::shared_ptr<ActionRun>& run);
    // An error record of the action with the text (formatted with the name), level and store flag.
    [[noreturn]] void Refuse(unsigned stringId, const std::wstring& context, int level);
    void SetRunResult(int result);

private:
    void RunWorker(const std::shared_ptr<ActionRun>& record) override;
    void FinishRun(const std::shared_ptr<ActionRun>& record);

    C_Viscometer& m_viscometer;
    const unsigned m_descriptionId;
    // Not under the action lock: a new begin joins an aborted worker while it holds that lock.
    std::atomic<int> m_runResult{-1};
    const ActionRun* m_holder = nullptr; // the run holding the service-action flag
};

} // namespace MINI_LX
