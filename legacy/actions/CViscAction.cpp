/*
 * Measures one sample and then washes its tube, on a worker that begin starts. The worker copies
 * the parameters, times drops until the selection accepts them or the maximum is reached, stores a
 * row even after a failure, and only then washes. Once the row is handled, a pending-wash mark is
 * kept in the action, so that a run aborted afterwards can be begun again for the wash alone. The
 * tubes' flags keep two sides in step, and the result, texts and parameters are shared with other
 * threads under the action's lock.
 */
#include "legacy/actions/CViscAction.h"

#include "appcore/database/Sample.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "kincore/KinematicViscosity.h"
#include "legacy/actions/ActionRunRecord.h"
#include "legacy/actions/CTestStateMachine.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CWashStateMachine.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/DeterminationSelection.h"
#include "legacy/record/EffluxTimeList.h"
#include "legacy/record/InstrumentStatus.h"
#include "legacy/record/RecordText.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace LX_41 {

using namespace std::chrono_literals;

namespace {

// Limits and fall-back values for the allowed differences, as Sanitize applies them.
constexpr double kMinDifference = 0.01, kMaxDifference = 100;
constexpr double kDefaultPercent = 0.35, kDefaultAbsolute = 0.2;
// Positions in the row's constants (columns "Constant 1" ...), as every kinematic module stores them.
constexpr std::size_t kConstantC = 0, kConstantE = 1, kMaxPercent = 2, kFirstIndex = 3, kMaxAbsolute = 7;

// Leaves a worker at an abortable wait: abort() has already told the watcher and detached the run.
struct AbortExit {};

std::mutex& EditorLock() {
    // Built on the first call, so an editor can be registered whatever the order of static
    // initialisation.
    static std::mutex lock;
    return lock;
}

CViscAction::Editor& RegisteredEditor() {
    static CViscAction::Editor editor;
    return editor;
}

// Paired tubes: while the partner's tray is held (paused or delayed) and the partner is not measuring,
// this tube waits, so that the pair goes on together. False on an abort.
bool WaitForPairedTube(CTrayViscometer& instrument, ActionRunRecord& record, int partner) {
    for (;;) {
        bool wait = false;
        // The flags are read under the locks, but the wait below holds none, so the partner's
        // worker can change them meanwhile. A partner that is not running is not waited for.
        instrument.SetTubeFlags(partner, [&](ViscometerSettings& tube) {
            wait = tube.running && (tube.paused || tube.delayed) && !tube.testing;
        });
        if (!wait)
            return true;
        if (!record.sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod))
            return false;
    }
}

} // namespace

// What one run carries from the measurement through the stored row to the wash. It lives on the
// worker's stack, so it needs no lock.
struct CViscAction::Measurement {
    int tube = 0, partner = 1;
    bool synchronousWash = false, paired = false;
    std::chrono::milliseconds postTestWait{0};
    double targetTemperature = 0;
    Parameters parameters;
    EffluxTimeList list;
    // Holds a value after the measurement only when the determinations agreed; empty means the
    // maximum was reached without agreement.
    std::optional<DeterminationSelection> selection;
    // measured stays false when the test machine failed; testing tells that this run has raised
    // the tube's flag and must lower it again.
    bool measured = false, testing = false, stored = true;
    double temperatureSum = 0;
    int temperatureCount = 0; // the determinations summed: the mean divides by these
};

CViscAction::CViscAction(CTrayViscometer& instrument, unsigned descriptionId) : CBaseAction(instrument, descriptionId) {}

// Done here and not left to the base class: the worker uses this class's members, which are gone
// by the time a base destructor runs.
CViscAction::~CViscAction() { StopWorker(); }

