#pragma once

// The MiniLX's "Set Security Levels" window: the legacy security levels view on the MiniLX driver's
// two menu security tables, stored under the MiniLX's settings key. No help page.

#include "legacygui/config/CSecLevelCfgVw.h"
#include "minilxgui/service/CServiceViewAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CSecLevelCfgVw : public LX_41::CSecLevelCfgVw {
public:
    static constexpr unsigned kTitle = 619;
    CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName);
};

class ORVANTA_EXPORT CSecurityLevelAction : public CServiceViewActionOf<CSecurityLevelAction, CSecLevelCfgVw> {
public:
    explicit CSecurityLevelAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CSecLevelCfgVw::kTitle, L"Security Level Configuration") {}
};

} // namespace MINI_LX
