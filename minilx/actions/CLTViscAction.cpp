/*
 * Runs the staged measurement of a low-temperature instrument and reads and writes its state
 * lines. Work prepares the bath and the first stage, then for each stage soaks, measures and
 * stores a row, and washes once at the end. The worker takes its stages from the run settings, not
 * from the editable parameters. m_stagesStored and m_stagesKept outlive a run: they tell the next
 * one where to go on, and WashPending and StagesLeft read the count meanwhile.
 */
#include "minilx/actions/CLTViscAction.h"

#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/actions/SensorStateMachines.h"
#include "minilx/actions/TestStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>

namespace MINI_LX {

namespace {

// Reads seven fields in the order WriteStages puts them: the count, three soak times, three units.
// With first = 12 the count is field 12, the times are 13 to 15 and the units 16 to 18. A change
// to either function needs the same change in the other.
D2532Params ReadStages(const StateTokens& t, std::size_t first) {
    D2532Params stages;
    stages.stageCount = std::uint16_t(t.Int(first));
    for (std::size_t k = 0; k < D2532Params::kMaxStages; ++k) {
        stages.soakTime[k] = t.Int(first + 1 + k);
        stages.unit[k] = std::uint16_t(t.Int(first + 4 + k));
    }
    return stages;
}

void WriteStages(StateLine& line, const D2532Params& stages) {
    line.Int(stages.stageCount);
    for (int time : stages.soakTime)
        line.Int(time);
    for (std::uint16_t unit : stages.unit)
        line.Int(unit);
}

} // namespace

CLTViscAction::CLTViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor)
    : CViscAction(instrument, descriptionId, editor), m_targetTemp(DefaultTargetTemperature(instrument)),
      m_stages(TubeStages(instrument)) {
    Register(L"TargetTemp", m_targetTemp);
    Register(L"D2532Params", m_stages);
    SetConfigured(false);
}

// Stops the worker before the stage members it uses are destroyed.
CLTViscAction::~CLTViscAction() { StopWorker(); }

// Returns a copy made under both locks. The count is taken as stored, without a range check;
// FillRunSettings and StagesLeft limit it where it is used.
D2532Params CLTViscAction::TubeStages(C_Viscometer& instrument) {
    D2532Params stages;
    std::lock_guard data(instrument.Data());
    std::lock_guard lock(instrument.Data().tube);
    const ViscometerSettings& tube = instrument.Data().tube;
    stages.stageCount = std::uint16_t(tube.ltSoakCount);
    for (std::size_t k = 0; k < D2532Params::kMaxStages; ++k) {
        stages.soakTime[k] = tube.ltSoakTime[k];
        stages.unit[k] = std::uint16_t(tube.ltSoakUnit[k]);
    }
    return stages;
}

void CLTViscAction::LoadDefaults() {
    C_Viscometer& instrument = Viscometer();
    if (IsTraySample()) {
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        const ViscometerSettings& tube = instrument.Data().tube;
        m_criteria.value = tube.drop;
        m_wetTube.value = tube.wetTube;
        m_skipWash.value = tube.skipWash;
    } else {
        m_wetTube.value = m_skipWash.value = false;
    }
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    // TubeStages takes both locks itself, so it is called after the block above has released them.
    m_stages.value = TubeStages(instrument);
}

void CLTViscAction::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    settings.targetTemperature = m_targetTemp.value;
    settings.stages = m_stages.value;
    // The worker relies on a count of 1 to 3: a stored 0 runs one stage and a stored 5 runs three.
    // m_stages itself keeps the stored number, so the state line writes it back unchanged.
    settings.stages.stageCount = std::uint16_t(std::clamp<int>(settings.stages.stageCount, 1, kMaxStages));
}

// ---- State lines ----

void CLTViscAction::WriteLTState(StateLine& line, const ViscActionParam<double>* knownKV) {
    if (knownKV)
        line.Real(knownKV->value);
    line.Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_targetTemp.value);
    WriteStages(line, m_stages.value);
    WriteWashAndRsd(line);
}