void CViscAction::Sanitize(Parameters& p) {
    DropCriteria& c = p.criteria;
    // The required number is settled first because it is the lower bound of the maximum. With four
    // places in the selection, 9 required out of at most 2 becomes 4 out of 4.
    c.requiredDeterminations = std::clamp(c.requiredDeterminations, 1, DropCriteria::kMaxRequired);
    c.maxDeterminations = std::clamp(c.maxDeterminations, c.requiredDeterminations, DropCriteria::kMaxDeterminations);
    if (c.mode < DropCriteria::kAlwaysMaximum || c.mode > DropCriteria::kAny)
        c.mode = DropCriteria::kSuccessive;
    // A value out of range is replaced, not clamped: 150 percent becomes 0.35, not 100. Written as
    // a negated range test, the condition also catches NaN, for which both comparisons are false.
    if (!(c.maxPercentDifference >= kMinDifference && c.maxPercentDifference <= kMaxDifference))
        c.maxPercentDifference = kDefaultPercent;
    if (!(c.maxAbsoluteDifference >= kMinDifference && c.maxAbsoluteDifference <= kMaxDifference))
        c.maxAbsoluteDifference = kDefaultAbsolute;
    if (p.solvent < 1 || p.solvent > 3)
        p.solvent = 3;
}

int CViscAction::runResult() {
    std::lock_guard guard(m_lock);
    return m_result;
}

bool CViscAction::WashPending() {
    std::lock_guard guard(m_lock);
    return m_washPending;
}

std::wstring CViscAction::WhyResultWaits() { return m_waitingResult.why(Instrument().Services()); }

bool CViscAction::ResultInMemoryOnly() { return m_waitingResult.inMemoryOnly(Instrument().Services()); }

std::wstring CViscAction::getDescription() {
    std::wstring result;
    {
        // Copied out, so that the services are asked below without this guard held.
        std::lock_guard guard(m_lock);
        result = m_resultText;
    }
    return result.empty() ? CBaseAction::getDescription() : m_waitingResult.line(Instrument().Services(), result);
}

CViscAction::Parameters CViscAction::GetParameters() {
    std::lock_guard guard(m_lock);
    return m_parameters;
}

void CViscAction::SetParameters(const Parameters& parameters) {
    std::lock_guard guard(m_lock);
    m_parameters = parameters;
    Sanitize(m_parameters);
    m_parametersSet = true;
}

// Replaces all parameters, the known viscosity included, since the defaults start from an empty
// set.
void CViscAction::ReloadTubeParams(int tray) {
    std::lock_guard guard(m_lock);
    LoadTubeDefaults(tray);
    m_parametersSet = true;
}

// Answers -1 when no tray holds the action and also when the tray that does is locked by another
// thread. LoadTubeDefaults then keeps the built-in defaults instead of a tube's.
int CViscAction::HoldingTray() {
    CTrayViscometer& instrument = Instrument();
    for (int tray = 0; tray < CTrayViscometer::kSides; ++tray) {
        TrayOfSampleActions* trayActions = nullptr;
        try {
            trayActions = &instrument.Tray(tray);
        } catch (const InvalidException&) {
            break; // past the instrument's trays
        }
        TrayOfSampleActions& actions = *trayActions;
        // A tray's lock comes before an action's: a thread that does not hold it already (the tray
        // runs and the tray texts do) does not wait for it.
        std::unique_lock trayLock(actions.Lock(), std::try_to_lock);
        if (!trayLock)
            continue;
        for (int i = 0; i < actions.GetSize(); ++i)
            if (actions.GetAt(i) == this)
                return tray;
    }
    return -1;
}

void CViscAction::LoadTubeDefaults(int tray) {
    // Starts afresh, so nothing of the former parameters survives. m_parametersSet is left to the
    // caller: while it stays false, the tube's settings are read again at the next use.
    m_parameters = Parameters();
    if (tray >= 0 && tray < CTrayViscometer::kSides) {
        // The data and tube locks are innermost: taken under the action lock, whoever holds the trays.
        Instrument().SetTubeFlags(tray, [&](ViscometerSettings& tube) {
            m_parameters.criteria = tube.drop;
            m_parameters.wetTube = tube.wetTube != 0;
            m_parameters.solvent = tube.solventSelection;
        });
    }
    Sanitize(m_parameters);
}

void CViscAction::RegisterEditor(Editor editor) {
    std::lock_guard guard(EditorLock());
    RegisteredEditor() = std::move(editor);
}

