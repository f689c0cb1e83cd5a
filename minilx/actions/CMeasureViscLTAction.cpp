/*
 * Gives the low-temperature measurement its name and one default of its own, and leaves the
 * stages, state line and run to CLTViscAction.
 */
#include "minilx/actions/CMeasureViscLTAction.h"

namespace MINI_LX {

std::unique_ptr<CMeasureViscLTAction> CMeasureViscLTAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CMeasureViscLTAction>(instrument);
}

std::wstring CMeasureViscLTAction::GetActionName(C_Viscometer& instrument) {
    return CMeasureViscLTAction(instrument).getName();
}

CMeasureViscLTAction::CMeasureViscLTAction(C_Viscometer& instrument)
    : CLTViscAction(instrument, kStrDescription, kMeasureLT) {}

CMeasureViscLTAction::~CMeasureViscLTAction() { StopWorker(); }

void CMeasureViscLTAction::LoadDefaults() {
    CLTViscAction::LoadDefaults();
    // Set after the base call, so that one stage wins over whatever count the base leaves.
    m_stages.value.stageCount = 1;
}

} // namespace MINI_LX
