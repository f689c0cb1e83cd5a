/*
 * Takes one sample through a viscosity measurement on a worker and stores the outcome as a row; it
 * also turns the action's parameters into a line of text and back. begin checks the context,
 * copies the parameters into a Run and starts it; Work then sets the temperature, preheats, wets
 * the tube, collects efflux times, hands them to StoreSample and ends with FinishRun. An int
 * thrown by a step means the run was stopped, an ActionException that the step failed, and the two
 * leave Work by different ways. MarkWashPending divides a run: stopped before it, the sample is
 * measured again; stopped after it, only FinishRun is repeated. Parameters are guarded by m_lock,
 * the result text by m_textLock, the tie between run and action by run.lock; the instrument's data
 * lock comes before its tube lock.
 */
#include "minilx/actions/CViscAction.h"

#include "appcore/database/Sample.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "kincore/KinematicViscosity.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/record/RecordText.h"
#include "minilx/actions/CMotorControlStateMachine.h"
#include "minilx/actions/CWashStateMachine.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/actions/SensorStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>

namespace MINI_LX {

namespace {

// Positions in the row's constants ("Constant 1" ...), as every kinematic module stores them.
constexpr std::size_t kConstantC = 0, kConstantE = 1, kMaxPercent = 2, kFirstIndex = 3, kMaxAbsolute = 7;
// The averaged indices take constants 3 to 6, so that the last slot ends right before kMaxAbsolute
// at 7.
constexpr int kIndexSlots = 4;

// A function-local static is built on first use, so a module may register its editor while other
// statics are still being constructed.
std::mutex& EditorLock() {
    static std::mutex lock;
    return lock;
}

// Read and replaced only under EditorLock. It is empty until a module registers a window, and edit
// then answers false.
CViscAction::EditorWindow& RegisteredEditor() {
    static CViscAction::EditorWindow editor;
    return editor;
}

// A context "tray,position,flags": three parts, the third not empty.
struct Context {
    bool valid = false;
    int index = 0, position = 0;
};

// For "2,5,0" the commas stand at 1 and 3, giving index 2 and position 5; the position is parsed
// from "5,0", so ParseInt has to stop at the comma. "2,5," stays invalid because nothing follows
// the second comma. The ranges are left to begin.
Context ParseContext(const std::wstring& text) {
    Context context;
    const auto first = text.find(L',');
    if (first == std::wstring::npos)
        return context;
    const auto second = text.find(L',', first + 1);
    if (second == std::wstring::npos || second + 1 >= text.size())
        return context;
    context.index = LX_41::ParseInt(std::wstring_view(text).substr(0, first));
    context.position = LX_41::ParseInt(std::wstring_view(text).substr(first + 1));
    context.valid = true;
    return context;
}

} // namespace

// ---- State lines ----

int StateTokens::Int(std::size_t i) const { return LX_41::ParseInt(tokens.at(i)); }
// at throws std::out_of_range when the line has no such field, here as in Int, so readers of
// optional fields compare size() first.
double StateTokens::Real(std::size_t i) const { return LX_41::ParseDouble(tokens.at(i)); }

StateLine& StateLine::Int(int value) {
    text += std::to_wstring(value) + L'\t';
    return *this;
}
StateLine& StateLine::Real(double value) {
    text += LX_41::FormatFixed15(value) + L'\t';
    return *this;
}
StateLine& StateLine::Text(const std::wstring& value) {
    text += value + L'\t';
    return *this;
}

// Reads eight consecutive fields: with first = 3 the percent limit is field 3 and the use-percent
// flag field 10. The RSD settings are not among them and keep their defaults until ReadWashAndRsd.
DropCriteria CViscAction::ReadCriteria(const StateTokens& t, std::size_t first) {
    DropCriteria c;
    c.maxPercentDifference = t.Real(first);
    c.maxDeterminations = t.Int(first + 1);
    c.mode = t.Int(first + 2);
    c.requiredDeterminations = t.Int(first + 3);
    c.maxAbsoluteDifference = t.Real(first + 4);
    c.useAbsoluteDifference = t.Flag(first + 5);
    c.useGreater = t.Flag(first + 6);
    c.usePercentDifference = t.Flag(first + 7);
    return c;
}

// The order must match ReadCriteria field for field, and lines already kept depend on it. The
// flags go through Int and are written as 0 or 1.
void CViscAction::WriteCriteria(StateLine& line, const DropCriteria& c) {
    line.Real(c.maxPercentDifference).Int(c.maxDeterminations).Int(c.mode).Int(c.requiredDeterminations);
    line.Real(c.maxAbsoluteDifference).Int(c.useAbsoluteDifference).Int(c.useGreater).Int(c.usePercentDifference);
}

// The criteria are returned, not put into m_criteria, so that the caller can first complete them
// with ReadWashAndRsd. With wetTubeField = 2 they are read from fields 3 to 10.
DropCriteria CViscAction::ReadStateHead(const StateTokens& t, std::size_t wetTubeField) {
    SetConfigured(t.Flag(0));
    setSampleID(t.tokens[1]);
    m_wetTube.value = t.Flag(wetTubeField);
    return ReadCriteria(t, wetTubeField + 1);
}

// With skipWashField = 11, a line of 12 fields sets skip wash only, and the RSD pair needs at
// least 14. The two RSD fields are taken together or not at all; whatever the line lacks keeps its
// present value.
void CViscAction::ReadWashAndRsd(const StateTokens& t, std::size_t skipWashField, DropCriteria& criteria) {
    if (t.size() > skipWashField)
        m_skipWash.value = t.Flag(skipWashField);
    if (t.size() > skipWashField + 2) {
        criteria.useRsd = t.Flag(skipWashField + 1);
        criteria.maxRsd = t.Real(skipWashField + 2);
    }
}

void CViscAction::WriteWashAndRsd(StateLine& line) {
    line.Int(m_skipWash.value).Int(m_criteria.value.useRsd).Real(m_criteria.value.maxRsd);
}

// Both conditions are needed: a line that carries a temperature may be read on an instrument
// without the option, and then the tube record's value counts.
double CViscAction::ReadTargetTemperature(const StateTokens& t, std::size_t field) {
    C_Viscometer& instrument = Viscometer();
    return t.size() > field && HasOption(instrument, kFlagAMultiTemperature, 0) ? t.Real(field)
                                                                               : DefaultTargetTemperature(instrument);
}

// ---- The action ----

CViscAction::Run::Run(C_Viscometer& instrument, ActionWatcher* watcher, CBaseAction* action, std::wstring context)
    : ActionRun(instrument, watcher, action, std::move(context)) {}

CViscAction::CViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor)
    : CMiniLXAction(instrument, descriptionId), m_editor(editor) {
    // The map keeps plain pointers to these members and owns nothing; they are good for as long as
    // the action lives.
    Register(L"DropCriteria", m_criteria);
    Register(L"WetTube", m_wetTube);
    Register(L"PreHeat", m_preHeat);
    Register(L"SkipWash", m_skipWash);
}

