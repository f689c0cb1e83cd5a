/*
 * Measures a sample at a target temperature kept among the action's own parameters. WriteState and
 * ParseState share one field order, with ParseState reading by fixed token index, so a field moved
 * in one must move in the other; the older layout goes through ParseOldState. For a run,
 * FillRunSettings adds the target to the base settings and PrepareTemperature acts on it.
 */
#include "minilx/actions/CMeasureViscAction.h"

#include "minilx/actions/MachineConditions.h"
#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

std::unique_ptr<CMeasureViscAction> CMeasureViscAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CMeasureViscAction>(instrument);
}

std::wstring CMeasureViscAction::GetActionName(C_Viscometer& instrument) {
    return CMeasureViscAction(instrument).getName();
}

CMeasureViscAction::CMeasureViscAction(C_Viscometer& instrument)
    : CViscAction(instrument, kStrDescription, kMeasure), m_targetTemp(DefaultTargetTemperature(instrument)) {
    Register(L"TargetTemp", m_targetTemp);
    SetConfigured(false);
}

// Stopped here because m_targetTemp and this class's overrides are gone by the time a base
// destructor runs.
CMeasureViscAction::~CMeasureViscAction() { StopWorker(); }

void CMeasureViscAction::LoadDefaults() {
    LoadTrayDefaults();
    m_targetTemp.value = DefaultTargetTemperature(Viscometer());
}

void CMeasureViscAction::WriteState(StateLine& line) {
    line.Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_targetTemp.value);
    WriteWashAndRsd(line);
    line.Int(m_preHeat.value);
}

void CMeasureViscAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Index 11, the target temperature, is the last field a line must have; a shorter line leaves
    // the parameters as they were.
    if (t.size() < 12)
        return;
    DropCriteria criteria = ReadStateHead(t, 2);
    m_targetTemp.value = ReadTargetTemperature(t, 11);
    ReadWashAndRsd(t, 12, criteria);
    // Preheat is the sixteenth field, so a line of 12 to 15 fields loads with it off, as does a
    // tube that offers no preheat.
    m_preHeat.value = t.size() >= 16 && TubeOffersPreheat() && t.Flag(15);
    m_criteria.value = criteria;
}

void CMeasureViscAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Field 2 held the known viscosity.
    m_criteria.value = ReadStateHead(t, 3);
    // Only a line of exactly 18 fields gives a temperature, at index 17; other lengths take the
    // instrument's default.
    m_targetTemp.value = t.size() == 18 ? t.Real(17) : DefaultTargetTemperature(Viscometer());
    m_preHeat.value = TubeOffersPreheat();
}

void CMeasureViscAction::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    settings.targetTemperature = m_targetTemp.value;
}

void CMeasureViscAction::PrepareTemperature(ActionRun& run, const RunSettings& settings) {
    C_Viscometer& instrument = Viscometer();
    if (!instrument.IsLowTemperature()) {
        SetActionTemperature(run, settings);
    } else if (instrument.GetTargetTemperature() != kStandbyTemperature) {
        // A low-temperature instrument goes to standby here, not to the run's target, and is left
        // alone when standby is already set.
        CInstrEquilibratingCondition equilibrating(true);
        SetTemperature(run, kStandbyTemperature, false, equilibrating, 1);
    }
}

} // namespace MINI_LX
