/*
 * Runs the relative viscosity measurement for a solution and adds the ARV factor with its multiply
 * flag. The pair starts from the tube's last-used values, travels through state line and run
 * settings beside the base class's values, and ends as a single number in the row through
 * FillArvColumn, which the base calls for good and failed runs alike.
 */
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

void CPolyvaneAction::WriteState(StateLine& line) {
    // Field 2 in ParseState's count: the two fields ahead of it are not written here. Each later
    // field must stay in the place ParseState reads it from.
    line.Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    WriteSolution(line);
    line.Real(m_arvFactor.value).Int(m_multiplyArv.value);
    WriteWashAndRsd(line);
    line.Real(m_targetTemp.value).Int(m_preHeat.value);
}

void CPolyvaneAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Too short to hold the blank: nothing of it is taken.
    if (t.size() < 15)
        return;
    DropCriteria criteria = ReadStateHead(t, 2);
    ReadSolution(t, 11);
    // The ARV pair comes with the skip wash after it.
    if (t.size() >= 18) {
        // A line of 15 to 17 fields leaves the pair as it was.
        m_arvFactor.value = t.Real(15);
        m_multiplyArv.value = t.Flag(16);
    }
    ReadWashAndRsd(t, 17, criteria);
    m_targetTemp.value = ReadTargetTemperature(t, 20);
    // True only if field 21 is there and set and the tube offers preheat; a shorter line turns
    // preheat off.
    m_preHeat.value = t.size() >= 22 && TubeOffersPreheat() && t.Flag(21);
    m_criteria.value = criteria;
}

void CPolyvaneAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    LoadDefaults(); // what the line does not carry
    ReadOldSolutionState(StateTokens{tokens});
}

void CPolyvaneAction::FillRunSettings(RunSettings& settings) {
    CPolyRVAction::FillRunSettings(settings);
    settings.polymer.arvFactor = m_arvFactor.value;
    settings.polymer.multiplyArv = m_multiplyArv.value;
}

void CPolyvaneAction::FillArvColumn(Sample& sample, const RunSettings& settings) {
    const RunSettings::Polymer& polymer = settings.polymer;
    // Stores one factor to multiply by: 4 with the flag off becomes 0.25. A factor of 0 is refused
    // by begin under either flag setting, so the flag can be changed without checking the factor
    // again.
    sample.constants[kArvFactor] = polymer.multiplyArv ? polymer.arvFactor : 1.0 / polymer.arvFactor;
}

} // namespace MINI_LX