// The worker uses members of this class, so it is stopped here, before they are destroyed.
CViscAction::~CViscAction() { StopWorker(); }

// An unknown name throws, while Param answers null for a known name whose value has another type.
ViscActionParamBase* CViscAction::GetParam(const std::wstring& name) {
    const auto found = m_params.find(name);
    if (found == m_params.end())
        throw InvalidException();
    return found->second;
}

void CViscAction::RegisterEditor(EditorWindow editor) {
    std::lock_guard guard(EditorLock());
    RegisteredEditor() = std::move(editor);
}

// One matching bit in either byte is enough. A mask of 0 matches nothing, which is how callers
// leave a byte out of the question.
bool CViscAction::HasOption(C_Viscometer& instrument, std::uint8_t flagsA, std::uint8_t flagsB) {
    std::lock_guard lock(instrument.Data());
    return (instrument.Data().flagsA & flagsA) || (instrument.Data().flagsB & flagsB);
}

double CViscAction::DefaultTargetTemperature(C_Viscometer& instrument) {
    double target = 0;
    {
        std::lock_guard lock(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        target = instrument.Data().tube.targetTemperature;
    }
    // Five decimals are kept: 37.7777777 becomes 3777777.77, is rounded to 3777778 and gives
    // 37.77778.
    return std::round(target * 100000.0) / 100000.0;
}

bool CViscAction::IsConfigured() {
    std::lock_guard guard(m_lock);
    return CBaseAction::configured();
}

void CViscAction::SyncWithInstrument(bool load) {
    std::lock_guard guard(m_lock);
    if (load)
        LoadDefaults();
    else
        StoreDefaults();
    // Set in both directions, so that a later getState, edit or begin keeps these values instead
    // of loading the defaults over them.
    SetConfigured(true);
}

// EndRun sets m_measured once the row is stored; from then on edit and begin refuse the action.
bool CViscAction::disabled() { return m_measured || CBaseAction::disabled(); }

std::wstring CViscAction::getDescription() {
    std::wstring result;
    {
        // The worker writes this text while others read it. It is copied under its own lock, which
        // is released before the services are called.
        std::lock_guard guard(m_textLock);
        result = m_resultText;
    }
    // A polymer row has no result text of its own (a blank's viscosity is no KV): its line says
    // that the row waits all the same.
    return m_waitingResult.line(Viscometer().Services(), result.empty() ? CMiniLXAction::getDescription() : result);
}

std::wstring CViscAction::WhyResultWaits() { return m_waitingResult.why(Viscometer().Services()); }

bool CViscAction::ResultInMemoryOnly() { return m_waitingResult.inMemoryOnly(Viscometer().Services()); }

void CViscAction::SetResultText(std::wstring text) {
    {
        std::lock_guard guard(m_textLock);
        m_resultText = std::move(text);
    }
    // Called after m_textLock is released: a monitor that asks for the description in answer needs
    // that same lock.
    Viscometer().Services().notifyMonitors();
}

std::wstring CViscAction::getState() {
    std::lock_guard guard(m_lock);
    if (!CBaseAction::configured())
        LoadDefaults();
    StateLine line;
    line.Int(CBaseAction::configured()).Text(getSampleID());
    WriteState(line);
    return line.text;
}

void CViscAction::setState(std::wstring line) {
    std::lock_guard guard(m_lock);
    // Parsing writes straight into the parameters, so it is refused during a run, before any field
    // is touched.
    if (m_run)
        Refuse(kStrRunning, {}, 0);
    const std::vector<std::wstring> tokens = LX_41::SplitFields(line, L'\t', std::size_t(-1));
    const std::size_t n = tokens.size();
    // The field count alone tells the old layouts from the present one. A new layout must
    // therefore never come to 13, 17 or 18 fields.
    if (n == 13 || n == 17 || n == 18)
        ParseOldState(tokens);
    else
        ParseState(tokens);
}

bool CViscAction::edit() {
    std::lock_guard guard(m_lock);
    if (m_run || disabled())
        Refuse(kStrCouldNotStart, {}, 0);
    if (!CBaseAction::configured())
        LoadDefaults();
    EditorWindow editor;
    {
        std::lock_guard editorGuard(EditorLock());
        // The function is copied so that EditorLock is free again before the window opens;
        // otherwise RegisterEditor would wait until the user closed it.
        editor = RegisteredEditor();
    }
    // No registered editor counts as not confirmed. Only an answer of 1 writes the defaults back
    // and marks the action configured.
    const bool ok = editor && editor(*this, m_editor) == 1;
    if (ok) {
        StoreDefaults();
        SetConfigured(true);
    }
    return ok;
}

// targetTemperature is not filled here and stays 0. SetActionTemperature and CheckResult both read
// it, so an action that uses them has to set it in its override.
void CViscAction::FillRunSettings(RunSettings& settings) {
    settings.criteria = m_criteria.value;
    // The efflux list and the row hold 20 determinations.
    settings.criteria.maxDeterminations = std::clamp(settings.criteria.maxDeterminations, 1, kMaxTimes);
    settings.wetTube = m_wetTube.value;
    settings.preHeat = m_preHeat.value;
    settings.skipWash = m_skipWash.value;
}

void CViscAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    C_Viscometer& instrument = Viscometer();
    const Context parsed = ParseContext(context);
    int trays = 1, positions = 0;
    {
        std::lock_guard data(instrument.Data());
        // At least 1, because the tray index is divided by this number below.
        trays = std::max(instrument.Data().trayCount, 1);
        positions = instrument.Data().traySize;
    }
    // The index wraps around the trays: with 3 trays, index 4 is tray 1. A negative index can
    // leave a negative remainder (-1 % 3 is -1), which the check below refuses.
    const int tray = parsed.index % trays;
    // Each refusal of begin goes through here, so all carry the action's name, the context, level
    // 1 and the archive mark.
    const auto refuse = [&](unsigned id) {
        ExceptionInfo info = ErrorRecord(
            platform::format::formatW(std::locale::classic(), LoadMiniLXString(id), getName()), context);
        info.level = 1;
        info.archived = true;
        throw ActionException(info);
    };
    if (!parsed.valid || tray < 0 || parsed.position < 0 || parsed.position >= positions)
        refuse(kStrInvalidContext);
    if (m_run || disabled())
        refuse(kStrRunning);
    if (!CBaseAction::configured())
        LoadDefaults();
    // The context is copied, not moved, because refuse still reads it if Start fails.
    auto run = std::make_shared<Run>(instrument, watcher, this, context);
    run->trayIndex = tray;
    run->sampleIndex = parsed.position;
    FillRunSettings(run->settings);
    // Nothing measured yet: a run that a Pause now stops before its work has begun leaves the sample
    // to be measured after the resume, not taken for done.
    if (!m_washPending)
        m_tube = 0;
    try {
        Start(run);
    } catch (const ActionException&) {
        refuse(kStrCouldNotStart);
    }
}

