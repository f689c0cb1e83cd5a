#include "minilxgui/config/CTestCfgVw.h"

namespace MINI_LX {

CTestSetup::CTestSetup(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Tray_settings__test.htm") {}

CTestCfgVw::CTestCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CTestSetup>(instrument)) {}

} // namespace MINI_LX
