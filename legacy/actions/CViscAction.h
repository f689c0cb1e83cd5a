#pragma once

// The measurement of one sample in one tube: determinations with the test state machine until the
// run-agreement rule selects agreeing efflux times (or the maximum number was made), the result row
// stored in the Samples table (also for a failed measurement, then not valid), the tube washed.
// Abstract: the measure and check-standard actions compute the row.
//
// The worker steps its machines every 500 ms of the driver's clock; every wait ends on an abort.
// runResult: -1 until a measurement starts, 0 while it runs (and when its row could not be stored),
// 1 when the worker reached its end (row stored, tube washed). A run stopped once its row was stored
// leaves the wash pending: the next begin clears the tube and washes it, and measures nothing.
//
// Text form (getState/setState): fourteen tab-ended fields, "%d\t%s\t%.15f\t%d\t%d\t%.15f\t%d\t%d\t%d\t
// %.15f\t%d\t%d\t%d\t%d\t": configured, sample identifier, known viscosity, wet tube, solvent choice,
// maximum % difference, maximum determinations, mode, required determinations, maximum absolute
// difference, use absolute, use greater, use percent, 0. Values read from a text are brought into the
// ranges the measurement relies on (required 1-4, maximum 1-20 and not below required, mode 0-2,
// solvent 1-3, differences 0.01-100).

#include "legacy/actions/CBaseAction.h"
#include "legacy/driver/WaitingResult.h"
#include "legacy/record/DropCriteria.h"

#include <functional>

class Sample;

namespace LX_41 {

class DeterminationSelection;
class EffluxTimeList;
class ViscometerSettings;

class ORVANTA_EXPORT CViscAction : public CBaseAction {
public:
    static constexpr unsigned kStrWashStartsAgain = 314, kStrWritingData = 315, kStrClearingTube = 316,
                              kStrNoAgreement = 317,
                              kStrTemperatureSwing = 319, kStrResult = 376, kStrTestFailure = 377;
    static constexpr int kStateFields = 14;
    static constexpr double kTemperatureTolerance = 0.05; // °C from the bath's target
    static constexpr double kFailureTemperature = 1e-7;

    // The parameters an action measures with.
    struct Parameters {
        DropCriteria criteria;
        bool wetTube = false;
        int solvent = 3; // 1 solvent A, 2 solvent B, 3 both
        double knownViscosity = 0;
    };

    CViscAction(CTrayViscometer& instrument, unsigned descriptionId);
    ~CViscAction() override;

    // Throws ActionException: 305 for a context that names no position, 303 while running, 304
    // when the worker cannot start.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override { return true; }
    // Throws ActionException (304) while running or once measured; otherwise takes the tube's
    // parameters when none were set and lets the registered editor change them: true when the user
    // confirmed (the parameters written, and set), false when cancelled (nothing written). Without
    // an editor, whether the user may apply the action. A user below the "Test Configuration" level
    // changes the known viscosity, wet tube and solvent only.
    bool edit() override;
    std::wstring getDescription() override;
    std::wstring getState() override;
    // Throws ActionException (303) while running; a text with fewer than 14 fields changes nothing.
    void setState(std::wstring text) override;
    int runResult() override;
    bool WashPending() override;
    std::wstring WhyResultWaits() override;
    bool ResultInMemoryOnly() override;

    // The parameters of the instrument's tube `tray` (the tray that holds this action, which the caller
    // knows), and configured set. Needs no tray lock.
    void ReloadTubeParams(int tray);
    Parameters GetParameters();
    void SetParameters(const Parameters& parameters);
    // Brings the criteria into the ranges the measurement relies on.
    static void Sanitize(Parameters& parameters);
    // Whether the known viscosity is none of the user's business (a sample of unknown viscosity).
    virtual bool HidesKnownViscosity() const { return false; }

    // The parameter window lives above this library (the module's windows): the module registers it
    // at its start. It gets the action and a copy of its parameters and answers true (OK) with the
    // copy as the user confirmed it, false for Cancel. Called by edit on the GUI thread with the
    // action lock held. Registering again replaces it; an empty editor removes it. Any thread.
    using Editor = std::function<bool(CViscAction& action, Parameters& parameters)>;
    static void RegisterEditor(Editor editor);
    // The level a user needs to change the run-agreement settings.
    static constexpr const wchar_t* kCriteriaActionName = L"Test Configuration";

protected:
    // Called with the action lock held: the parameters of the instrument's tube `tray`; the built-in
    // defaults for -1 (no tray known).
    virtual void LoadTubeDefaults(int tray);
    // The instrument tray that holds this action, -1 when none was found. Only the trays whose lock
    // this thread holds or can take at once are searched.
    int HoldingTray();
    // The row of a measurement with efflux times; selection null when they did not agree (the last
    // required ones are then used). The ViscometerData and tube locks are held: no action lock.
    virtual void ComputeResult(Sample& sample, const DeterminationSelection* selection, const EffluxTimeList& list,
                               const DropCriteria& criteria, ViscometerSettings& tube);
    // The row of a measurement that produced no result. The tube's lock is held.
    virtual void RecordFailure(Sample& sample, const DropCriteria& criteria, ViscometerSettings& tube);

    void RunWorker(const std::shared_ptr<ActionRunRecord>& record) override;

    Parameters m_parameters;
    bool m_parametersSet = false; // the configured flag of the text form
    int m_result = -1;
    // The row of the last run is stored (or its store failed: pendingStored false) and its wash has
    // not ended.
    bool m_washPending = false, m_pendingStored = true;
    // The pending wash had begun at the instrument when it was stopped: it starts again from its
    // beginning, one command being the whole wash.
    bool m_washStartsAgain = false;
    std::wstring m_resultText; // shown as the description once measured
    WaitingResult m_waitingResult; // the line says so while its row waits to be stored
    // The description ComputeResult and RecordFailure give, on the worker; they run under the tube's
    // lock, inside which the action lock must not be taken.
    std::wstring m_workerText;

private:
    struct Measurement;
    void Measure(const std::shared_ptr<ActionRunRecord>& record, Measurement& run);
    void StoreResult(const std::shared_ptr<ActionRunRecord>& record, Measurement& run);
    void ReportSampleError(const Sample& sample, const std::wstring& reason);
};

} // namespace LX_41