// A run without an action has been detached; what it still does must leave the action's state
// alone.
bool CViscAction::IsCurrent(ActionRun& run) {
    std::lock_guard guard(run.lock);
    return run.action != nullptr;
}

void CViscAction::SetTube(ActionRun& run, int tube) {
    if (IsCurrent(run))
        m_tube = tube;
}

int CViscAction::Position(ActionRun& run) const { return run.sampleIndex; }

// The text is loaded before the lock is taken. The watcher is then called with run.lock held, so
// it must not wait for a thread that needs this lock.
void CViscAction::NotifyStatus(ActionRun& run, unsigned stringId) {
    const std::wstring text = LoadMiniLXString(stringId);
    std::lock_guard guard(run.lock);
    if (run.watcher)
        run.watcher->actionStatus(run.context, text);
}

bool CViscAction::LoadTrayDefaults() {
    if (!IsTraySample()) {
        m_wetTube.value = m_preHeat.value = m_skipWash.value = false;
        return false;
    }
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard lock(instrument.Data().tube);
    const ViscometerSettings& tube = instrument.Data().tube;
    m_criteria.value = tube.drop;
    m_wetTube.value = tube.wetTube;
    m_preHeat.value = tube.preheat;
    m_skipWash.value = tube.skipWash;
    return true;
}

