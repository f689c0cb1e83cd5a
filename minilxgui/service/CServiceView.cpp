#include "minilxgui/service/CServiceView.h"

#include "appcore/frames/CChildFrame.h"
#include "kincoregui/config/CConfigView.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ShowHelp.h"

#include <QWidget>

#include <filesystem>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

int RequiredLevel(C_Viscometer& instrument, const std::wstring& actionName) {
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
    : CFormView(templateId), m_instrument(instrument), m_actionName(std::move(actionName)), m_titleId(titleId),
      m_timerId(timerId), m_period(period) {
    if (helpTopic.empty())
        return; // a view without a help page
    auto help = [topic = std::move(helpTopic)] {
        std::error_code error;
        ui::showHelp(std::filesystem::current_path(error).wstring() + L"\\" + topic);
    };
    onCommand(ui::ID_HELP, help);
    onMessage(ui::WM_COMMANDHELP, [help](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        help();
        return 1;
    });
}

bool LevelAllowsOpening(C_Viscometer& instrument, const std::wstring& actionName, unsigned titleId) {
    if (instrument.Services().userLevel() >= RequiredLevel(instrument, actionName))
        return true;
    ModuleResourceScope resources;
    ui::MessageBeep(ui::MB_ICONHAND);
    ui::AfxMessageBox(platform::format::formatW(std::locale::classic(), ModuleString(CServiceView::kStrLevelRefused),
                                                ModuleString(titleId)),
                      ui::MB_OK | ui::MB_ICONSTOP);
    return false;
}

bool CServiceView::LevelReached() const {
    return m_instrument.Services().userLevel() >= RequiredLevel(m_instrument, m_actionName);
}

bool CServiceView::CreateView(CChildFrame* frame) {
    if (!OpensBelowLevel() && !LevelAllowsOpening(m_instrument, m_actionName, m_titleId))
        return false;
    {
        ModuleResourceScope resources;
        if (!Create(frame, ui::AFX_IDW_PANE_FIRST, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, {}))
            return false;
        if (widget())
            widget()->setMinimumSize(FormSize().cx, FormSize().cy);
        if (ui::CWnd* note = GetDlgItem(kSecurityNote); note && note->widget()) {
            note->widget()->setAutoFillBackground(true);
            note->widget()->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
        }
        UpdateCaption();
        if (!OnCreated())
            return false;
    }
    const unsigned period = m_period ? m_period : unsigned(m_instrument.GetPollInterval());
    m_timerRunning = SetTimer(m_timerId, period) != 0;
    OnTick();
    return true;
}

void CServiceView::UpdateCaption() {
    ui::CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    const std::wstring caption = KV_COMMONGUI::CConfigView::CaptionOf(ModuleString(m_titleId), m_instrument);
    if (frame->GetTitle() != caption) {
        frame->SetTitle(caption);
        frame->SetWindowText(caption);
    }
}

void CServiceView::EnableControl(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

void CServiceView::ShowControl(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->ShowWindow(on ? ui::SW_SHOW : ui::SW_HIDE);
}

void CServiceView::StopTimer() {
    if (m_timerRunning)
        KillTimer(m_timerId);
    m_timerRunning = false;
}

void CServiceView::CloseFrame() {
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

std::array<std::uint8_t, 7> CServiceView::BusyFlags() const {
    std::lock_guard lock(m_instrument.Data());
    return m_instrument.Data().busy;
}

void CServiceView::HoldManualControl() {
    std::lock_guard lock(m_instrument.Data());
    auto& flag = m_instrument.Data().busy[CMiniLXAction::kServiceView];
    if (!m_holdsManualControl && !flag) {
        flag = 1;
        m_holdsManualControl = true;
    }
}

void CServiceView::ReleaseManualControl() {
    if (!m_holdsManualControl)
        return;
    std::lock_guard lock(m_instrument.Data());
    m_instrument.Data().busy[CMiniLXAction::kServiceView] = 0;
    m_holdsManualControl = false;
}

void CServiceView::OnTimer(ui::UINT_PTR id) {
    if (id == m_timerId)
        OnTick();
}

void CServiceView::OnDestroy() {
    StopTimer();
    CFormView::OnDestroy();
}

} // namespace MINI_LX
