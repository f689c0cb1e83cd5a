/*
 * Docks a widget in a frame and links the two for commands. The bar's own handlers get each
 * command or notification first and the frame gets what they leave; button refreshes use the same
 * route.
 */
#include "platform/ui/CControlBar.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CFrameWnd.h"

#include <QAbstractButton>
#include <QWidget>

namespace platform::ui {

CControlBar::~CControlBar() {
    // Takes the bar out of the frame's list, so the frame isn't left with a pointer to a destroyed
    // bar.
    if (m_frame)
        m_frame->removeControlBar(this);
}

bool CControlBar::createBar(QWidget* widget, CFrameWnd* frame, DWORD style, int id) {
    if (!widget || !frame)
        return false;
    m_style = style;
    m_barStyle = style & CBRS_ALIGN_ANY;
    widget->setProperty("orvantaCtrlId", id);
    if (!Attach(widget))
        return false;
    widget->setHidden(!(style & WS_VISIBLE));
    // Set only once Attach has succeeded, so a failed creation leaves the destructor nothing to
    // undo.
    m_frame = frame;
    frame->addControlBar(this);
    return true;
}

bool CControlBar::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (CWnd::OnCmdMsg(id, code, ui, query))
        return true;
    return m_frame && m_frame->OnCmdMsg(id, code, ui, query);
}

bool CControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Commands route through OnCmdMsg (the bar, then the frame); other notifications of the bar's
    // controls that the bar does not handle go to the frame.
    if (CWnd::OnCommand(wParam, lParam))
        return true;
    if (!m_frame)
        return false;
    m_frame->SendMessage(WM_COMMAND, wParam, lParam);
    // Counts as handled once forwarded, whatever the frame did with it.
    return true;
}

void CControlBar::UpdateCmdUI() {
    if (!widget())
        return;
    for (QAbstractButton* button : widget()->findChildren<QAbstractButton*>()) {
        CWnd* control = CWnd::FromWidget(button);
        const int id = control ? control->GetDlgCtrlID() : 0;
        // Buttons without a CWnd or a positive id keep their state; past this test control is not
        // null.
        if (id <= 0)
            continue;
        CCmdUI ui{UINT(id)};
        ui.DoUpdate(*this, true);
        control->EnableWindow(ui.enabled());
    }
}

} // namespace platform::ui