bool CViscAction::TubeOffersPreheat() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    return instrument.Data().tube.preheat;
}

void CViscAction::SetActionTemperature(ActionRun& run, const RunSettings& settings) {
    C_Viscometer& instrument = Viscometer();
    if (!HasOption(instrument, kFlagAMultiTemperature, 0) ||
        instrument.GetTargetTemperature() == settings.targetTemperature)
        return;
    // Handed on by address to the state machine, so it has to live until SetTemperature returns.
    CInstrReadyCondition ready;
    SetTemperature(run, settings.targetTemperature, false, ready, 2);
}

// False also covers a tray whose lock another thread holds and a tray record that cannot be had;
// LoadTrayDefaults then clears the flags and keeps the criteria.
bool CViscAction::IsTraySample() {
    C_Viscometer& instrument = Viscometer();
    const int trays = instrument.getTrayCount();
    for (int tray = 0; tray < trays; ++tray) {
        LX_41::TrayOfSampleActions* actions = nullptr;
        try {
            actions = static_cast<LX_41::TrayOfSampleActions*>(instrument.getTrayRecord(tray));
        } catch (const InvalidException&) {
            return false;
        }
        if (!actions)
            continue;
        // A tray's lock comes before an action's: a thread that does not hold it already looks no further.
        std::unique_lock trayLock(actions->Lock(), std::try_to_lock);
        if (!trayLock)
            continue;
        for (int i = 0; i < actions->GetSize(); ++i)
            if (actions->GetAt(i) == this)
                return true;
    }
    return false;
}

// ---- The worker ----

void CViscAction::Work(ActionRun& base) {
    // begin creates nothing but Run objects, which is what makes this cast valid.
    auto& run = static_cast<Run&>(base);
    const RunSettings& settings = run.settings;
    try {
        // Comes first, so that a run begun only to finish a wash neither resets the tube to 0 nor
        // stores a second row.
        if (WashOnly(run, settings))
            return;
        SetTube(run, 0);
        // A simulated lab pours what this line holds: a polymer solution, else the lab's sample.
        Viscometer().PourSimulatedSample(settings.polymer.concentration);
        Determinations d;
        // Only the measuring steps are covered. A failure while storing or washing is not turned
        // into a failed row, and an int thrown by a stopped step passes this catch and reaches the
        // outer one.
        try {
            PrepareTemperature(run, settings);
            PreheatStep(run, settings);
            const bool wetted = WetTubeStep(run, settings);
            RunDeterminations(run, d, settings, wetted);
            // Reached only when no step threw. Determinations that ran to the maximum without
            // agreement are valid here too; CheckResult marks their row instead.
            d.valid = true;
        } catch (const ActionException& failure) {
            // Level 0: the failed row is stored and the tube washed.
            TakeStepFailure(run, failure);
        }
        // StoreSample runs first, as the argument. A stop before this point repeats the
        // measurement, a stop after it only the wash, so the row is not stored twice.
        MarkWashPending(StoreSample(run, d, settings));
        FinishRun(run, settings);
        EndWashedRun(run);
    } catch (int) {
        // Aborted: the event is taken, so that the bath can still be sent back to its standby.
        run.stopSeen();
        RestoreTemperature(run);
        // Whatever RestoreTemperature caught inside is finished by now, so this rethrows the code
        // of the stop that brought us here.
        throw;
    }
}

