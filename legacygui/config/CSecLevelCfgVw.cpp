/*
 * Fills two lists with the driver's adjustable actions and the level each one requires, and writes
 * the levels chosen there back into the driver's tables on Save. Filling appends a row to a list
 * and the action's name to a parallel vector in the same pass; saving walks that vector to find
 * the table entry for a row, so rows and names must stay equal in number and order. The timer tick
 * checks the user's level again and switches the Save button, and saving checks it once more.
 */
#include "legacygui/config/CSecLevelCfgVw.h"

#include "appcore/security/CSecurityManager.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CConfigView.h"
#include "legacygui/controls/HVXEditList.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kSecurityHelpTopic = L"tlx4x.chm::/tlx4x/Set_Security_Levels.htm";
constexpr unsigned kStrConfigHeading = 380, kStrServiceHeading = 381, kStrLevelHeading = 382;
constexpr int kConfigTable = 0, kServiceTable = 1;

// The rows are the driver's actions, fixed (Insert and Delete beep); the list's menu is a manager's.
class CEditList : public HVXEditList {
public:
    CEditList(HVXAvailableData& data, IViscometerServices& services) : HVXEditList(data), m_services(services) {}

protected:
    void OnContextMenu(ui::CWnd* window, ui::CPoint screen) override {
        // The level is read at each request, so a change of user while the view is open counts
        // from the next one.
        if (m_services.userLevel() < CSecurityManager::kManagerLevel) {
            ui::MessageBeep(ui::MB_ICONEXCLAMATION);
            return;
        }
        HVXEditList::OnContextMenu(window, screen);
    }

private:
    IViscometerServices& m_services;
};

} // namespace

CSecLevelCfgVw::CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CSecLevelCfgVw(instrument, std::move(actionName), kSecurityHelpTopic) {}

CSecLevelCfgVw::CSecLevelCfgVw(C_Viscometer& instrument, std::wstring actionName, std::wstring helpTopic)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, std::move(helpTopic)) {
    onCommand(ui::IDOK, [this] { OnSave(); });
}

CSecLevelCfgVw::~CSecLevelCfgVw() = default;

bool CSecLevelCfgVw::OnCreated() {
    auto make = [this](int id, HVXAvailableData& data, unsigned heading) {
        std::unique_ptr<HVXEditList> list = std::make_unique<CEditList>(data, Instrument().Services());
        list->SubclassDlgItem(id, this);
        ui::CRect client;
        list->GetClientRect(&client);
        // Two equal columns, together a little narrower than the client area: a width of 300 gives
        // 145 each.
        const int width = client.Width() / 2 - 5;
        list->InsertColumn(0, 0, ModuleString(heading), width);
        list->InsertColumn(CAvailableConfigData::kLevelColumn, HVXEL_COMBO, ModuleString(kStrLevelHeading), width);
        return list;
    };
    m_configList = make(kConfigList, m_configData, kStrConfigHeading);
    m_serviceList = make(kServiceList, m_serviceData, kStrServiceHeading);
    FillList(kConfigTable, *m_configList, m_configNames);
    FillList(kServiceTable, *m_serviceList, m_serviceNames);
    return true;
}

void CSecLevelCfgVw::FillList(int which, HVXEditList& list, std::vector<std::wstring>& names) {
    C_Viscometer& driver = Instrument();
    const int userLevel = driver.Services().userLevel();
    // Only what this user could use anyway may be handed down or kept back.
    for (const CActionSecurity& entry : driver.GetActionSecurities(which)->Entries()) {
        // An entry at exactly the user's level is listed: for a user of level 2, entries of level
        // 2 and below appear and one of level 3 does not.
        if (!entry.adjustable || entry.level > userLevel)
            continue;
        // The action is made only for its description and is deleted at the end of the pass.
        std::unique_ptr<Action> action(driver.createActionByName(entry.name));
        names.push_back(entry.name);
        list.AppendRow({action->getDescription(), LevelText(entry.level)});
    }
}

// Entries that FillList left out have no row here, so their levels stay as they are.
void CSecLevelCfgVw::SaveList(int which, HVXEditList& list, const std::vector<std::wstring>& names) {
    CActionSecuritiesArray& table = *Instrument().GetActionSecurities(which);
    for (std::size_t row = 0; row < names.size(); ++row)
        table.SetAdjustableLevel(names[row], LevelOfText(list.CellText(int(row), CAvailableConfigData::kLevelColumn)));
}

void CSecLevelCfgVw::OnTick() {
    UpdateCaption();
    // A user who fell below the opening action's level while the view was open may not save.
    const bool allowed = LevelReached();
    EnableControl(ui::IDOK, allowed);
    ShowSecurityNote(!allowed);
}

void CSecLevelCfgVw::OnSave() {
    // The button is only as current as the last tick, so the level is checked here too.
    if (!LevelReached())
        return;
    ui::CWaitCursor wait;
    StopTimer();
    // Both tables are written before the monitors are told and the settings stored, so that
    // neither step works with the old levels.
    SaveList(kConfigTable, *m_configList, m_configNames);
    SaveList(kServiceTable, *m_serviceList, m_serviceNames);
    Instrument().Services().notifyMonitors();
    // The tables travel with the instrument's settings: this store is what keeps them.
    StoreInstrumentSettings(Instrument());
    CloseFrame();
}

} // namespace LX_41
