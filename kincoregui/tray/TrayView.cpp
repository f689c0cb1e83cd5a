/*
 * Hosts the tray sheet as the one child of a scrolling view and keeps its place as the view is
 * resized. The constructor hooks the frame's close and activation messages and the help command;
 * Create then makes the view's window first and the sheet inside it, and takes the scroll range
 * from the finished sheet. Size and focus messages can come before the sheet has a window, so
 * their handlers test for it. The view owns itself: the end of its window deletes the object.
 */
#include "kincoregui/tray/TrayView.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Keyboard.h"

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {
constexpr unsigned kStatusHintString = 38025;
}

TrayView::TrayView(ViscometerGroup& group, std::shared_ptr<ITestActionManager> manager)
    : m_sheet(group, std::move(manager)), m_group(group) {
    // The sheet's answer to the close query goes back to the frame as the result of the message.
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM w, ui::LPARAM) { return m_sheet.closeQuery(w); });
    onMessage(CChildFrame::kViewActivatedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame())) {
            if (ui::CControlBar* bar = frame->getTrayStatusBar())
                bar->ShowWindow(ui::SW_SHOW);
            if (ui::CStatusBar* status = frame->getStatusBar(); status && status->IsWindow())
                status->SetPaneText(0, trayUiString(kStatusHintString));
        }
        return 0;
    });
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // The help file lies with the program, wherever the current directory has moved.
        if (!m_group.getHelpName().empty())
            if (ui::CWinApp* app = ui::AfxGetApp()) {
                // The help path belongs to the whole application, so it is replaced for this one
                // call and then put back.
                const std::wstring saved = app->m_pszHelpFilePath;
                app->m_pszHelpFilePath = APPCORE::CoreHelpTopicPath(L"");
                app->HtmlHelp(0, 0);
                app->m_pszHelpFilePath = saved;
            }
        return 1;
    });
}

TrayView::~TrayView() = default;

bool TrayView::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!CScrollView::Create(parentFrame, id, style | ui::WS_CHILD, rect))
        return false;
    // The cast gives null for a parent of another frame class, and the sheet is created with that
    // null. After DestroyWindow the object is gone, so no member may be touched on the way out.
    if (!m_sheet.create(this, dynamic_cast<CChildFrame*>(parentFrame))) {
        DestroyWindow();
        return false;
    }
    SetScrollSizes(ui::MM_TEXT, m_sheet.size());
    return true;
}

ITrayAvailability* TrayView::getTrayAvailability(int trayPosition) { return m_sheet.availability(trayPosition); }

void TrayView::OnSize(ui::UINT type, int cx, int cy) {
    CScrollView::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_sheet.IsWindow())
        return;
    const ui::CSize size = m_sheet.size();
    const ui::CPoint scrolled = GetScrollPosition();
    // A sheet that fills the view both ways is shifted by the scroll position: scrolled down by
    // 40, its top lies at -40. Otherwise it is centred: 600 by 400 in a view of 800 by 500 goes to
    // 100, 50.
    if (size.cx >= cx && size.cy >= cy)
        m_sheet.MoveWindow(-scrolled.x, -scrolled.y, size.cx, size.cy);
    else
        m_sheet.MoveWindow(std::max(0, (cx - size.cx) / 2), std::max(0, (cy - size.cy) / 2), size.cx, size.cy);
}

bool TrayView::PreTranslateMessage(ui::MSG& msg) {
    // GetKeyState is negative while the key is down, so combinations with Ctrl go straight to the
    // base class.
    if (msg.message == ui::WM_KEYDOWN && ui::GetKeyState(ui::VK_CONTROL) >= 0) {
        // The sample list and the editors use these keys themselves.
        ui::CWnd* target = ui::CWnd::FromHandle(msg.hwnd);
        const bool ours = target == this || target == &m_sheet || dynamic_cast<ui::CPropertyPage*>(target);
        struct Scroll {
            ui::UINT key, message, code;
        };
        static constexpr Scroll kScrolls[] = {
            {ui::VK_PRIOR, ui::WM_VSCROLL, ui::SB_PAGEUP}, {ui::VK_NEXT, ui::WM_VSCROLL, ui::SB_PAGEDOWN},
            {ui::VK_END, ui::WM_HSCROLL, ui::SB_RIGHT},    {ui::VK_HOME, ui::WM_HSCROLL, ui::SB_LEFT},
            {ui::VK_LEFT, ui::WM_HSCROLL, ui::SB_LINELEFT}, {ui::VK_UP, ui::WM_VSCROLL, ui::SB_LINEUP},
            {ui::VK_RIGHT, ui::WM_HSCROLL, ui::SB_LINERIGHT}, {ui::VK_DOWN, ui::WM_VSCROLL, ui::SB_LINEDOWN}};
        for (const Scroll& scroll : kScrolls)
            if (ours && msg.wParam == scroll.key) {
                // True marks the message as handled, so the key is not dispatched to the window as
                // well.
                SendMessage(scroll.message, scroll.code, 0);
                return true;
            }
    }
    return CScrollView::PreTranslateMessage(msg);
}

void TrayView::PostNcDestroy() {
    CScrollView::PostNcDestroy();
    // The view must therefore come from new, and no other owner may delete it once its window
    // exists.
    delete this;
}

void TrayView::OnSetFocus(ui::CWnd* previous) {
    CScrollView::OnSetFocus(previous);
    if (m_sheet.IsWindow())
        m_sheet.SetFocus();
}

} // namespace KV_COMMONGUI
