#include "minilxgui/config/CAdvCfgVw.h"

#include "minilx/actions/ParameterStateMachines.h"

namespace MINI_LX {

CAdvSetup::CAdvSetup(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Advanced_configuration.htm") {}

CAdvCfgVw::CAdvCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CAdvSetup>(instrument)) {}

void CAdvCfgVw::Send() { CAdvConfigAction::SendAdvancedParams(Viscometer()); }

void CAdvConfigAction::SendAdvancedParams(C_Viscometer& instrument) {
    RunSettingsMachine(instrument, [](LX_41::ActionRunRecord& run) { return CSetAdvParamsStateMachine::Create(run, 1); });
}

} // namespace MINI_LX
