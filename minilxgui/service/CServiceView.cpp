/*
 * Ties a view to the user's level and to the instrument's shared manual-control flag. CreateView
 * checks the level before the base class makes anything, using the same lookup that RequiredLevel
 * offers to derived views. Hold and release work on one byte of the busy record under the data
 * lock, while m_holdsManualControl remembers whether this view was the one that set it.
 */
#include "minilxgui/service/CServiceView.h"

#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageBox.h"

#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

int RequiredLevel(C_Viscometer& instrument, const std::wstring& actionName) {
    // A level of 0 means the instrument has no entry for the name. The default tables are then
    // searched, configuration before service, and the first match wins.
    if (const int level = instrument.GetRequiredLevel(actionName))
        return level;
    const MenuModel model = MenuModel::Of(instrument);
    for (const auto& table : {model.DefaultConfigSecurities(), model.DefaultServiceSecurities()})
        for (const LX_41::CActionSecurity& entry : table)
            if (entry.name == actionName)
                return entry.level;
    return 50; // a window no menu names: a manager's
}

CServiceView::CServiceView(C_Viscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
                           ui::UINT_PTR timerId, unsigned period, std::wstring helpTopic)
    : CFormCfgVw(static_cast<LX_41::C_Viscometer&>(instrument), std::move(actionName), templateId, titleId, timerId,
                 std::move(helpTopic)),
      m_titleId(titleId), m_period(period) {
    UseModelForm(kModuleName, ModuleString(titleId));
}

// The constructor takes a MiniLX instrument and passes it to the base, so the cast back down
// holds.
C_Viscometer& CServiceView::Viscometer() const { return static_cast<C_Viscometer&>(Instrument()); }

bool LevelAllowsOpening(C_Viscometer& instrument, const std::wstring& actionName, unsigned titleId) {
    // Reaching the level is enough: a user at 50 opens an action that needs 50 and is refused one
    // that needs 100.
    if (instrument.Services().userLevel() >= RequiredLevel(instrument, actionName))
        return true;
    ModuleResourceScope resources;
    ui::MessageBeep(ui::MB_ICONHAND);
    ui::AfxMessageBox(platform::format::formatW(std::locale::classic(), ModuleString(CServiceView::kStrLevelRefused),
                                                ModuleString(titleId)),
                      ui::MB_OK | ui::MB_ICONSTOP);
    return false;
}

int CServiceView::RequiredLevel() const { return MINI_LX::RequiredLevel(Viscometer(), ActionName()); }

unsigned CServiceView::TickMs() const { return m_period ? m_period : unsigned(Viscometer().GetPollInterval()); }

bool CServiceView::CreateView(CChildFrame* frame) {
    if (!OpensBelowLevel() && !LevelAllowsOpening(Viscometer(), ActionName(), m_titleId))
        return false;
    return CFormCfgVw::CreateView(frame);
}

std::array<std::uint8_t, 7> CServiceView::BusyFlags() const {
    std::lock_guard lock(Viscometer().Data());
    return Viscometer().Data().busy;
}

void CServiceView::HoldManualControl() {
    std::lock_guard lock(Viscometer().Data());
    auto& flag = Viscometer().Data().busy[CMiniLXAction::kServiceView];
    // Test and set happen under one lock, so two holders cannot both find the flag clear. If it is
    // already set, the view holds nothing and may try again later.
    if (!m_holdsManualControl && !flag) {
        flag = 1;
        m_holdsManualControl = true;
    }
}

void CServiceView::ReleaseManualControl() {
    // A view that never got the flag must not clear another holder's; this also makes a repeated
    // release harmless.
    if (!m_holdsManualControl)
        return;
    std::lock_guard lock(Viscometer().Data());
    Viscometer().Data().busy[CMiniLXAction::kServiceView] = 0;
    m_holdsManualControl = false;
}

} // namespace MINI_LX
