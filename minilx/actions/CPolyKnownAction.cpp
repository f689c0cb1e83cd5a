#include "minilx/actions/CPolyKnownAction.h"

#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

std::unique_ptr<CPolyKnownAction> CPolyKnownAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CPolyKnownAction>(instrument);
}

std::wstring CPolyKnownAction::GetActionName(C_Viscometer& instrument) { return CPolyKnownAction(instrument).getName(); }

CPolyKnownAction::CPolyKnownAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage)
    : CPolyRVAction(instrument, kStrDescription, kKnownRv, std::move(storage), true) {
    Register(L"KnownRV", m_knownRV);
}

CPolyKnownAction::~CPolyKnownAction() { StopWorker(); }

void CPolyKnownAction::LoadDefaults() {
    CPolyRVAction::LoadDefaults();
    m_knownRV.value = 0;
}

std::wstring CPolyKnownAction::getState() {
    std::lock_guard guard(m_lock);
    if (!CBaseAction::configured())
        LoadDefaults();
    StateLine line;
    line.Int(CBaseAction::configured()).Text(getSampleID()).Real(m_knownRV.value).Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_concentration.value).Real(m_density.value).Text(m_blankLastUsed.value).Text(m_importPath.value);
    line.Int(m_skipWash.value).Int(m_criteria.value.useRsd).Real(m_criteria.value.maxRsd);
    line.Real(m_targetTemp.value).Int(m_preHeat.value);
    return line.text;
}

void CPolyKnownAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Too short to hold the blank: nothing of it is taken.
    if (t.size() < 16)
        return;
    C_Viscometer& instrument = Viscometer();
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_knownRV.value = t.Real(2);
    m_wetTube.value = t.Flag(3);
    DropCriteria criteria = ReadCriteria(t, 4);
    ReadSolution(t, 12);
    if (t.size() >= 17)
        m_skipWash.value = t.Flag(16);
    if (t.size() >= 19) {
        criteria.useRsd = t.Flag(17);
        criteria.maxRsd = t.Real(18);
    }
    m_targetTemp.value = t.size() >= 20 && HasOption(instrument, kFlagAMultiTemperature, 0)
                             ? t.Real(19)
                             : DefaultTargetTemperature(instrument);
    const bool offered = TubeOffersPreheat();
    m_preHeat.value = t.size() >= 21 ? offered && t.Flag(20) : offered;
    m_criteria.value = criteria;
}

void CPolyKnownAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    C_Viscometer& instrument = Viscometer();
    CPolyRVAction::LoadDefaults(); // what the line does not carry
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_knownRV.value = t.Real(2);
    m_wetTube.value = t.Flag(3);
    m_criteria.value = ReadCriteria(t, 4);
    if (t.size() >= 17)
        ReadSolution(t, 13);
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    m_preHeat.value = TubeOffersPreheat();
}

void CPolyKnownAction::FillRunSettings(RunSettings& settings) {
    CPolyRVAction::FillRunSettings(settings);
    settings.polymer.knownRV = m_knownRV.value;
}

} // namespace MINI_LX