// The bare throw needs the caller's catch to be active; without one it would end in
// std::terminate. After a level-0 failure d.valid is still false, and that leads StoreResult to
// the failed row.
void CViscAction::TakeStepFailure(ActionRun& run, const ActionException& failure) {
    SetTube(run, -1);
    if (failure.getInfo().level != 0) {
        if (IsCurrent(run))
            SetDisabled(true);
        throw;
    }
    Report(failure.getInfo());
}

bool CViscAction::StoreSample(ActionRun& run, const Determinations& d, const RunSettings& settings) {
    SetTube(run, -1);
    {
        C_Viscometer& instrument = Viscometer();
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        // Counted for failed rows as well, and before the archive is tried.
        ++instrument.Data().tube.samplesSinceCheck;
    }
    return StoreResult(run, d, settings);
}

// With everything stored the tube is 1, the action measured and the result 1. Otherwise tube and
// result are 0 and m_measured stays false, so begin accepts the action again.
void CViscAction::EndRun(ActionRun& run, bool allStored) {
    if (!IsCurrent(run))
        return;
    // A row that could not be kept leaves the sample to be run again.
    m_tube = allStored ? 1 : 0;
    m_measured = allStored;
    SetRunResult(allStored ? 1 : 0);
}

void CViscAction::MarkWashPending(bool allStored) {
    m_pendingStored = allStored;
    m_washStartsAgain = false; // nothing of this wash has begun yet
    // Set last, so that whoever sees the wash pending also finds the two values that describe it.
    m_washPending = true;
}

// Not reached when FinishRun throws. That is how a stopped wash stays pending for the next begin.
void CViscAction::EndWashedRun(ActionRun& run) {
    m_washPending = m_washStartsAgain = false;
    EndRun(run, m_pendingStored);
}

// The settings are those of the new run, so a skip wash chosen in the meantime applies. The end
// still follows m_pendingStored, the outcome of the rows stored earlier.
bool CViscAction::WashOnly(ActionRun& run, const RunSettings& settings) {
    if (!m_washPending)
        return false;
    SetTube(run, -1);
    FinishRun(run, settings);
    EndWashedRun(run);
    return true;
}

void CViscAction::OnFailure(const ActionException& failure, ActionRun& run) {
    // Unlike a stop, a failure gives up the pending wash: the next begin measures from the start.
    m_washPending = m_washStartsAgain = false; // the run ends with its failure
    Report(failure.getInfo());
    RestoreTemperature(run);
    // A second report after the failure's own: it names the sample whose run ended and the bulb in
    // use, and is archived at level 1.
    ExceptionInfo info = ErrorRecord(getSampleID() + LoadMiniLXString(kStrAbortedByError), run.context);
    info.level = 1;
    info.archived = true;
    {
        std::lock_guard lock(Viscometer().Data());
        info.bulb = Viscometer().Data().currentBulb;
    }
    Report(info);
}

void CViscAction::SetTemperature(ActionRun& run, double temperature, bool store, MachineStatusCondition& condition,
                                 int stepCode) {
    // Flags: byte 0 the store flag, byte 1 the tube state as the status text.
    RunStateMachine(run, CSetTargetTempStateMachine::Create(run, temperature, (store ? 1 : 0) | 0x100, &condition),
                    stepCode);
}

void CViscAction::PreheatStep(ActionRun& run, const RunSettings& settings) {
    if (!settings.preHeat)
        return;
    C_Viscometer& instrument = Viscometer();
    if (HasOption(instrument, C_Viscometer::kFlagAMotorTray, 0)) {
        RunStateMachine(run, CMotorControlStateMachine::Create(run, Position(run), 2, 1), 13);
    } else {
        InstrumentStatus status;
        instrument.GetStatusSnapshot(status);
        if (!status.cupUp) {
            // Without a motor tray the cup has to be inserted by hand. The prompt stays open while
            // the status is read again every kStepPeriod.
            instrument.ShowPrompt(kStrInsertCup, true);
            bool going = true;
            for (;;) {
                instrument.GetStatusSnapshot(status);
                if (status.cupUp)
                    break;
                going = run.sleepUntil(instrument.Clock().now() + std::chrono::milliseconds(CStateMachine::kStepPeriod));
                if (!going)
                    break;
            }
            // The prompt is closed on both ways out of the loop, before a stop is thrown on.
            instrument.ClosePrompt();
            if (!going)
                throw 14;
        }
    }
    NotifyStatus(run, kStrPreheat);
    std::uint16_t seconds = 0;
    {
        // The time is copied out so that neither lock is held during the sleep below.
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        seconds = instrument.Data().tube.preheatTime;
    }
    if (!run.sleepUntil(instrument.Clock().now() + std::chrono::seconds(seconds)))
        throw 15;
}

