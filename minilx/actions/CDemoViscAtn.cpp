/*
 * Plays a viscosity determination for show: valve outputs are switched on timers, and the chosen
 * drop time goes through the usual evaluation, storing and wash. Work runs one CDemoStateMachine
 * per determination; its states lead from a free tube and a ready instrument through a raised cup
 * to pull, hold and drop, and the last one fills the Result that Work reads. Each state holds its
 * successor as a callback, so the next step is built, and its data read, only at the transition.
 */
#include "minilx/actions/CDemoViscAtn.h"

#include "minilx/driver/C_Viscometer.h"
#include "viscocommon/ActionException.h"

#include <algorithm>

namespace MINI_LX {

namespace {

constexpr std::uint8_t kTubeIdle = 0, kTubeDrained = 7, kTubeEmpty = 18, kMotorsFirst = 25, kMotorsLast = 28;

// Stays until the time has passed since the state began, then moves on.
class CDemoWaitState : public CState {
public:
    CDemoWaitState(CStandardStateMachine& machine, long long ms, NextState next)
        : CState(machine), m_ms(ms), m_next(std::move(next)) {}
    CState* execute(ActionRun&) override {
        // Once cancelled, the state ends with null and m_next is not called, so the Result is not
        // filled in.
        if (cancelled())
            return nullptr;
        // A time of 0 is allowed: the comparison then holds at the first call and the state moves
        // on at once.
        return m_machine.Elapsed(m_start) >= m_ms ? m_next() : this;
    }

private:
    const long long m_ms;
    NextState m_next;
};

// A free tube at the start of a determination; the motors still moving are waited for.
class CDemoStartState : public CState {
public:
    CDemoStartState(CStandardStateMachine& machine, NextState next) : CState(machine), m_next(std::move(next)) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        const std::uint8_t tube = m_machine.Instrument().GetTubeStatus();
        if (tube == kTubeIdle || tube == kTubeDrained || tube == kTubeEmpty)
            return m_next();
        if (tube >= kMotorsFirst && tube <= kMotorsLast)
            return this;
        fail(CDemoStateMachine::kTextTubeInUse);
    }

private:
    NextState m_next;
};

// Waits for the ready bit alone; the other bits of the instrument status do not matter here.
class CDemoReadyState : public CState {
public:
    CDemoReadyState(CStandardStateMachine& machine, NextState next) : CState(machine), m_next(std::move(next)) {}
    CState* execute(ActionRun&) override {
        if (cancelled())
            return nullptr;
        return m_machine.Instrument().GetInstrumentStatus() & C_Viscometer::kStatusReady ? m_next() : this;
    }

private:
    NextState m_next;
};

} // namespace

// Times arrive in whole seconds and are kept in milliseconds. The result may be null; the machine
// then runs without reporting.
CDemoStateMachine::CDemoStateMachine(ActionRun& run, int pullSeconds, int dropSeconds, Result* result)
    : CStandardStateMachine(run, {683, 684, 687, 686}), m_pull(pullSeconds * 1000LL), m_drop(dropSeconds * 1000LL),
      m_result(result) {
    // A fault of the tube (class 0x20) stops the tray where it is: the next sample would meet it too.
    PauseTrayOn(0x20);
    Start(new CDemoStartState(*this, [this]() -> CState* {
        return new CDemoReadyState(*this, [this]() -> CState* {
            return new CDemoWaitState(*this, 1000, [this] { return AfterStart(); });
        });
    }));
}

// A cup that is already up goes straight to the pull. Otherwise both kinds of instrument wait for
// it, but only one without the tray option asks the operator to insert it.
CState* CDemoStateMachine::AfterStart() {
    if (Snapshot().cupUp)
        return Pull();
    if (!HasTrayOption())
        Instrument().ShowPrompt(CViscAction::kStrInsertCup, true);
    return new CWaitCupUpState(*this, [this] { return Pull(); });
}

namespace {

// The bits are captured by value, so the command carries the pattern passed in here whatever
// m_bits becomes later.
CState* SetBits(CDemoStateMachine& machine, std::uint8_t bits, NextState next) {
    return new CSendCommandState(
        machine, {L"CSB", L"SB", CStandardStateMachine::kTextBadResponse},
        [bits](C_Viscometer& v, CommandClient* c) { return v.QueueCommand(bits, c); }, std::move(next));
}

} // namespace

CState* CDemoStateMachine::Pull() {
    m_bits ^= kPullBits;
    return SetBits(*this, m_bits, [this]() -> CState* { return new CDemoWaitState(*this, m_pull, [this] { return Hold(); }); });
}

CState* CDemoStateMachine::Hold() {
    long long soak = 0;
    {
        // The soak time is copied under both locks, data first and then tube, so neither is held
        // while the states wait.
        std::lock_guard data(Instrument().Data());
        std::lock_guard tube(Instrument().Data().tube);
        soak = Instrument().Data().tube.soak[1] * 1000LL;
    }
    // The pull left 0x0F, so toggling 0x05 gives 0x0A: two of the four outputs stay on for the
    // soak, until the zero sent after it starts the drop.
    m_bits ^= kHoldBits;
    return SetBits(*this, m_bits, [this, soak]() -> CState* {
        return new CDemoWaitState(*this, soak, [this]() -> CState* {
            m_bits = 0;
            return SetBits(*this, m_bits, [this] { return Drop(); });
        });
    });
}

