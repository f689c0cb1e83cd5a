#pragma once

// The base of the MiniLX's own actions on the legacy action framework: the run result the tray run
// and the views read, the description from the MiniLX strings, and the worker around an action's
// work (started, the work, failures to the error report, finished).
//
// Service actions hold the instrument by a busy flag of their own (the service-action flag, the
// sensor-training flag for the training) from begin until their run ends or is aborted; an action
// clears that flag only while its own run holds it, so an abort or a late worker never frees the
// instrument from under a tray run, a service view or another action.
//
// Locks: the action lock, then the instrument record's lock, then the run record's lock.

#include "legacy/actions/CBaseAction.h"
#include "minilx/actions/CStateMachine.h"
#include "platform/system/Export.h"

#include <atomic>
#include <memory>
#include <optional>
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

    CMiniLXAction(C_Viscometer& instrument, unsigned descriptionId, BusyFlag holds = kServiceAction);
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

    // The "tray,position,flags" start of a tube action's context: the tray number, its index on the
    // instrument, the sample position (within the tray size), the flags and where their field starts.
    struct TubeContext {
        int trayNumber = 0, trayIndex = 0, position = 0, flags = 0;
        std::size_t flagsAt = 0;
    };
    // Empty when a field is missing or out of range.
    std::optional<TubeContext> ParseTubeContext(const std::wstring& context);
    // The status to the run's watcher, while the run has one (an abort takes it away).
    static void SendRunStatus(ActionRun& run, const std::wstring& context, const std::wstring& text);

    // Sets the action's busy flag for the run when the service-view, service-action and
    // sensor-training flags are clear and, with trayRunBlocks, no tray runs unpaused. Action lock held.
    bool TryHoldInstrument(const ActionRun* run, bool trayRunBlocks);
    // Clears the action's flag when this run holds it. Action lock held.
    void ReleaseInstrument(const ActionRun* run);
    // Starts the worker; a run that cannot start gives its hold back. Action lock held.
    void Start(const std::shared_ptr<ActionRun>& run);
    // A worker's error record of the run's tube: tray, sample and tube identifier from the run's
    // context, the current bulb; level 1, stored.
    ExceptionInfo TubeErrorRecord(const std::wstring& reason, const ActionRun& run);
    // An error record of the action with the text (formatted with the name), level and store flag.
    [[noreturn]] void Refuse(unsigned stringId, const std::wstring& context, int level);
    void SetRunResult(int result);

private:
    void RunWorker(const std::shared_ptr<ActionRun>& record) override;
    void FinishRun(const std::shared_ptr<ActionRun>& record);

    C_Viscometer& m_viscometer;
    const unsigned m_descriptionId;
    const BusyFlag m_holds;
    // Not under the action lock: the worker sets it without taking that lock.
    std::atomic<int> m_runResult{-1};
    const ActionRun* m_holder = nullptr; // the run holding the action's busy flag
};

} // namespace MINI_LX