// The answer goes on to RunDeterminations, which marks its first fill as one of a dry tube only
// when no wetting was done.
bool CViscAction::WetTubeStep(ActionRun& run, const RunSettings& settings) {
    if (!settings.wetTube)
        return false;
    C_Viscometer& instrument = Viscometer();
    const int firmware = instrument.FirmwareHundredths();
    // Here the tube is wetted by a whole test run with number -1 and a null result, so its efflux
    // time counts nowhere.
    if (firmware < 200) {
        RunStateMachine(run, CTestStateMachine::Create(run, Position(run), -1, 0x0101, nullptr), 7);
        return true;
    }
    const bool single = HasOption(instrument, 0, C_Viscometer::kFlagBSingleBulbTube);
    const bool lowOrOptical = HasOption(instrument, C_Viscometer::kFlagALowTemperature, C_Viscometer::kFlagBOpticalSensors);
    // The conditional takes the whole expression before it. Firmware 219 with a single-bulb tube
    // gives 1, and so does 218 with low temperature or optical sensors; 219 with optical sensors
    // alone gives 3.
    const int pull = (firmware >= 219 && single) || (firmware < 219 && lowOrOptical) ? 1 : 3;
    RunStateMachine(run, CManualPullOilStateMachine::Create(run, 0.0, 1, pull, 1), 3);
    RunStateMachine(run, CManualDrainOilStateMachine::Create(run), 6);
    return true;
}

// Fills d as it goes, so times, temperatureSum and made hold what was measured so far even when a
// later step throws. made grows with temperatureSum, as StoreResult divides one by the other.
void CViscAction::RunDeterminations(ActionRun& run, Determinations& d, const RunSettings& settings, bool wetted) {
    const DropCriteria& criteria = settings.criteria;
    const int required = criteria.Required();
    for (int i = 0; i < criteria.maxDeterminations; ++i) {
        TestRunResult result;
        // Byte 0: the first fill of a dry tube.
        const int flags = i == 0 && !wetted ? 1 : 0;
        RunStateMachine(run, CTestStateMachine::Create(run, Position(run), i, flags, &result), 8);
        if (int(d.times.size()) < kMaxTimes)
            d.times.push_back(result.effluxTime);
        d.temperatureSum += result.meanTemperature;
        ++d.made;
        EvaluationRecord record;
        record.count = int(d.times.size());
        std::copy(d.times.begin(), d.times.end(), record.times.begin());
        // The newest time takes the last of the required index slots: with 3 required and a fourth
        // time just made, index[2] is 3. MeanEffluxTime later reads slots 0 to required - 1 of the
        // accepted record, so required must be at least 1.
        record.index[std::size_t(required - 1)] = record.count - 1;
        d.accepted = criteria.Evaluate(record);
        if (d.accepted)
            return;
        // No wait after the last determination, since no further fill follows it.
        if (i + 1 < criteria.maxDeterminations)
            WaitBetweenDeterminations(run, result.hostTime);
    }
}

void CViscAction::WaitBetweenDeterminations(ActionRun& run, std::uint32_t hostTime) {
    C_Viscometer& instrument = Viscometer();
    if (instrument.IsLowTemperature())
        return;
    NotifyStatus(run, kStrClearingTube);
    std::uint8_t percent = 0;
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        percent = instrument.Data().tube.maxTubeEmpty;
    }
    // A share of the test's duration: 200000 ms at 50 percent waits 100000 ms. The product is
    // formed in 64 bits, because 32 bits would overflow for long tests.
    const auto wait = std::chrono::milliseconds(std::uint64_t(hostTime) * percent / 100);
    // The same code RunDeterminations gives its test step, so a stop in the wait is told like one
    // in the test.
    if (!run.sleepUntil(instrument.Clock().now() + wait))
        throw 8;
}

// Without an accepted set, 5 times and 2 required average indices 3 and 4. With 1 time and 3
// required the candidates are -2, -1 and 0; only 0 exists, so the mean is that one time, divided
// by 1 and not by 3.
double CViscAction::MeanEffluxTime(const std::optional<EvaluationRecord>& accepted, const std::vector<double>& times,
                                   const DropCriteria& criteria, std::vector<int>* indices) {
    const int required = criteria.Required();
    const int count = int(times.size());
    double sum = 0;
    int used = 0;
    for (int k = 0; k < required; ++k) {
        const int index = accepted ? accepted->index[std::size_t(k)] : count - required + k;
        // Fewer times than required: only those that exist count.
        if (index < 0 || index >= count)
            continue;
        sum += times[std::size_t(index)];
        ++used;
        if (indices)
            indices->push_back(index);
    }
    return used ? sum / used : 0.0;
}