bool CViscAction::edit() {
    // Held until the editor returns, so begin, setState and SetParameters on other threads wait
    // while the window is open.
    std::lock_guard guard(m_lock);
    if (m_run || disabled())
        ThrowActionError(kStrCouldNotStart, {});
    if (!m_parametersSet)
        LoadTubeDefaults(HoldingTray());
    Editor editor;
    {
        // The editor is copied out, so its lock is not held while the window is open and another
        // editor can be registered meanwhile.
        std::lock_guard editorGuard(EditorLock());
        editor = RegisteredEditor();
    }
    if (!editor)
        return UserMayApply();
    // The window edits a copy: a cancelled dialog leaves nothing half-written.
    Parameters edited = m_parameters;
    if (!editor(*this, edited))
        return false;
    // The window disables what the user's level does not allow; checked here again, where it is applied.
    const int required = Instrument().GetRequiredLevel(kCriteriaActionName);
    // Below the required level only the criteria are put back; the other edits are still applied
    // and the answer is still true.
    if (Instrument().Services().userLevel() < required)
        edited.criteria = m_parameters.criteria;
    // A hidden value is restored from the stored parameters, so whatever the window left in that
    // field does not replace it.
    if (HidesKnownViscosity())
        edited.knownViscosity = m_parameters.knownViscosity;
    Sanitize(edited);
    m_parameters = edited;
    m_parametersSet = true;
    return true;
}

std::wstring CViscAction::getState() {
    std::lock_guard guard(m_lock);
    if (!m_parametersSet)
        LoadTubeDefaults(HoldingTray());
    const DropCriteria& c = m_parameters.criteria;
    const auto n = [](int value) { return std::to_wstring(value) + L'\t'; };
    const auto f = [](double value) { return FormatFixed15(value) + L'\t'; };
    // Writes fourteen fields, each ended by a tab, in the order setState reads by index: the flag
    // is 0, the sample ID 1 and the last criterion 12, followed by a constant 0. A change of order
    // here has to be made there too.
    return n(m_parametersSet) + getSampleID() + L'\t' + f(m_parameters.knownViscosity) + n(m_parameters.wetTube) +
           n(m_parameters.solvent) + f(c.maxPercentDifference) + n(c.maxDeterminations) + n(c.mode) +
           n(c.requiredDeterminations) + f(c.maxAbsoluteDifference) + n(c.useAbsolute) + n(c.useGreater) +
           n(c.usePercent) + n(0);
}

void CViscAction::setState(std::wstring text) {
    std::lock_guard guard(m_lock);
    if (m_run)
        ThrowActionError(kStrRunning, {});
    const std::vector<std::wstring> fields = SplitFields(text, L'\t', kStateFields);
    // A text with too few fields leaves the action as it was, without an error.
    if (int(fields.size()) < kStateFields)
        return;
    // Filled apart from the members, so a parse that throws leaves the former parameters whole.
    Parameters p;
    DropCriteria& c = p.criteria;
    p.knownViscosity = ParseDouble(fields[2]);
    p.wetTube = ParseInt(fields[3]) != 0;
    p.solvent = ParseInt(fields[4]);
    c.maxPercentDifference = ParseDouble(fields[5]);
    c.maxDeterminations = ParseInt(fields[6]);
    c.mode = ParseInt(fields[7]);
    c.requiredDeterminations = ParseInt(fields[8]);
    c.maxAbsoluteDifference = ParseDouble(fields[9]);
    c.useAbsolute = ParseInt(fields[10]) != 0;
    c.useGreater = ParseInt(fields[11]) != 0;
    c.usePercent = ParseInt(fields[12]) != 0;
    // A saved tray may carry what no dialog allows: the selection has four places, the list twenty.
    Sanitize(p);
    m_parameters = p;
    // A saved 0 keeps the parameters unset, so the next edit, getState or begin takes the tube's
    // settings in place of the values just read.
    m_parametersSet = ParseInt(fields[0]) != 0;
    setSampleID(fields[1]);
}

void CViscAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    CTrayViscometer& instrument = Instrument();
    const ActionContext parsed = ParseActionContext(context);
    int tubes = 0, positions = 0;
    {
        std::lock_guard dataLock(instrument.Data());
        tubes = std::min(instrument.Data().tubeCount, int(CTrayViscometer::kSides));
        positions = instrument.Data().samplesPerTray;
    }
    // Folds the tray number into the tubes and counts from 1: with two tubes, number 3 gives tray
    // 2. Without tubes it is 0, which the check below refuses.
    const int tray = tubes > 0 ? ((parsed.trayNumber % tubes) + tubes) % tubes + 1 : 0;
    const int sample = parsed.sampleIndex + 1;
    if (!parsed.hasComma || tray < 1 || tray > tubes || sample < 1 || sample > positions)
        ThrowActionError(kStrInvalidContext, context);
    // A build that keeps a measured sample's row as final refuses to measure it again; a wash
    // left pending is still done.
    if (m_run || (disabled() && !instrument.Profile().measuredActionsRunAgain && !m_washPending))
        ThrowActionError(kStrRunning, context);
    // The context names the tray: its tube's settings, whichever thread holds the trays' locks.
    if (!m_parametersSet)
        LoadTubeDefaults(tray - 1);
    // The context is moved only here, after the last check that may still need it for its error.
    auto record = std::make_shared<ActionRunRecord>(instrument, watcher, this, std::move(context));
    // The number goes in unfolded; the state machines fold it themselves when they settle their
    // tube.
    record->trayIndex = parsed.trayNumber;
    record->sampleIndex = parsed.sampleIndex;
    StartWorker(record);
}

// The row counts tray and cup from 1. The error record takes the tray from 0, so only the tray is
// counted back.
void CViscAction::ReportSampleError(const Sample& sample, const std::wstring& reason) {
    ExceptionInfo info = Instrument().TrayErrorRecord(reason, sample.trayPosition - 1, sample.cup);
    info.bulb = sample.bulb;
    info.sampleID = sample.description;
    info.archived = true;
    Instrument().Services().reportError(info);
}

// Called with the data and tube locks held, so it only calculates and fills the row. The bulb must
// already be between 1 and 3, since it indexes the tube's constants.
void CViscAction::ComputeResult(Sample& sample, const DeterminationSelection* selection, const EffluxTimeList& list,
                                const DropCriteria& criteria, ViscometerSettings& tube) {
    const int required = criteria.requiredDeterminations;
    double sum = 0;
    int used = 0;
    for (int k = 0; k < required; ++k) {
        // Without agreement the last drops are averaged: with 5 timed and 3 required, these are
        // indexes 2, 3 and 4. With 2 timed and 3 required, the first index is -1 and is skipped,
        // and the mean divides by the 2 used.
        const int index = selection ? selection->Index(k) : list.Count() - required + k;
        if (index < 0 || index >= list.Count())
            continue;
        // The indexes fill the places from 3 on. Four of them end at 6, just before the absolute
        // limit at 7, so a larger required number would run into it.
        sample.constants[kFirstIndex + std::size_t(k)] = index;
        sum += list.At(index);
        ++used;
    }
    const double seconds = used ? sum / used : 0.0;
    const std::size_t bulb = std::size_t(sample.bulb - 1);
    sample.averageDatum = seconds;
    // Says only whether the drops agreed; StoreResult may still take it back because of the bath
    // temperature.
    sample.valid = selection ? 1 : 0;
    // Without a usable time the viscosity is 0 and the calculation is not called.
    sample.averageViscosity = seconds > 0 ? KV_COMMON::KinematicViscosity(tube.c[bulb], tube.e[bulb], seconds) : 0.0;
    sample.constants[kConstantC] = tube.c[bulb];
    sample.constants[kConstantE] = tube.e[bulb];
    sample.constants[kMaxPercent] = criteria.usePercent ? criteria.maxPercentDifference : 0.0;
    sample.constants[kMaxAbsolute] = criteria.useAbsolute ? criteria.maxAbsoluteDifference : 0.0;
    for (int i = 0; i < list.Count(); ++i)
        sample.data[std::size_t(i)] = list.At(i);
    // Formatted with the classic locale, so the decimal sign does not depend on the user's
    // settings. The text stays with the worker until StoreResult copies it under the action's
    // lock.
    m_workerText = platform::format::formatW(std::locale::classic(), LoadLegacyString(kStrResult),
                                             sample.averageViscosity);
}