void CLTViscAction::ParseLTState(const std::vector<std::wstring>& tokens, ViscActionParam<double>* knownKV,
                                 std::size_t minimum) {
    const StateTokens t{tokens};
    // A known KV occupies field 2 and moves all later fields up by one: the target temperature is
    // field 11 without it and 12 with it, and skip wash is 19 or 20.
    const std::size_t o = knownKV ? 1 : 0;
    DropCriteria criteria;
    if (t.size() >= minimum) {
        criteria = ReadStateHead(t, 2 + o);
        if (knownKV)
            knownKV->value = t.Real(2);
        m_targetTemp.value = ReadTargetTemperature(t, 11 + o);
        m_stages.value = ReadStages(t, 12 + o);
    }
    ReadWashAndRsd(t, 19 + o, criteria);
    m_criteria.value = criteria;
}

void CLTViscAction::ParseOldLTState(const std::vector<std::wstring>& tokens, ViscActionParam<double>* knownKV) {
    const StateTokens t{tokens};
    C_Viscometer& instrument = Viscometer();
    // The head starts at field 3 in both cases, because the old lines have a field 2 even when
    // there is no known KV to take from it.
    m_criteria.value = ReadStateHead(t, 3);
    if (knownKV)
        knownKV->value = t.Real(2);
    m_targetTemp.value = t.size() == 18 ? t.Real(17) : DefaultTargetTemperature(instrument);
    m_stages.value = TubeStages(instrument);
}

// ---- The worker's steps ----

void CLTViscAction::PrepareTemperature(ActionRun& run, const RunSettings&) {
    C_Viscometer& instrument = Viscometer();
    const double wanted = instrument.IsLowTemperature() ? kStandbyTemperature : DefaultTargetTemperature(instrument);
    // A bath already set to the wanted temperature is left alone, and no wait for equilibration
    // follows.
    if (instrument.GetTargetTemperature() == wanted)
        return;
    CInstrEquilibratingCondition equilibrating(true);
    SetTemperature(run, wanted, false, equilibrating, 1);
}

void CLTViscAction::SendStageTestParams(ActionRun& run, const D2532Params& stages, int k) {
    C_Viscometer& instrument = Viscometer();
    std::uint32_t soak[2]{}, unit = 0;
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        const ViscometerSettings& tube = instrument.Data().tube;
        soak[0] = tube.soak[0];
        soak[1] = tube.soak[1];
        unit = std::uint32_t(tube.soakUnit);
    }
    // A k outside the stages leaves the tube's own soak times and unit in force.
    if (k >= 0 && k < kMaxStages) {
        // Cut to 16 bits because both bulbs share one 32-bit word below: a time of 300 (0x012C) is
        // sent as 0x012C012C.
        soak[0] = soak[1] = std::uint32_t(stages.soakTime[k]) & 0xFFFF;
        unit = stages.unit[k];
    }
    // Both bulbs' soak times packed, the unit, and a store flag the modified form does not send.
    const std::uint32_t modified[3]{soak[0] | soak[1] << 16, unit, 0};
    RunStateMachine(run, CSetTestParamsStateMachine::Create(run, modified, 0), 3);
}

// The order matters: the sample is drawn in before the set point changes, so it enters at the
// standby temperature and cools inside the tube. Only then does the soak begin, and the drain
// leaves the sample ready to be measured.
void CLTViscAction::PrepareFirstStage(ActionRun& run, const RunSettings& settings, int k) {
    C_Viscometer& instrument = Viscometer();
    SendStageTestParams(run, settings.stages, k);
    const int pull = instrument.FirmwareHundredths() >= 215 ? 2 : 1;
    RunStateMachine(run, CManualPullOilStateMachine::Create(run, 0.0, 1, pull, 1), 3);
    // The tube's test temperature, read now: the bath goes where the tube is set up to test.
    CInstrReadyCondition ready;
    SetTemperature(run, DefaultTargetTemperature(instrument), false, ready, 4);
    RunStateMachine(run, CThermalSoakStateMachine::Create(run), 5);
    RunStateMachine(run, CManualDrainOilStateMachine::Create(run), 6);
}

