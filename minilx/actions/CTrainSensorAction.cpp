/*
 * Runs a sensor training from start to clean-up on a worker thread. begin parses the context into
 * the action, copies the values into a Run and starts the worker, which from then on reads that
 * copy. Work takes the run through homing, the optional wash, prepare, learn and adjust, and ends
 * with restore, whichever way the earlier steps finished. A stop travels through these steps as a
 * thrown int, a fault as an ActionException. m_working stays set until the restore is over, and
 * m_restoreLock lets Close reach a restore that is under way.
 */
#include "minilx/actions/CTrainSensorAction.h"

#include "legacy/record/RecordText.h"
#include "minilx/actions/CMotorControlStateMachine.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/actions/SensorStateMachines.h"
#include "minilx/actions/TestStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <limits>

namespace MINI_LX {

namespace {

// Trip point levels of the pull before the adjustment: the lower one where the oil is thin (at and
// above 100 degrees F) and for optical sensors.
constexpr double kThinOilLevel = 250.0, kTripLevel = 550.0;
constexpr double kThinOilFrom = 37.78; // degrees C
constexpr int kStoreSetPoint = 1;      // CSetTargetTempStateMachine flags: store, show the status bits

} // namespace

CTrainSensorAction::CTrainSensorAction(C_Viscometer& instrument)
    : CMiniLXAction(instrument, kStrDescription, kSensorTraining) {}

// Final destructors have to call this first, because the worker calls learn, adjust and restore
// through the virtual table and needs the derived object whole until it has ended. m_closing and
// m_restoring share one lock with the worker's switch to its restore: either the worker has
// published its run and it is stopped here, or it will find m_closing set and leave the earlier
// stop in force.
void CTrainSensorAction::Close() {
    {
        std::lock_guard guard(m_restoreLock);
        m_closing = true;
        if (m_restoring)
            m_restoring->stop();
    }
    StopWorker();
}

std::unique_ptr<CTrainSensorAction> CTrainSensorAction::Create(C_Viscometer& instrument) {
    if (instrument.IsLowTemperature())
        return std::make_unique<CLTTrainSensors>(instrument);
    return std::make_unique<CTrainSensors>(instrument);
}

// Builds a whole action just to ask its name; on a low-temperature model that constructor takes
// the record and tube locks.
std::wstring CTrainSensorAction::GetActionName(C_Viscometer& instrument) {
    return Create(instrument)->getName();
}

void CTrainSensorAction::Take(const TubeContext& context) {
    m_trayNumber = context.trayNumber;
    m_trayIndex = context.trayIndex;
    m_position = context.position;
    m_washFirst = context.flags & kFlagWashFirst;
    m_skipLearned = context.flags & kFlagSkipLearned;
}

bool CTrainSensorAction::parseContext(const std::wstring& context) {
    const auto parsed = ParseTubeContext(context);
    if (parsed)
        Take(*parsed);
    return parsed.has_value();
}

void CTrainSensorAction::FillRun(Run& run) const {
    run.trayIndex = m_trayIndex;
    run.sampleIndex = m_position;
    run.washFirst = m_washFirst;
    run.skipLearned = m_skipLearned;
}

// The context is parsed before the running check, so a begin refused as running has already
// replaced the action's own fields. The run in progress is not touched, since it works from the
// values copied into its Run.
void CTrainSensorAction::begin(ActionWatcher* watcher, std::wstring context) {
    std::lock_guard guard(m_lock);
    if (!parseContext(context))
        Refuse(kStrInvalidContext, context, 1);
    auto record = std::make_shared<Run>(Viscometer(), watcher, this, context);
    FillRun(*record);
    // TryHoldInstrument comes last so that the instrument is not taken when one of the first two
    // checks already refuses.
    if (m_run || m_working || !TryHoldInstrument(record.get(), true))
        Refuse(kStrRunning, context, 1);
    // Set before the worker starts, because the worker clears it at its end. Set afterwards, it
    // could overwrite the clearing of a quick run, and each later begin would be refused.
    m_working = true;
    try {
        Start(record);
    } catch (...) {
        // No worker exists to clear the flag, so it is taken back here.
        m_working = false;
        throw;
    }
}

void CTrainSensorAction::Marker(ActionRun& run, const wchar_t* marker) {
    SendRunStatus(run, marker, {});
}

void CTrainSensorAction::Wash(Run& run, int stepCode) {
    CWashAction::RunWash(run, false, false, stepCode);
}

void CTrainSensorAction::Work(ActionRun& base) {
    // The cast holds because begin makes its record as a Run.
    Run& run = static_cast<Run&>(base);
    try {
        RunStateMachine(run, CMotorControlStateMachine::Create(run, -1, 0, 0), kStepHome);
        if (run.washFirst) {
            Wash(run, kStepWashFirst);
            SendRunStatus(run, run.context, LoadMiniLXString(kStrPreparing));
            // A false return means the wait was cut short by a stop. It is turned into the same
            // int that an aborted machine throws, so both end in the catch below.
            if (!run.sleepUntil(run.instrument.Clock().now() + kSettleTime))
                throw int(kStepWashFirst);
        }
        prepare(run);
        learn(run);
        adjust(run);
    } catch (const ActionException& failure) {
        OnFailure(failure, run);
    } catch (int) {
        // Stopped: the restore still runs.
    }
    {
        // A stop of the training is not one of its restore; closing the action stops both.
        std::lock_guard guard(m_restoreLock);
        if (!m_closing)
            run.stopSeen();
        // Published under the same lock as the m_closing test, which leaves no moment in which
        // Close could miss both.
        m_restoring = &run;
    }
    // Just the int of a stop is caught here; an override of restore has to deal with its own
    // ActionException, as CLTTrainSensors does.
    try {
        restore(run);
    } catch (int) {
    }
    {
        std::lock_guard guard(m_restoreLock);
        // Cleared under the lock before the worker lets go of the run, so Close cannot call stop
        // on a record that is gone.
        m_restoring = nullptr;
    }
    m_working = false;
}

void CTrainSensorAction::OnFailure(const ActionException& failure, ActionRun& run) {
    CMiniLXAction::OnFailure(failure, run);
    Report(TubeErrorRecord(getDescription() + LoadMiniLXString(kStrAbortedByError), run));
}

// ---- At the set point ----

void CTrainSensors::learn(Run& run) {
    C_Viscometer& instrument = Viscometer();
    // Skipping also skips the LEARNED marker; the adjustment still follows.
    if (run.skipLearned && instrument.IsSensorLearnedAt(instrument.GetTargetTemperature()))
        return;
    RunStateMachine(run, CLearnSensorStateMachine::Create(run), kStepLearn);
    Marker(run, kLearned);
}

void CTrainSensors::adjust(Run& run) {
    C_Viscometer& instrument = Viscometer();
    const int firmware = instrument.FirmwareHundredths();
    std::uint8_t flagsA = 0, flagsB = 0;
    {
        // Both flag bytes are copied under one lock, so they belong together, and the lock is free
        // again before the long machines run.
        std::lock_guard lock(instrument.Data());
        flagsA = instrument.Data().flagsA;
        flagsB = instrument.Data().flagsB;
    }
    const bool optical = flagsB & C_Viscometer::kFlagBOpticalSensors;
    // These firmwares adjust optical sensors by their trip point alone.
    if (firmware >= 217 && firmware < 222 && optical) {
        RunStateMachine(run, CSetOpticalTripPointsStateMachine::Create(run, kThinOilLevel), kStepPull);
        return;
    }
    RunStateMachine(run, CMotorControlStateMachine::Create(run, 1, 0, 0), kStepMoveTray);
    const bool singleBulb = flagsB & C_Viscometer::kFlagBSingleBulbTube;
    const bool low = flagsA & C_Viscometer::kFlagALowTemperature;
    // Firmware 220 with a single bulb tube gives 1, without one 3; firmware 218 gives 1 on a
    // low-temperature model, else 3. Optical sensors matter here just below 217, since 217 and 218
    // have already returned above.
    const int pullCode = (firmware >= 219 && singleBulb) || (firmware < 219 && (low || optical)) ? 1 : 3;
    // The condition groups as (temperature or optical): 40.0 gives 250, 25.0 gives 550, and 25.0
    // with optical sensors gives 250.
    const double level =
        instrument.GetTargetTemperature() >= kThinOilFrom || optical ? kThinOilLevel : kTripLevel;
    RunStateMachine(run, CTrainingPullOilStateMachine::Create(run, level, pullCode), kStepPull);
    RunStateMachine(run, CThermalSoakStateMachine::Create(run), kStepSoak);
    RunStateMachine(run, CAdjustTripPointsStateMachine::Create(run), kStepAdjust);
    Marker(run, kAdjusted);
    Wash(run, kStepFinalWash);
}

// ---- At a list of low temperatures ----

CLTTrainSensors::CLTTrainSensors(C_Viscometer& instrument) : CTrainSensorAction(instrument) {
    ViscometerData& data = instrument.Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    // Serves as the training time until a context brings its own.
    m_trainingTime = data.tube.soak[0];
}

bool CLTTrainSensors::parseContext(const std::wstring& context) {
    // Cleared first, so a refused context leaves an empty list and not the previous one.
    m_temperatures.clear();
    const auto parsed = ParseTubeContext(context);
    if (!parsed)
        return false;
    // The search starts at the flags, so these are the commas before and after the seconds. In
    // "0,3,1,600,-20|-30|" they stand at 5 and 9.
    const std::size_t third = context.find(L',', parsed->flagsAt);
    const std::size_t fourth = third == std::wstring::npos ? third : context.find(L',', third + 1);
    if (fourth == std::wstring::npos)
        return false;
    Take(*parsed);
    const std::wstring_view text(context);
    // The text handed over runs on past the seconds, so the parse relies on ParseInt ending at the
    // comma. The result is kept in 16 bits: 65535 is the largest value, and 65600 would become 64.
    m_trainingTime = std::uint16_t(LX_41::ParseInt(text.substr(third + 1)));
    for (const std::wstring& piece :
         LX_41::SplitFields(text.substr(fourth + 1), L'|', std::numeric_limits<std::size_t>::max()))
        m_temperatures.push_back(LX_41::ParseDouble(piece));
    return true;
}

void CLTTrainSensors::FillRun(Run& run) const {
    CTrainSensorAction::FillRun(run);
    run.trainingTime = m_trainingTime;
    run.temperatures = m_temperatures;
}

// The first word carries the time twice, once in each half: 600 s is 0x0258 and gives 0x02580258.
void CLTTrainSensors::prepare(Run& run) {
    // Both bulbs soak the training time, in seconds; the third value is not sent.
    const std::uint32_t modified[3] = {
        std::uint32_t(run.trainingTime) | std::uint32_t(run.trainingTime) << 16, 0, 0};
    RunStateMachine(run, CSetTestParamsStateMachine::Create(run, modified, 0), kStepSoakTimes);
}

void CLTTrainSensors::learn(Run& run) {
    C_Viscometer& instrument = Viscometer();
    for (const double temperature : run.temperatures) {
        if (run.skipLearned && instrument.IsSensorLearnedAt(temperature))
            continue;
        // An exact comparison: when the bath is already set to this temperature, nothing is sent
        // and the wait for ready is left out too.
        if (temperature != instrument.GetTargetTemperature()) {
            CInstrReadyCondition ready;
            RunStateMachine(run, CSetTargetTempStateMachine::Create(run, temperature, 0, &ready),
                            kStepLearnTemperature);
        }
        RunStateMachine(run, CLearnSensorStateMachine::Create(run), kStepLearn);
        Marker(run, kLearned);
    }
}

void CLTTrainSensors::adjust(Run& run) {
    C_Viscometer& instrument = Viscometer();
    const double standby = instrument.GetConfiguredTemperature();
    if (!run.temperatures.empty()) {
        // The oil is pulled at the standby temperature: the tray moves once the set point is taken,
        // while the bath heads there.
        const double first = run.temperatures.front();
        // The set point machine gets a bare pointer to this one, so it has to live until that
        // machine has finished.
        const auto move = CMotorControlStateMachine::Create(run, 1, 0, 0);
        CInstrReadyOrInstrEquilibratingCondition atStandby(first == standby);
        RunStateMachine(
            run, CSetTargetTempStateMachine::Create(run, standby, kStoreSetPoint, &atStandby, move.get()),
            kStepMoveTray);
        RunStateMachine(run,
                        CTrainingPullOilStateMachine::Create(run, kThinOilLevel, first == standby ? 2 : 1),
                        kStepStandbyPull);
        for (const double temperature : run.temperatures) {
            if (temperature != instrument.GetTargetTemperature()) {
                CInstrReadyCondition ready;
                RunStateMachine(run, CSetTargetTempStateMachine::Create(run, temperature, 0, &ready),
                                kStepAdjustTemperature);
            }
            RunStateMachine(run, CThermalSoakStateMachine::Create(run), kStepSoak);
            RunStateMachine(run, CAdjustTripPointsStateMachine::Create(run), kStepAdjust);
            Marker(run, kAdjusted);
        }
    }
    // With standby -10 and the list -20|-30 the target is still -30 here and has to be changed;
    // with the list -20|-10 it is already right.
    if (standby != instrument.GetTargetTemperature()) {
        CInstrEquilibratingCondition equilibrating(true);
        RunStateMachine(run, CSetTargetTempStateMachine::Create(run, standby, kStoreSetPoint, &equilibrating),
                        kStepStandby);
    }
    Wash(run, kStepLowFinalWash);
}

// A failure in the first step is reported and swallowed so that the standby temperature is still
// sent. A stop is not caught here and ends the whole restore. After an undisturbed adjust the
// target is already the standby temperature, and the second step falls away.
void CLTTrainSensors::restore(Run& run) {
    try {
        RunStateMachine(run, CSetTestParamsStateMachine::Create(run, nullptr, 0), kStepRestoreParams);
    } catch (const ActionException& failure) {
        Report(failure.getInfo());
        Report(TubeErrorRecord(LoadMiniLXString(kStrParamsNotRestored), run));
    }
    C_Viscometer& instrument = Viscometer();
    const double standby = instrument.GetConfiguredTemperature();
    if (standby == instrument.GetTargetTemperature())
        return;
    try {
        CInstrEquilibratingCondition equilibrating(true);
        RunStateMachine(run, CSetTargetTempStateMachine::Create(run, standby, kStoreSetPoint, &equilibrating),
                        kStepRestoreStandby);
    } catch (const ActionException& failure) {
        Report(failure.getInfo());
    }
}

} // namespace MINI_LX