void CViscAction::RecordFailure(Sample& sample, const DropCriteria& criteria, ViscometerSettings&) {
    sample.averageDatum = 0;
    sample.averageViscosity = 0;
    // Replaces the mean that StoreResult has already entered, so a failed row cannot pass for a
    // measured temperature.
    sample.averageTemperature = kFailureTemperature;
    sample.valid = 0;
    sample.constants[kMaxPercent] = criteria.usePercent ? criteria.maxPercentDifference : 0.0;
    sample.constants[kMaxAbsolute] = criteria.useAbsolute ? criteria.maxAbsoluteDifference : 0.0;
    for (int k = 0; k < criteria.requiredDeterminations; ++k)
        sample.constants[kFirstIndex + std::size_t(k)] = 0;
    sample.data[0] = 0;
    m_workerText = LoadLegacyString(kStrTestFailure);
}

void CViscAction::Measure(const std::shared_ptr<ActionRunRecord>& record, Measurement& run) {
    CTrayViscometer& instrument = Instrument();
    // One machine serves all determinations of the sample and is destroyed on leaving this method,
    // before the wash is stepped.
    CTestStateMachine test(*record);
    // Runs one determination to its end. When the wait between two steps reports an abort, the
    // test is aborted at the instrument first; the exception then passes the handler below, which
    // takes only ActionException, and ends in RunWorker.
    const auto step = [&](auto onAbort) {
        while (test.Step())
            if (!record->sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod)) {
                onAbort();
                throw AbortExit{};
            }
    };
    const auto abortTest = [&] { test.Abort(); };
    try {
        // Raised before any wait. Two synchronous tubes each wait for the other's flag, so raising
        // it after the wait would leave both waiting for good.
        instrument.SetTubeFlags(run.tube, [](ViscometerSettings& tube) { tube.testing = 1; });
        run.testing = true;
        if (run.paired && !WaitForPairedTube(instrument, *record, run.partner))
            throw AbortExit{};
        if (run.synchronousWash) {
            // Both tubes measure together: wait until the partner's measurement has started.
            bool wait = true;
            while (wait) {
                instrument.SetTubeFlags(run.partner, [&](ViscometerSettings& tube) {
                    // Only a partner that runs, is not paused and has not begun is waited for; one
                    // that is stopped or paused does not hold this tube up.
                    wait = tube.running && !tube.paused && !tube.testing;
                });
                if (wait && !record->sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod))
                    throw AbortExit{};
            }
        }
        test.firstRun = true;
        if (run.parameters.wetTube) {
            test.wetRun = true;
            step(abortTest); // wets the tube; its time does not count
            // The wetting was the first run, so the first timed drop is no longer sent as one.
            // Without wetting, the flag falls after the first timed drop instead.
            test.firstRun = test.wetRun = false;
        }
        const DropCriteria& criteria = run.parameters.criteria;
        for (int i = 0; i < criteria.maxDeterminations; ++i) {
            step(abortTest);
            test.firstRun = false;
            run.list.Add(test.EffluxTime());
            run.temperatureSum += test.AverageTemperature();
            ++run.temperatureCount;
            // Judged anew after each drop, over the times gathered so far. Agreement keeps the
            // selection and ends the loop. Otherwise it is dropped, so that after the last allowed
            // drop an empty selection stands for no agreement.
            run.selection.emplace(i, run.list, criteria);
            if (run.selection->Evaluate())
                break;
            run.selection.reset();
        }
        // Also reached without agreement: the times are real and are stored, only not as a valid
        // result.
        run.measured = true;
    } catch (const ActionException& error) {
        // The failure ends here and not in RunWorker, so a failure row is still stored and the
        // tube is still washed.
        instrument.Services().reportError(error.getInfo());
    }
}

