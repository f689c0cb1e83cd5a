/*
 * Carries a form view from its construction to the end of its window. The constructor connects
 * help and Cancel, CreateView builds the form in the frame and lets the derived view fill it
 * through OnCreated, and then a timer drives OnTick. Closing the frame or destroying the window
 * stops that timer. Helpers that take a control id skip one the form does not have.
 */
#include "legacygui/config/CFormCfgVw.h"

#include "appcore/frames/CChildFrame.h"
#include "kincoregui/config/CConfigView.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CConfigView.h"

#include <QWidget>

namespace LX_41 {

namespace ui = platform::ui;

// The cast selects the C_Viscometer overload; without it this constructor would delegate to
// itself. m_driver stays null until the delegated constructor has finished.
CFormCfgVw::CFormCfgVw(CTrayViscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
                       ui::UINT_PTR timerId, std::wstring helpTopic)
    : CFormCfgVw(static_cast<C_Viscometer&>(instrument), std::move(actionName), templateId, titleId, timerId,
                 std::move(helpTopic)) {
    m_driver = &instrument;
}

CFormCfgVw::CFormCfgVw(C_Viscometer& instrument, std::wstring actionName, unsigned templateId, unsigned titleId,
                       ui::UINT_PTR timerId, std::wstring helpTopic)
    : CFormView(templateId), m_instrument(instrument), m_actionName(std::move(actionName)), m_title(ModuleString(titleId)),
      m_templateModule(kModuleName), m_timerId(timerId) {
    if (!helpTopic.empty()) {
        auto help = [topic = std::move(helpTopic)] { ShowModuleHelp(topic); };
        onCommand(kHelp, help);
        onMessage(ui::WM_COMMANDHELP, [help](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
            help();
            return 1;
        });
    }
    onCommand(ui::IDCANCEL, [this] { OnCancel(); });
}

void CFormCfgVw::UseModelForm(const char* templateModule, std::wstring title) {
    m_templateModule = templateModule;
    m_title = std::move(title);
}

bool CFormCfgVw::CreateView(CChildFrame* frame) {
    {
        // The scope spans OnCreated too, so strings loaded there come from the same module as the
        // template. It ends before the first tick.
        ModuleResourceScope resources(m_templateModule);
        if (!Create(frame, ui::AFX_IDW_PANE_FIRST, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, {}))
            return false;
        // The frame fits itself to the form.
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
    // Started only once OnCreated has succeeded. The direct OnTick call spares the form a full
    // period without its current state.
    RestartTimer();
    OnTick();
    return true;
}

int CFormCfgVw::RequiredLevel() const { return m_instrument.GetRequiredLevel(m_actionName); }

// Compared afresh at each call: an action that needs 50 is open at levels 50 and 100 and closed at
// 10.
bool CFormCfgVw::LevelReached() const { return m_instrument.Services().userLevel() >= RequiredLevel(); }

void CFormCfgVw::UpdateCaption() {
    ui::CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    const std::wstring caption = KV_COMMONGUI::CConfigView::CaptionOf(m_title, m_instrument, m_instrument.getDisplayName());
    if (frame->GetTitle() != caption) {
        frame->SetTitle(caption);
        frame->SetWindowText(caption);
    }
}

void CFormCfgVw::ShowSecurityNote(bool show) { ShowControl(kSecurityNote, show); }

void CFormCfgVw::ShowControl(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->ShowWindow(on ? ui::SW_SHOW : ui::SW_HIDE);
}

void CFormCfgVw::EnableControl(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

// A zero from SetTimer leaves the flag false, and StopTimer then has nothing to kill.
void CFormCfgVw::RestartTimer() { m_timerRunning = SetTimer(m_timerId, TickMs()) != 0; }

void CFormCfgVw::StopTimer() {
    if (m_timerRunning)
        KillTimer(m_timerId);
    m_timerRunning = false;
}

// Call this last in a handler, because the view may be deleted by the time DestroyWindow returns.
void CFormCfgVw::CloseFrame() {
    StopTimer();
    if (ui::CFrameWnd* frame = GetParentFrame())
        frame->DestroyWindow();
}

void CFormCfgVw::OnTimer(ui::UINT_PTR id) {
    if (id == m_timerId)
        OnTick();
}

// Covers windows that go without CloseFrame; after CloseFrame the cleared flag makes the second
// stop do nothing.
void CFormCfgVw::OnDestroy() {
    StopTimer();
    CFormView::OnDestroy();
}

} // namespace LX_41