double CViscAction::AverageIntoRow(Sample& sample, const Determinations& d, const DropCriteria& criteria) {
    std::vector<int> indices;
    const double t = MeanEffluxTime(d.accepted, d.times, criteria, &indices);
    for (int k = 0; k < kIndexSlots; ++k)
        sample.constants[kFirstIndex + std::size_t(k)] = 0;
    // The indices count from 0 and close up from the first slot: accepted indices 1 and 3 put 1
    // into constant slot 3 and 3 into slot 4, and the slots after them keep the 0 set above.
    for (std::size_t k = 0; k < indices.size(); ++k)
        sample.constants[kFirstIndex + k] = indices[k];
    sample.averageDatum = t;
    return t;
}

// sample.bulb counts from 1 and must be set before the call; bulb 2 reads c[1] and e[1]. A limit
// that is switched off is stored as 0, whatever value the criteria still hold.
void CViscAction::FillTubeColumns(Sample& sample, const DropCriteria& criteria, const ViscometerSettings& tube) {
    const std::size_t bulb = std::size_t(sample.bulb - 1);
    sample.constants[kConstantC] = tube.c[bulb];
    sample.constants[kConstantE] = tube.e[bulb];
    sample.constants[kMaxPercent] = criteria.usePercentDifference ? criteria.maxPercentDifference : 0.0;
    sample.constants[kMaxAbsolute] = criteria.useAbsoluteDifference ? criteria.maxAbsoluteDifference : 0.0;
}

void CViscAction::FillFailedRow(Sample& sample, const DropCriteria& criteria, const ViscometerSettings& tube) {
    sample.averageDatum = 0;
    sample.averageViscosity = 0;
    // Replaces the mean StoreResult may already have entered from determinations made before the
    // failure.
    sample.averageTemperature = kFailureTemperature;
    sample.valid = 0;
    FillTubeColumns(sample, criteria, tube);
    for (int k = 0; k < criteria.Required(); ++k)
        sample.constants[kFirstIndex + std::size_t(k)] = 0;
    sample.data[0] = 0;
}

void CViscAction::CopyTimes(Sample& sample, const Determinations& d) {
    for (std::size_t i = 0; i < d.times.size(); ++i)
        sample.data[i] = d.times[i];
}

void CViscAction::ComputeResult(Sample& sample, const Determinations& d, const RunSettings& settings,
                                const ViscometerSettings& tube) {
    // The order matters: the mean time comes first, then FillTubeColumns, since the constants for
    // the viscosity are read back from the row.
    const double t = AverageIntoRow(sample, d, settings.criteria);
    FillTubeColumns(sample, settings.criteria, tube);
    const double c = sample.constants[kConstantC], b = sample.constants[kConstantE];
    sample.averageViscosity = t > 0 ? KV_COMMON::KinematicViscosity(c, b, t) : 0.0;
    CopyTimes(sample, d);
    // Checked once the row holds its temperature and identification, which the reports quote. A
    // row that fails is still stored with its viscosity and shown as a result.
    sample.valid = CheckResult(sample, d, settings) ? 1 : 0;
    SetResultText(platform::format::formatW(std::locale::classic(), LoadMiniLXString(kStrResult),
                                            sample.averageViscosity));
}

void CViscAction::FillFailedResult(Sample& sample, const RunSettings& settings, const ViscometerSettings& tube) {
    FillFailedRow(sample, settings.criteria, tube);
    SetResultText(LoadMiniLXString(kStrTestFailure));
}

// Both tests are made even when the first fails, so a row can bring two reports.
bool CViscAction::CheckResult(const Sample& sample, const Determinations& d, const RunSettings& settings) {
    bool valid = true;
    if (!d.accepted) {
        ReportSample(sample, LoadMiniLXString(kStrNoAgreement));
        valid = false;
    }
    // The small addition keeps binary rounding from failing a difference of exactly the tolerance:
    // for a target of 40.00, a mean of 40.05 passes and 40.06 does not.
    if (std::fabs(settings.targetTemperature - sample.averageTemperature) > kTemperatureTolerance + 1e-9) {
        ReportSample(sample, LoadMiniLXString(kStrTemperatureSwing));
        valid = false;
    }
    return valid;
}