void CViscAction::StoreResult(const std::shared_ptr<ActionRunRecord>& record, Measurement& run) {
    CTrayViscometer& instrument = Instrument();
    Sample sample;
    sample.description = getSampleID();
    sample.technician = instrument.Services().userName();
    sample.instrumentType = instrument.getType();
    sample.instrument = instrument.getName();
    sample.cup = std::int16_t(record->sampleIndex + 1);
    sample.trayPosition = std::int16_t(run.tube + 1);
    sample.knownViscosity = run.parameters.knownViscosity;
    instrument.SetTubeFlags(run.tube, [&](ViscometerSettings& tube) {
        // A determination that never reached a bulb leaves none recorded: bulb 1 then.
        sample.bulb = std::int16_t(std::clamp<int>(tube.bulbInUse, 1, 3));
        sample.tray = tube.name;
        // Entered before the branch below, so a failed row carries the bulb's constants as well.
        sample.constants[kConstantC] = tube.c[std::size_t(sample.bulb - 1)];
        sample.constants[kConstantE] = tube.e[std::size_t(sample.bulb - 1)];
        sample.averageTemperature = run.temperatureCount ? run.temperatureSum / run.temperatureCount : 0.0;
        // Counts failed samples too.
        ++tube.samplesSinceCheck;
        if (run.measured)
            ComputeResult(sample, run.selection ? &*run.selection : nullptr, run.list, run.parameters.criteria, tube);
        else
            RecordFailure(sample, run.parameters.criteria, tube);
    });
    {
        // From here on getDescription shows the new text, so it is set before the monitors are
        // notified.
        std::lock_guard guard(m_lock);
        m_resultText = m_workerText;
    }
    instrument.Services().notifyMonitors();
    if (run.measured) {
        const bool agreed = run.selection.has_value();
        // The mean must lie within the tolerance of the bath's target on either side. Otherwise
        // the row is stored as not valid, even when the drops agreed.
        const bool temperatureGood =
            std::fabs(run.targetTemperature - sample.averageTemperature) <= kTemperatureTolerance;
        if (!temperatureGood)
            sample.valid = 0;
        if (!agreed)
            ReportSampleError(sample, LoadLegacyString(kStrNoAgreement));
        if (!temperatureGood)
            ReportSampleError(sample, LoadLegacyString(kStrTemperatureSwing));
    }
    try {
        // Comes after the temperature check, so the stored row carries the final validity. When it
        // throws, the action does not note the sample as stored.
        instrument.Services().storeSample(sample);
        m_waitingResult.stored(instrument.Services(), sample);
    } catch (const ArchiveException& error) {
        run.stored = false;
        // A result that could not be kept must reach the technician with what it concerns.
        ExceptionInfo info = error.getInfo();
        ReportSampleError(sample, info.reason);
    }
    // Also when the run is being aborted: the row is in, and only the wash is left of the sample.
    std::lock_guard guard(m_lock);
    // From here on a new begin does the wash alone, although the action is now disabled.
    // m_pendingStored hands on whether the row was kept, so a later wash does not turn an unstored
    // result into a good one.
    m_washPending = true;
    m_pendingStored = run.stored;
    SetDisabled(true);
}

