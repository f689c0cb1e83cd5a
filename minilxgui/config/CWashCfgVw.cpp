#include "minilxgui/config/CWashCfgVw.h"

#include "minilx/actions/ParameterStateMachines.h"

namespace MINI_LX {

CWashSetup::CWashSetup(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Wash_configuration.htm") {}

CWashCfgVw::CWashCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CWashSetup>(instrument)) {}

void CWashCfgVw::Send() { CWashConfigAction::SendWashParams(Viscometer()); }

void CWashConfigAction::SendWashParams(C_Viscometer& instrument) {
    RunSettingsMachine(instrument, [](LX_41::ActionRunRecord& run) { return CSetWashParamsStateMachine::Create(run, 1); });
}

} // namespace MINI_LX