void CViscAction::ReportSample(const Sample& sample, const std::wstring& reason) {
    C_Viscometer& instrument = Viscometer();
    ExceptionInfo info;
    info.reason = reason;
    info.level = 0;
    info.archived = true;
    info.source = &instrument;
    info.instrumentType = instrument.getType();
    info.instrument = instrument.getName();
    info.technician = instrument.Services().userName();
    info.sampleID = sample.description;
    info.tray = sample.trayPosition;
    // The row's tray field holds the tube's serial number (see StoreResult); the tray's place in
    // the instrument is trayPosition.
    info.tubeID = sample.tray;
    info.sample = sample.cup;
    info.bulb = sample.bulb;
    Report(info);
}

bool CViscAction::StoreResult(ActionRun& run, const Determinations& d, const RunSettings& settings) {
    NotifyStatus(run, kStrWritingData);
    C_Viscometer& instrument = Viscometer();
    Sample sample;
    sample.description = getSampleID();
    sample.technician = instrument.Services().userName();
    sample.instrumentType = instrument.getType();
    sample.instrument = instrument.getName();
    // Tray and cup count from 1 in the row and from 0 in the run.
    sample.trayPosition = std::int16_t(run.trayIndex + 1);
    sample.cup = std::int16_t(run.sampleIndex + 1);
    ViscometerSettings tube;
    {
        std::lock_guard data(instrument.Data());
        // No bulb reached: the constants of bulb 1.
        sample.bulb = std::int16_t(std::clamp<int>(instrument.Data().currentBulb, 1, 2));
        // Taken as a copy, so that the whole row is computed from one state of the record and
        // without holding the lock.
        tube = instrument.Data().tube;
    }
    sample.tray = tube.serialNumber;
    if (d.made > 0)
        sample.averageTemperature = d.temperatureSum / d.made;
    // Times from a run broken off by a failed step are not averaged: without d.valid the row is a
    // failed one, however many were made.
    if (d.valid && !d.times.empty())
        ComputeResult(sample, d, settings, tube);
    else
        FillFailedResult(sample, settings, tube);
    // A failed archive is reported, not thrown. The wash still follows, and EndRun then leaves the
    // action to be run again.
    try {
        instrument.Services().storeSample(sample);
        m_waitingResult.stored(instrument.Services(), sample);
    } catch (const ArchiveException& failure) {
        // A result that could not be kept must reach the technician with what it concerns.
        ReportSample(sample, failure.getInfo().reason);
        return false;
    }
    return true;
}

void CViscAction::FinishRun(ActionRun& run, const RunSettings& settings) {
    C_Viscometer& instrument = Viscometer();
    // Comes before the skip-wash check, so the bath returns to standby whether or not a wash
    // follows.
    if (instrument.IsLowTemperature() && instrument.GetTargetTemperature() != kStandbyTemperature) {
        CInstrEquilibratingCondition equilibrating(true);
        SetTemperature(run, kStandbyTemperature, true, equilibrating, 12);
    }
    if (settings.skipWash)
        return;
    std::uint32_t solvents = CWashStateMachine::kSolventA | CWashStateMachine::kSolventB;
    std::uint16_t options = CWashStateMachine::kPrompt;
    if (HasOption(instrument, 0, C_Viscometer::kFlagBThreeSolvents))
        solvents |= CWashStateMachine::kSolventC;
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        if (instrument.Data().tube.pauseBeforeWash)
            options |= CWashStateMachine::kReleaseCup;
    }
    auto wash = CWashStateMachine::Create(run, solvents, options);
    if (m_washStartsAgain)
        wash->ShowUntilBegun(LoadMiniLXString(kStrWashStartsAgain));
    // Set once the instrument has begun the wash. If the run is stopped after that, the next one
    // finds the flag and shows the text above; a stop before it leaves no such message.
    wash->OnBegun([this] { m_washStartsAgain = true; });
    RunStateMachine(run, std::move(wash), 9);
    // Reached only when the wash ran to its end; a stop or failure leaves by an exception, and
    // skip wash returns earlier, so the mark stays in both cases.
    APPCORE::clearTubeUnwashed(instrument, 0);
}

// Nothing these handlers catch gets out: the callers are already dealing with a failure or a stop,
// and that one has to be carried through.
void CViscAction::RestoreTemperature(ActionRun& run) {
    C_Viscometer& instrument = Viscometer();
    if (!instrument.IsLowTemperature() || instrument.GetTargetTemperature() == kStandbyTemperature)
        return;
    try {
        CInstrAnyCondition any;
        SetTemperature(run, kStandbyTemperature, true, any, 10);
    } catch (const ActionException& failure) {
        Report(failure.getInfo());
    } catch (int) {
        // Stopped again: the instrument keeps its set point.
    }
}

} // namespace MINI_LX