void CViscAction::RunWorker(const std::shared_ptr<ActionRunRecord>& record) {
    CTrayViscometer& instrument = Instrument();
    // Built first though stepped last: its tube, already folded from the tray number, is the one
    // the whole run works on.
    CWashStateMachine wash(*record);
    Measurement run;
    run.tube = wash.Tube();
    run.partner = 1 - run.tube;
    {
        std::lock_guard dataLock(instrument.Data());
        run.synchronousWash = instrument.Data().synchronousWashOnly != 0;
        run.paired = instrument.Data().pairedTubes != 0;
    }
    instrument.SetTubeFlags(run.tube, [&](ViscometerSettings& tube) {
        // The setting is in seconds: 15 gives a wait of 15000 ms.
        run.postTestWait = std::chrono::milliseconds(tube.maxTubeEmpty * 1000);
    });
    InstrumentStatus status;
    instrument.GetStatusSnapshot(status);
    run.targetTemperature = status.bathTarget[std::size_t(run.tube) % 2]; // its own bath's
    bool washOnly = false, washStartsAgain = false;
    {
        // Taken in one go under the lock, so a later change of the parameters does not reach a
        // measurement under way. The result is set to 0 and stays so unless the run completes.
        std::lock_guard guard(m_lock);
        run.parameters = m_parameters;
        m_result = 0;
        washOnly = m_washPending;
        washStartsAgain = washOnly && m_washStartsAgain;
        run.stored = m_pendingStored;
    }
    // Calls the watcher only while the record still has one, under the record's lock, so a
    // detached watcher hears nothing more.
    const auto tell = [&](auto call) {
        std::lock_guard recordGuard(record->lock);
        if (record->watcher)
            call(*record->watcher);
    };
    tell([&](ActionWatcher& w) { w.actionBegun(record->context); });
    try {
        if (!washOnly) {
            Measure(record, run);
            tell([&](ActionWatcher& w) { w.actionStatus(record->context, LoadLegacyString(kStrWritingData)); });
            StoreResult(record, run);
        }
        const unsigned clearing = washStartsAgain ? kStrWashStartsAgain : kStrClearingTube;
        tell([&](ActionWatcher& w) { w.actionStatus(record->context, LoadLegacyString(clearing)); });
        // Lowered only after the row has been handled, since a synchronous partner takes this as
        // the sign that it may go on to its wash.
        instrument.SetTubeFlags(run.tube, [](ViscometerSettings& tube) { tube.testing = 0; });
        run.testing = false;
        // Leaves the tube time to empty before the wash, also when only the wash is left to do.
        if (!record->sleepUntil(instrument.Clock().now() + run.postTestWait))
            throw AbortExit{};
        if (run.synchronousWash) {
            // Both tubes wash together: wait until the partner has stored its own sample.
            bool wait = true;
            while (wait) {
                instrument.SetTubeFlags(run.partner, [&](ViscometerSettings& tube) {
                    wait = tube.running && !tube.paused && tube.testing;
                });
                if (wait && !record->sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod))
                    throw AbortExit{};
            }
        }
        if (run.paired && !WaitForPairedTube(instrument, *record, run.partner))
            throw AbortExit{};
        // Set before the first step, so the whole wash goes by this sample's choice.
        wash.solvents = run.parameters.solvent;
        while (wash.Step())
            if (!record->sleepUntil(instrument.Clock().now() + CTubeStateMachine::kStepPeriod)) {
                // Asked before Abort, which may change the answer. The mark is kept across several
                // aborted runs, so once a wash has begun, the next run reports that it starts
                // again.
                const bool began = wash.Began();
                wash.Abort();
                std::lock_guard guard(m_lock);
                m_washStartsAgain = m_washStartsAgain || began;
                throw AbortExit{};
            }
        // Reached only when the wash has run to its end; an abort or a failure leaves the tube
        // noted as it was.
        APPCORE::clearTubeUnwashed(instrument, run.tube);
        {
            std::lock_guard guard(m_lock);
            // A row that could not be stored keeps the result at 0: the tray run pauses on it.
            m_result = run.stored ? 1 : 0;
            m_washPending = m_washStartsAgain = false;
        }
        // Last, after the result is set and the pending mark cleared, so whoever learns of the end
        // finds both in their final state.
        EndRun(record);
    } catch (const ActionException& error) {
        {
            std::lock_guard guard(m_lock);
            // Errors of the measurement are handled in Measure, so this is mainly a failed wash.
            // It is not left pending, and the result stays 0.
            m_washPending = m_washStartsAgain = false; // the run ends with its failure
        }
        instrument.Services().reportError(error.getInfo());
        instrument.SetTubeFlags(run.tube, [](ViscometerSettings& tube) { tube.testing = 0; });
        EndRun(record);
    } catch (const AbortExit&) {
        // Lowered only if this run raised it. EndRun is not called, since the abort has already
        // told the watcher; a wash that was pending stays so for the next begin.
        if (run.testing)
            instrument.SetTubeFlags(run.tube, [](ViscometerSettings& tube) { tube.testing = 0; });
    }
}

} // namespace LX_41
