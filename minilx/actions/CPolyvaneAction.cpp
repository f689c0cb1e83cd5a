#include "minilx/actions/CPolyvaneAction.h"

#include "appcore/database/Sample.h"
#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

std::unique_ptr<CPolyvaneAction> CPolyvaneAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CPolyvaneAction>(instrument);
}

std::wstring CPolyvaneAction::GetActionName(C_Viscometer& instrument) { return CPolyvaneAction(instrument).getName(); }

CPolyvaneAction::CPolyvaneAction(C_Viscometer& instrument, std::shared_ptr<APPCORE::IStateStorage> storage)
    : CPolyRVAction(instrument, kStrDescription, kRvSolution, std::move(storage), false) {
    LastArv();
    Register(L"ARVFactor", m_arvFactor);
    Register(L"MultiplyARV", m_multiplyArv);
}

CPolyvaneAction::~CPolyvaneAction() { StopWorker(); }

void CPolyvaneAction::LastArv() {
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    m_arvFactor.value = instrument.Data().tube.lastArvFactor;
    m_multiplyArv.value = instrument.Data().tube.lastMultiplyArv;
}

void CPolyvaneAction::LoadDefaults() {
    CPolyRVAction::LoadDefaults();
    LastArv();
}

void CPolyvaneAction::StoreDefaults() {
    CPolyRVAction::StoreDefaults();
    C_Viscometer& instrument = Viscometer();
    std::lock_guard data(instrument.Data());
    std::lock_guard tube(instrument.Data().tube);
    instrument.Data().tube.lastArvFactor = m_arvFactor.value;
    instrument.Data().tube.lastMultiplyArv = m_multiplyArv.value;
}

std::wstring CPolyvaneAction::getState() {
    std::lock_guard guard(m_lock);
    if (!CBaseAction::configured())
        LoadDefaults();
    StateLine line;
    line.Int(CBaseAction::configured()).Text(getSampleID()).Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    line.Real(m_concentration.value).Real(m_density.value).Text(m_blankLastUsed.value).Text(m_importPath.value);
    line.Real(m_arvFactor.value).Int(m_multiplyArv.value);
    line.Int(m_skipWash.value).Int(m_criteria.value.useRsd).Real(m_criteria.value.maxRsd);
    line.Real(m_targetTemp.value).Int(m_preHeat.value);
    return line.text;
}

void CPolyvaneAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Too short to hold the blank: nothing of it is taken.
    if (t.size() < 15)
        return;
    C_Viscometer& instrument = Viscometer();
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_wetTube.value = t.Flag(2);
    DropCriteria criteria = ReadCriteria(t, 3);
    ReadSolution(t, 11);
    if (t.size() >= 18) {
        m_arvFactor.value = t.Real(15);
        m_multiplyArv.value = t.Flag(16);
        m_skipWash.value = t.Flag(17);
    }
    if (t.size() >= 20) {
        criteria.useRsd = t.Flag(18);
        criteria.maxRsd = t.Real(19);
    }
    m_targetTemp.value = t.size() >= 21 && HasOption(instrument, kFlagAMultiTemperature, 0)
                             ? t.Real(20)
                             : DefaultTargetTemperature(instrument);
    m_preHeat.value = t.size() >= 22 && TubeOffersPreheat() && t.Flag(21);
    m_criteria.value = criteria;
}

void CPolyvaneAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    C_Viscometer& instrument = Viscometer();
    LoadDefaults(); // what the line does not carry
    SetConfigured(t.Flag(0));
    setSampleID(tokens[1]);
    m_wetTube.value = t.Flag(3);
    m_criteria.value = ReadCriteria(t, 4);
    if (t.size() >= 17)
        ReadSolution(t, 13);
    m_targetTemp.value = DefaultTargetTemperature(instrument);
    m_preHeat.value = TubeOffersPreheat();
}

void CPolyvaneAction::FillRunSettings(RunSettings& settings) {
    CPolyRVAction::FillRunSettings(settings);
    settings.polymer.arvFactor = m_arvFactor.value;
    settings.polymer.multiplyArv = m_multiplyArv.value;
}

void CPolyvaneAction::FillArvColumn(Sample& sample, const RunSettings& settings) {
    const RunSettings::Polymer& polymer = settings.polymer;
    sample.constants[kArvFactor] = polymer.multiplyArv ? polymer.arvFactor : 1.0 / polymer.arvFactor;
}

} // namespace MINI_LX
