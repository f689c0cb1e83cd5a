#include "minilxgui/config/CSecurityLevelAction.h"

#include "legacygui/ModuleResources.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

CSecLevelCfgVw::CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : LX_41::CSecLevelCfgVw(instrument, std::move(actionName), {}) {
    // The legacy form, under this module's title.
    UseModelForm(LX_41::kModuleName, ModuleString(kTitle));
}

} // namespace MINI_LX
