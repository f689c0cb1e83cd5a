#pragma once

// The security levels of one instrument: the adjustable configuration and service actions the
// current user may use, each with its required level, in two lists. Save writes the levels into the
// driver's two tables and stores the instrument's settings, which carry them. The lists are filled
// once, for the user logged in when the view opens. GUI thread.

#include "legacygui/config/CAvailableConfigData.h"
#include "legacygui/config/CFormCfgVw.h"

#include <memory>
#include <string>
#include <vector>

namespace LX_41 {

class CActionSecuritiesArray;
class HVXEditList;

class ORVANTA_EXPORT CSecLevelCfgVw : public CFormCfgVw {
public:
    static constexpr unsigned kTemplate = 3083, kTitle = 617;
    static constexpr platform::ui::UINT_PTR kTimer = 45;
    static constexpr int kConfigList = 3047, kServiceList = 3048;

    // Any family's driver that keeps the two tables (C_Viscometer::GetActionSecurities).
    CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName);
    ~CSecLevelCfgVw() override;

    HVXEditList& ConfigList() { return *m_configList; }
    HVXEditList& ServiceList() { return *m_serviceList; }

protected:
    // A family's own help topic (empty: none).
    CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName, std::wstring helpTopic);
    bool OnCreated() override;
    void OnTick() override;

private:
    void FillList(int which, HVXEditList& list, std::vector<std::wstring>& names);
    void SaveList(int which, HVXEditList& list, const std::vector<std::wstring>& names);
    void OnSave();

    CAvailableConfigData m_configData;
    CAvailableServiceData m_serviceData;
    std::unique_ptr<HVXEditList> m_configList, m_serviceList;
    std::vector<std::wstring> m_configNames, m_serviceNames;
};

} // namespace LX_41
