#pragma once

// The base of the MiniLX's sample actions that measure a viscosity. begin starts a worker that
// brings the bath to its set point, optionally preheats the sample and wets the tube, runs
// determinations (CTestStateMachine) until the drop criteria accept a set of them or the maximum
// was made, stores one Samples row (a failed row when no determination could be made), restores
// the low-temperature standby and washes the tube.
//
// Parameters are named objects (GetParam) for the editors and the tray grid; the action is kept in
// the tray records as one state line of tab-ended fields ("%d", "%.15f" of the C locale, the sample
// identifier as it stands); readers take the older 13-, 17- and 18-field lines too.
//
// The worker reads the parameters begin copied into its run, and changes the action (tube, result,
// description) only while its run is still the action's: an aborted worker winding down never
// touches the run begun after it. But a run stopped once its rows were stored leaves its wash
// pending, whoever stopped it: begun again, the action only washes the tube and ends as that run
// would have; a wash the instrument had begun starts again from its beginning, and the status says so.

#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/TestStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/record/DropCriteria.h"
#include "legacy/driver/WaitingResult.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class Sample;

namespace MINI_LX {

class ViscometerSettings;

class ORVANTA_EXPORT ViscActionParamBase {
public:
    virtual ~ViscActionParamBase() = default;
};

template <class T>
class ViscActionParam : public ViscActionParamBase {
public:
    ViscActionParam() = default;
    explicit ViscActionParam(T initial) : value(std::move(initial)) {}
    T GetValue() const { return value; }
    T value{};
};

// The soak stages of the low-temperature actions (D2532: up to three).
struct D2532Params {
    static constexpr int kMaxStages = 3;
    std::uint16_t stageCount = 1;
    int soakTime[kMaxStages]{};
    std::uint16_t unit[kMaxStages]{}; // 0 seconds, 1 minutes, 2 hours
};

// Reads tab-separated fields: integers and flags like atoi, reals like atof in the C locale.
struct StateTokens {
    const std::vector<std::wstring>& tokens;
    int Int(std::size_t i) const;
    bool Flag(std::size_t i) const { return Int(i) != 0; }
    double Real(std::size_t i) const;
    std::size_t size() const { return tokens.size(); }
};
// Appends the fields of a state line.
struct StateLine {
    std::wstring text;
    StateLine& Int(int value);
    StateLine& Real(double value);
    StateLine& Text(const std::wstring& value);
};

class ORVANTA_EXPORT CViscAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrWashStartsAgain = 313, kStrWritingData = 315, kStrClearingTube = 316, kStrNoAgreement = 317,
                              kStrTemperatureSwing = 319, kStrPreheat = 326, kStrResult = 376,
                              kStrTestFailure = 377, kStrInsertCup = 688;
    enum EditorKind : int {
        kCheckStandard = 0, kMeasure = 1, kKnownRv = 2, kRvSolution = 3, kSolventBlank = 4, kD2532 = 5,
        kCheckStandardLT = 6, kMeasureLT = 7, kDemo = 8
    };
    static constexpr double kStandbyTemperature = 30.0; // degrees, low-temperature models
    static constexpr double kTemperatureTolerance = 0.05;
    static constexpr double kFailureTemperature = 1e-7;
    static constexpr int kMaxTimes = EvaluationRecord::kMaxTimes;
    static constexpr std::uint8_t kFlagAMultiTemperature = C_Viscometer::kFlagAMultiTemperature;

    // What one run measures with: copied from the parameters by begin.
    struct RunSettings {
        DropCriteria criteria;
        bool wetTube = false, preHeat = false, skipWash = false;
        double targetTemperature = 0;
        double knownViscosity = 0;
        bool pauseForKVTolerance = false;
        double kvTolerance = 0.35;
        D2532Params stages;
        // The polymer actions' solution, blank and adjustment.
        struct Polymer {
            double density = 1.0, concentration = 0.0, knownRV = 0.0, arvFactor = 1.0;
            bool multiplyArv = true;
            std::wstring blankName;
        } polymer;
    };

    CViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor);
    ~CViscAction() override;

    // Throws ActionException (level 1): 305 for a context other than "tray,position,..." inside the
    // instrument's trays, 303 while running or once measured, 304 when no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    // Throws ActionException (level 0, 304) while running or once measured; otherwise the registered
    // editor of the action's kind: true when the user confirmed.
    bool edit() override;
    bool disabled() override;
    // The result ("KV = ..." or "Test Failure") once measured, else the description; while the row
    // stored waits to be stored, followed by why.
    std::wstring getDescription() override;
    // The line of the action's kind (defaults loaded first when not configured): configured and
    // the sample identifier, then the fields WriteState adds.
    std::wstring getState() override;
    // Throws ActionException (level 0, 303) while running.
    void setState(std::wstring line) override;
    // -1 idle, 0 while the worker runs (and after a row that could not be stored), 1 measured.
    int tube() override { return m_tube; }
    bool WashPending() override { return m_washPending; }
    std::wstring WhyResultWaits() override;
    bool ResultInMemoryOnly() override;

    // InvalidException for a name no parameter bears.
    ViscActionParamBase* GetParam(const std::wstring& name);
    template <class T>
    ViscActionParam<T>* Param(const std::wstring& name) {
        return dynamic_cast<ViscActionParam<T>*>(GetParam(name));
    }
    // The tray grid and the settings import: defaults from the instrument (load) or back into it.
    void SyncWithInstrument(bool load);
    EditorKind Editor() const { return m_editor; }

    // The window of edit lives above this library: the module registers it (any thread). It gets
    // the action and its kind and answers 1 for OK; called on the GUI thread, action lock held.
    using EditorWindow = std::function<int(CViscAction& action, EditorKind kind)>;
    static void RegisterEditor(EditorWindow editor);

    // The tube record's target temperature, rounded to 0.00001.
    static double DefaultTargetTemperature(C_Viscometer& instrument);
    static bool HasOption(C_Viscometer& instrument, std::uint8_t flagsA, std::uint8_t flagsB);

    // The averaged indices and their mean: the accepted ones, else the last required ones that
    // exist; the mean over the times actually summed (0 without any).
    static double MeanEffluxTime(const std::optional<EvaluationRecord>& accepted, const std::vector<double>& times,
                                 const DropCriteria& criteria, std::vector<int>* indices = nullptr);