CState* CDemoStateMachine::Drop() {
    const InstrumentStatus first = Snapshot();
    m_first = first.bathTemperature;
    m_lastReading = first.bathReading;
    return new CDemoWaitState(*this, m_drop, [this]() -> CState* {
        const InstrumentStatus last = Snapshot();
        int readings = 1;
        double sum = 0;
        // The end temperature counts only when a new reading has arrived. With 40.00 at the start
        // and 40.02 at the end, sum is -0.02 and readings 2, so the mean is 40.01; without a new
        // reading it stays 40.00.
        if (last.bathReading != m_lastReading) {
            sum += m_first - last.bathTemperature;
            ++readings;
        }
        if (m_result) {
            m_result->effluxTime = double(m_drop) / 1000.0;
            m_result->meanTemperature = m_first - sum / readings;
        }
        return nullptr;
    });
}

std::unique_ptr<CDemoViscAtn> CDemoViscAtn::Create(C_Viscometer& instrument) {
    return std::make_unique<CDemoViscAtn>(instrument);
}

CDemoViscAtn::CDemoViscAtn(C_Viscometer& instrument) : CViscAction(instrument, kStrDescription, kDemo) {
    Register(L"PullTime", m_pullTime);
    Register(L"DropTime", m_dropTime);
    SetConfigured(false);
}

// The worker is stopped here, while the members and the Work override it uses still exist.
CDemoViscAtn::~CDemoViscAtn() { StopWorker(); }

void CDemoViscAtn::LoadDefaults() {
    C_Viscometer& instrument = Viscometer();
    if (IsTraySample()) {
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        const ViscometerSettings& tube = instrument.Data().tube;
        m_criteria.value = tube.drop;
        m_pullTime.value = tube.demoPullTime;
        m_dropTime.value = tube.demoDropTime;
    } else {
        m_pullTime.value = kDefaultPull;
        m_dropTime.value = kDefaultDrop;
    }
}

void CDemoViscAtn::StoreDefaults() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard lock(instrument.Data().tube);
    instrument.Data().tube.demoPullTime = m_pullTime.value;
    instrument.Data().tube.demoDropTime = m_dropTime.value;
}

std::wstring CDemoViscAtn::getState() {
    std::lock_guard guard(m_lock);
    // The base flag is asked by its qualified name because configured() in this class always
    // answers true. Until the action is configured, each call reloads the defaults before writing
    // them.
    if (!CBaseAction::configured())
        LoadDefaults();
    StateLine line;
    line.Int(CBaseAction::configured()).Text(getSampleID()).Int(m_pullTime.value).Int(m_dropTime.value);
    return line.text;
}

void CDemoViscAtn::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    if (t.size() < 4)
        return;
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_pullTime.value = t.Int(2);
    m_dropTime.value = t.Int(3);
}

void CDemoViscAtn::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    // The base call has to come first, as these lines replace values it may have filled in.
    settings.wetTube = settings.preHeat = settings.skipWash = false;
    settings.targetTemperature = DefaultTargetTemperature(Viscometer());
    m_runPull = m_pullTime.value;
    m_runDrop = m_dropTime.value;
}

void CDemoViscAtn::Work(ActionRun& base) {
    auto& run = static_cast<Run&>(base);
    const RunSettings& settings = run.settings;
    const int pull = m_runPull, drop = m_runDrop;
    try {
        if (WashOnly(run, settings))
            return;
        SetTube(run, 0);
        Determinations d;
        try {
            const DropCriteria& criteria = settings.criteria;
            for (int i = 0; i < criteria.maxDeterminations; ++i) {
                CDemoStateMachine::Result result;
                RunStateMachine(run, std::make_unique<CDemoStateMachine>(run, pull, drop, &result), 8);
                // Times beyond kMaxTimes are dropped, which bounds the copy into the record below;
                // the temperature sum and made still count every determination.
                if (int(d.times.size()) < kMaxTimes)
                    d.times.push_back(result.effluxTime);
                d.temperatureSum += result.meanTemperature;
                ++d.made;
                EvaluationRecord record;
                record.count = int(d.times.size());
                std::copy(d.times.begin(), d.times.end(), record.times.begin());
                // The slot of the last required time points at the newest one: with 2 required and
                // 3 times so far, index[1] is 2.
                record.index[std::size_t(criteria.Required() - 1)] = record.count - 1;
                d.accepted = criteria.Evaluate(record);
                if (d.accepted)
                    break;
                // The tube clears for a third of the drop, stretched by the tube's empty time.
                if (i + 1 < criteria.maxDeterminations)
                    WaitBetweenDeterminations(run, std::uint32_t(drop * 1000 / 3));
            }
            // Reached only when no step failed; after a failure taken below, the sample is stored
            // without this line having run.
            d.valid = true;
        } catch (const ActionException& failure) {
            TakeStepFailure(run, failure);
        }
        MarkWashPending(StoreSample(run, d, settings));
        // The loop does not wait after its last determination, so the tube gets its clearing time
        // here: a 4 s drop gives 4000 / 3 = 1333 ms.
        WaitBetweenDeterminations(run, std::uint32_t(drop * 1000 / 3));
        FinishRun(run, settings);
        EndWashedRun(run);
    } catch (int) {
        run.stopSeen();
        throw;
    }
}

} // namespace MINI_LX
