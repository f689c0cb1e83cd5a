#include "kincoregui/tray/TrayView.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {
constexpr unsigned kStatusHintString = 38025;
}

TrayView::TrayView(ViscometerGroup& group, std::shared_ptr<ITestActionManager> manager)
    : m_sheet(group, std::move(manager)), m_group(group) {
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) { return m_sheet.closeQuery(); });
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
    if (!CView::Create(parentFrame, id, style | ui::WS_CHILD, rect))
        return false;
    if (!m_sheet.create(this, dynamic_cast<CChildFrame*>(parentFrame))) {
        DestroyWindow();
        return false;
    }
    return true;
}

ITrayAvailability* TrayView::getTrayAvailability(int trayPosition) { return m_sheet.availability(trayPosition); }

void TrayView::OnSize(ui::UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_sheet.IsWindow())
        return;
    const ui::CSize size = m_sheet.size();
    if (size.cx >= cx && size.cy >= cy)
        m_sheet.MoveWindow(0, 0, size.cx, size.cy);
    else
        m_sheet.MoveWindow(std::max(0, (cx - size.cx) / 2), std::max(0, (cy - size.cy) / 2), size.cx, size.cy);
}

void TrayView::PostNcDestroy() {
    CView::PostNcDestroy();
    delete this;
}

void TrayView::OnSetFocus(ui::CWnd* previous) {
    CView::OnSetFocus(previous);
    if (m_sheet.IsWindow())
        m_sheet.SetFocus();
}

} // namespace KV_COMMONGUI
