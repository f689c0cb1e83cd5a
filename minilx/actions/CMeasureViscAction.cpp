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

CMeasureViscAction::~CMeasureViscAction() { StopWorker(); }

void CMeasureViscAction::LoadDefaults() {
    C_Viscometer& instrument = Viscometer();
    if (IsTraySample()) {
        std::lock_guard data(instrument.Data());
        std::lock_guard lock(instrument.Data().tube);
        const ViscometerSettings& tube = instrument.Data().tube;
        m_criteria.value = tube.drop;
        m_wetTube.value = tube.wetTube;
        m_preHeat.value = tube.preheat;
        m_skipWash.value = tube.skipWash;
    } else {
        m_wetTube.value = m_preHeat.value = m_skipWash.value = false;
    }
    m_targetTemp.value = DefaultTargetTemperature(instrument);
}

std::wstring CMeasureViscAction::getState() {
    std::lock_guard guard(m_lock);
    if (!CBaseAction::configured())
        LoadDefaults();
    StateLine line;
    line.Int(CBaseAction::configured()).Text(getSampleID()).Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_targetTemp.value).Int(m_skipWash.value).Int(m_criteria.value.useRsd).Real(m_criteria.value.maxRsd);
    line.Int(m_preHeat.value);
    return line.text;
}

void CMeasureViscAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    if (t.size() < 12)
        return;
    C_Viscometer& instrument = Viscometer();
    bool tubePreheat = false;
    {
        std::lock_guard data(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        tubePreheat = instrument.Data().tube.preheat;
    }
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_wetTube.value = t.Flag(2);
    DropCriteria criteria = ReadCriteria(t, 3);
    m_targetTemp.value = HasOption(instrument, kFlagAMultiTemperature, 0) ? t.Real(11)
                                                                          : DefaultTargetTemperature(instrument);
    if (t.size() >= 13)
        m_skipWash.value = t.Flag(12);
    if (t.size() >= 15) {
        criteria.useRsd = t.Flag(13);
        criteria.maxRsd = t.Real(14);
    }
    m_preHeat.value = t.size() >= 16 && tubePreheat && t.Flag(15);
    m_criteria.value = criteria;
}

void CMeasureViscAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    C_Viscometer& instrument = Viscometer();
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    // Field 2 held the known viscosity.
    m_wetTube.value = t.Flag(3);
    m_criteria.value = ReadCriteria(t, 4);
    m_targetTemp.value = t.size() == 18 ? t.Real(17) : DefaultTargetTemperature(instrument);
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    m_preHeat.value = instrument.Data().tube.preheat;
}

void CMeasureViscAction::FillRunSettings(RunSettings& settings) {
    CViscAction::FillRunSettings(settings);
    settings.targetTemperature = m_targetTemp.value;
}

void CMeasureViscAction::PrepareTemperature(ActionRun& run, const RunSettings& settings) {
    C_Viscometer& instrument = Viscometer();
    const double setPoint = instrument.GetTargetTemperature();
    if (instrument.IsLowTemperature()) {
        if (setPoint != kStandbyTemperature) {
            CInstrEquilibratingCondition equilibrating(true);
            SetTemperature(run, kStandbyTemperature, false, equilibrating, 1);
        }
    } else if (HasOption(instrument, kFlagAMultiTemperature, 0) && setPoint != settings.targetTemperature) {
        CInstrReadyCondition ready;
        SetTemperature(run, settings.targetTemperature, false, ready, 2);
    }
}

} // namespace MINI_LX