// Unlike the first stage, this one sends no set point, since the bath is already at the test
// temperature.
void CLTViscAction::PrepareStage(ActionRun& run, const D2532Params& stages, int k) {
    SendStageTestParams(run, stages, k);
    RunStateMachine(run, CManualPullOilStateMachine::Create(run, 0.0, 1, 1, 0), 3);
    RunStateMachine(run, CThermalSoakStateMachine::Create(run), 5);
    RunStateMachine(run, CManualDrainOilStateMachine::Create(run), 6);
}

bool CLTViscAction::WashPending() { return CViscAction::WashPending() || m_stagesStored > 0; }

// With 1 of 3 stages stored the answer is true; with 0 or 3 it is false. Both outputs are filled
// in either way.
bool CLTViscAction::StagesLeft(int& stored, int& count) {
    stored = m_stagesStored;
    count = std::clamp<int>(m_stages.value.stageCount, 1, kMaxStages);
    return stored > 0 && stored < count;
}

void CLTViscAction::OnFailure(const ActionException& failure, ActionRun& run) {
    // Cleared before the base handles the failure, so WashPending and StagesLeft no longer count
    // the stages of this run.
    m_stagesStored = 0;
    CViscAction::OnFailure(failure, run);
}

void CLTViscAction::Work(ActionRun& base) {
    auto& run = static_cast<Run&>(base);
    const RunSettings& settings = run.settings;
    try {
        if (WashOnly(run, settings))
            return;
        SetTube(run, 0);
        int stages = settings.stages.stageCount;
        // A run stopped between its stages goes on with those it did not store.
        const int first = std::min(m_stagesStored.load(), stages);
        // A fresh run starts with true; a continued one carries over whether the earlier rows were
        // kept.
        bool allStored = first == 0 || m_stagesKept;
        try {
            PrepareTemperature(run, settings);
            PrepareFirstStage(run, settings, first);
        } catch (const ActionException& failure) {
            // Level 0: no further stage is measured, the tube is still washed.
            TakeStepFailure(run, failure);
            stages = first;
        }
        for (int k = first; k < stages; ++k) {
            Determinations d;
            try {
                if (k > first)
                    PrepareStage(run, settings.stages, k);
                // The tube is wet from the soak.
                RunDeterminations(run, d, settings, true);
                if (k > 0)
                    SendStageTestParams(run, settings.stages, k);
            } catch (const ActionException& failure) {
                // Level 0: the stage keeps the determinations it made, and the next one follows.
                TakeStepFailure(run, failure);
            }
            // Stored as measured so far; a stage without any determination stores the failed row.
            d.valid = true;
            try {
                // StoreSample stands on the left so that it is called even when an earlier row was
                // not kept; the other way round, && would skip it.
                allStored = StoreSample(run, d, settings) && allStored;
            } catch (const ActionException& failure) {
                TakeStepFailure(run, failure);
                break;
            }
            // Updated after each row, so a stop during the next stage repeats only that stage. The
            // flag is set before the count that makes a later run read it.
            m_stagesKept = allStored;
            m_stagesStored = k + 1;
            // The sample is under way again until its last stage is stored.
            if (k + 1 < stages)
                SetTube(run, 0);
        }
        // The wash is marked before the count is cleared, so no moment lies between them in which
        // the stored stages are forgotten and the wash is not yet marked.
        MarkWashPending(allStored);
        m_stagesStored = 0;
        FinishRun(run, settings);
        // The count of stored stages is left as it is, so the next begin can go on after them.
        EndWashedRun(run);
    } catch (int) {
        // Aborted: the event is taken, so that the bath can still be sent back to its standby.
        run.stopSeen();
        RestoreTemperature(run);
        throw;
    }
}

} // namespace MINI_LX
