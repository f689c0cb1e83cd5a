/*
 * Hosts the tray manager sheet in a scroll view and relays between the frame, the tray workers and
 * the sheet. The constructor binds the frame's close, activation and help messages; Create then
 * builds the view's window and, inside it, the sheet, whose size sets the scroll range. Worker
 * reports reach the sample grids only as posted messages, so the worker's thread does not touch
 * the grid's contents. Size and focus pass on to the sheet once it has a window.
 */
#include "legacygui/views/CTrayView.h"

#include "legacygui/views/GroupUi.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kTrayHintString = 8015;
}

// The sheet is in place before the body binds the handlers, which use it through this. The value
// CloseQuery returns is the answer the frame gets to its close request.
CTrayView::CTrayView(ViscometerGroup& group, std::unique_ptr<CTraySheet> sheet)
    : m_sheet(sheet ? std::move(sheet) : std::make_unique<CTraySheet>(group)), m_group(group) {
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM w, ui::LPARAM) { return m_sheet->CloseQuery(w); });
    onMessage(CChildFrame::kViewActivatedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowViewChrome(*this, true, HintText());
        return 0;
    });
    onMessage(ui::WM_COMMANDHELP,
              [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowGroupHelp(m_group, HelpTopic()); });
}

std::wstring CTrayView::HintText() { return ViewString(kTrayHintString); }

CTrayView::~CTrayView() = default;

bool CTrayView::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!CScrollView::Create(parentFrame, id, style | ui::WS_CHILD, rect))
        return false;
    // A parent that is no CChildFrame reaches the sheet as null. If the sheet fails, the view's
    // window is destroyed again, so false leaves no empty view behind.
    if (!m_sheet->CreateSheet(this, dynamic_cast<CChildFrame*>(parentFrame))) {
        DestroyWindow();
        return false;
    }
    SetScrollSizes(ui::MM_TEXT, m_sheet->size());
    return true;
}

void CTrayView::PostToGrid(int tray, ui::UINT message, int sample) {
    // A worker's report becomes a message to the grid; the grid's window drops it once it is gone.
    if (CTrayPage* page = m_sheet->page(tray))
        page->list().PostMessage(message, ui::WPARAM(tray), ui::LPARAM(sample));
}

// The end of a tray concerns no single sample, so 0 only fills the sample parameter.
void CTrayView::trayFinished(int tray) { PostToGrid(tray, CSampleList::kTrayFinished, 0); }
void CTrayView::sampleStarted(int tray, int sample) { PostToGrid(tray, CSampleList::kSampleStarted, sample); }
void CTrayView::sampleUpdated(int tray, int sample) { PostToGrid(tray, CSampleList::kSampleUpdated, sample); }

void CTrayView::OnSize(ui::UINT type, int cx, int cy) {
    CScrollView::OnSize(type, cx, cy);
    // Place needs a positive area and an existing sheet window; a size message can come before
    // CreateSheet has made one.
    if (cx <= 0 || cy <= 0 || !m_sheet->IsWindow())
        return;
    m_sheet->Place(cx, cy);
}

void CTrayView::OnSetFocus(ui::CWnd* previous) {
    CScrollView::OnSetFocus(previous);
    if (m_sheet->IsWindow())
        m_sheet->SetFocus();
}

bool CTrayView::PreTranslateMessage(ui::MSG& msg) {
    // GetKeyState is negative while the key is held, so Ctrl combinations go to the base class. So
    // do keys aimed at a child window, which keeps the arrows working inside the grids.
    if (msg.message == ui::WM_KEYDOWN && ui::GetKeyState(ui::VK_CONTROL) >= 0 && ui::CWnd::FromHandle(msg.hwnd) == this) {
        struct Scroll {
            ui::UINT key, message, code;
        };
        static constexpr Scroll kScrolls[] = {
            {ui::VK_PRIOR, ui::WM_VSCROLL, ui::SB_PAGEUP},  {ui::VK_NEXT, ui::WM_VSCROLL, ui::SB_PAGEDOWN},
            {ui::VK_HOME, ui::WM_HSCROLL, ui::SB_LEFT},     {ui::VK_END, ui::WM_HSCROLL, ui::SB_RIGHT},
            {ui::VK_LEFT, ui::WM_HSCROLL, ui::SB_LINELEFT}, {ui::VK_UP, ui::WM_VSCROLL, ui::SB_LINEUP},
            {ui::VK_RIGHT, ui::WM_HSCROLL, ui::SB_LINERIGHT}, {ui::VK_DOWN, ui::WM_VSCROLL, ui::SB_LINEDOWN}};
        // Page Down, for example, becomes WM_VSCROLL with SB_PAGEDOWN; true then stops the key
        // from being dispatched as well.
        for (const Scroll& scroll : kScrolls)
            if (msg.wParam == scroll.key) {
                SendMessage(scroll.message, scroll.code, 0);
                return true;
            }
    }
    return CScrollView::PreTranslateMessage(msg);
}

} // namespace LX_41
