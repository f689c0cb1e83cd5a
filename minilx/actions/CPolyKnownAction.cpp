/*
 * Runs the relative viscosity measurement of the base class as a check against a known value. The
 * known RV is the one value added here: it goes through the state line with the others, and
 * FillRunSettings copies it into the run settings, from which the base class puts it in the result
 * row.
 */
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

// The worker is stopped here, while this class's overrides and m_knownRV still exist.
CPolyKnownAction::~CPolyKnownAction() { StopWorker(); }

void CPolyKnownAction::LoadDefaults() {
    CPolyRVAction::LoadDefaults();
    m_knownRV.value = 0;
}

void CPolyKnownAction::WriteState(StateLine& line) {
    line.Real(m_knownRV.value).Int(m_wetTube.value);
    WriteCriteria(line, m_criteria.value);
    WriteSolution(line);
    WriteWashAndRsd(line);
    line.Real(m_targetTemp.value).Int(m_preHeat.value);
}

void CPolyKnownAction::ParseState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    // Too short to hold the blank: nothing of it is taken.
    if (t.size() < 16)
        return;
    DropCriteria criteria = ReadStateHead(t, 3);
    m_knownRV.value = t.Real(2);
    ReadSolution(t, 12);
    ReadWashAndRsd(t, 16, criteria);
    m_targetTemp.value = ReadTargetTemperature(t, 19);
    const bool offered = TubeOffersPreheat();
    // Field 20 counts only if the tube offers preheat; a line of 20 fields or fewer takes the
    // offer itself, so preheat is on where the tube has it.
    m_preHeat.value = t.size() >= 21 ? offered && t.Flag(20) : offered;
    m_criteria.value = criteria;
}

void CPolyKnownAction::ParseOldState(const std::vector<std::wstring>& tokens) {
    const StateTokens t{tokens};
    CPolyRVAction::LoadDefaults(); // what the line does not carry
    ReadOldSolutionState(t);
    m_knownRV.value = t.Real(2);
}

void CPolyKnownAction::FillRunSettings(RunSettings& settings) {
    CPolyRVAction::FillRunSettings(settings);
    settings.polymer.knownRV = m_knownRV.value;
}

} // namespace MINI_LX