protected:
    struct Determinations {
        std::vector<double> times; // at most kMaxTimes
        double temperatureSum = 0;
        int made = 0;
        std::optional<EvaluationRecord> accepted;
        bool valid = false; // the determinations ran to their end
    };
    struct Run : ActionRun {
        Run(C_Viscometer& instrument, ActionWatcher* watcher, CBaseAction* action, std::wstring context);
        RunSettings settings;
    };

    // Action lock held.
    virtual void LoadDefaults() = 0;
    virtual void StoreDefaults() {}
    virtual void ParseOldState(const std::vector<std::wstring>& tokens) = 0;
    virtual void ParseState(const std::vector<std::wstring>& tokens) = 0;
    // The fields after the sample identifier.
    virtual void WriteState(StateLine&) {}
    virtual void FillRunSettings(RunSettings& settings);
    // Worker.
    virtual void PrepareTemperature(ActionRun& run, const RunSettings& settings) = 0;
    // The row of determinations that ran; tube is a copy of the tube record.
    virtual void ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                               const ViscometerSettings& tube);
    virtual void FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube);
    // Reports each failed test (level 0) and answers whether all passed.
    virtual bool CheckResult(const Sample& sample, const Determinations& d, const RunSettings& settings);

    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;

    // Steps for the workers.
    void PreheatStep(ActionRun& run, const RunSettings& settings);
    bool WetTubeStep(ActionRun& run, const RunSettings& settings);
    // Determinations until the criteria accept or the maximum (held to 20) was made.
    void RunDeterminations(ActionRun& run, Determinations& d, const RunSettings& settings, bool wetted);
    void WaitBetweenDeterminations(ActionRun& run, std::uint32_t hostTime);
    // Stores the row; false (reported) when the archive failed.
    bool StoreResult(ActionRun& run, const Determinations& d, const RunSettings& settings);
    // The sample is done with: counted since the last check standard and its row stored.
    bool StoreSample(ActionRun& run, const Determinations& d, const RunSettings& settings);
    // Inside a catch of a step's ActionException: level 0 is reported and the worker goes on; any
    // other level disables the action and is rethrown.
    void TakeStepFailure(ActionRun& run, const ActionException& failure);
    // The run's end: measured, or left to run again when a row could not be kept.
    void EndRun(ActionRun& run, bool allStored);
    void FinishRun(ActionRun& run, const RunSettings& settings);
    // The rows are stored (allStored: each of them): what is left of the sample is FinishRun, then
    // EndWashedRun.
    void MarkWashPending(bool allStored);
    // EndRun once FinishRun is over, as the stored rows left it.
    void EndWashedRun(ActionRun& run);
    // A run begun while a wash is pending: FinishRun and the end only, true. False otherwise.
    bool WashOnly(ActionRun& run, const RunSettings& settings);
    void RestoreTemperature(ActionRun& run);
    void NotifyStatus(ActionRun& run, unsigned stringId);
    // Sets the target and waits for the condition; nothing when the set point is there already.
    void SetTemperature(ActionRun& run, double temperature, bool store, MachineStatusCondition& condition,
                        int stepCode);
    // Whether this run is still the action's (abort detaches it).
    static bool IsCurrent(ActionRun& run);
    void SetTube(ActionRun& run, int tube);
    // A level-0 report of the sample's row, stored in the Errors table.
    void ReportSample(const Sample& sample, const std::wstring& reason);
    void SetResultText(std::wstring text);
    bool IsTraySample();
    int Position(ActionRun& run) const;

    // The eight criteria fields of the state lines from the first index on: maximum % difference,
    // maximum and required determinations with the mode between them, maximum absolute difference,
    // use absolute, use greater, use percent. Fields not read keep the defaults.
    static DropCriteria ReadCriteria(const StateTokens& tokens, std::size_t first);
    static void WriteCriteria(StateLine& line, const DropCriteria& criteria);
    // What every line starts with: configured, the sample identifier and, from the wet tube's field
    // on, the wet tube and the criteria, which the caller completes and keeps.
    DropCriteria ReadStateHead(const StateTokens& tokens, std::size_t wetTubeField);
    // Skip wash at its field, then use RSD and maximum RSD, each when the line holds it.
    void ReadWashAndRsd(const StateTokens& tokens, std::size_t skipWashField, DropCriteria& criteria);
    void WriteWashAndRsd(StateLine& line);
    // The line's own target temperature where the instrument keeps one per action and the line
    // holds the field, else the instrument's.
    double ReadTargetTemperature(const StateTokens& tokens, std::size_t field);

    // The tray's drop criteria and wet-tube, preheat and skip-wash flags for a tray sample (true);
    // otherwise the flags cleared and the criteria kept (false).
    bool LoadTrayDefaults();
    bool TubeOffersPreheat();
    // Before the first determination: the action's own target temperature, where the instrument
    // keeps one per action and is not there already.
    void SetActionTemperature(ActionRun& run, const RunSettings& settings);

    // The row's averaged flow time, its indices in Constants 4 to 7 (cleared first).
    static double AverageIntoRow(Sample& sample, const Determinations& d, const DropCriteria& criteria);
    // The tube constants of the sample's bulb and the criteria's limits in use.
    static void FillTubeColumns(Sample& sample, const DropCriteria& criteria, const ViscometerSettings& tube);
    // A run without a result: no time, no viscosity, not valid, the tube columns, no indices.
    static void FillFailedRow(Sample& sample, const DropCriteria& criteria, const ViscometerSettings& tube);
    static void CopyTimes(Sample& sample, const Determinations& d);

    void Register(const std::wstring& name, ViscActionParamBase& param) { m_params[name] = &param; }
    bool IsConfigured();
    void SetConfiguredFlag(bool configured) { SetConfigured(configured); }

    ViscActionParam<DropCriteria> m_criteria;
    ViscActionParam<bool> m_wetTube, m_preHeat, m_skipWash;

private:
    std::map<std::wstring, ViscActionParamBase*> m_params;
    const EditorKind m_editor;
    std::atomic<int> m_tube{-1};
    std::atomic<bool> m_measured{false};
    std::atomic<bool> m_washPending{false}, m_pendingStored{true};
    // The instrument had begun the pending wash when it was stopped.
    std::atomic<bool> m_washStartsAgain{false};
    std::mutex m_textLock;
    std::wstring m_resultText;
    LX_41::WaitingResult m_waitingResult; // the line says so while its row waits to be stored
};

} // namespace MINI_LX
