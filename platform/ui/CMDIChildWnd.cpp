/*
 * Builds a child frame as a QMainWindow wrapped in a QMdiSubWindow and places it in the area of
 * the MDI frame that LoadFrame finds. Activating, maximizing and restoring are handed to that MDI
 * frame, so they do nothing until LoadFrame has found one. The window starts hidden; ActivateFrame
 * shows it, then activates it.
 */
#include "platform/ui/CMDIChildWnd.h"

#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace platform::ui {

bool CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent) {
    if (widget())
        return false;
    m_mdiFrame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!m_mdiFrame || !m_mdiFrame->mdiArea())
        return false;
    m_frameStyle = style;
    auto* inner = new QMainWindow();
    buildFrame(inner, createCenter(inner));
    QMdiArea* area = m_mdiFrame->mdiArea();
    QMdiSubWindow* sub = area->addSubWindow(inner);
    // Qt sets this attribute on the sub-windows it creates; with it cleared, a close does not
    // delete the widget by itself.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->hide();
    // Made without a size, a child window starts as Windows makes one: three quarters of the area,
    // a title bar below and right of the one made before (a stored layout moves it afterwards).
    const QRect inside = area->viewport()->rect();
    const QSize size(std::max(inside.width() * 3 / 4, 1), std::max(inside.height() * 3 / 4, 1));
    const int step = std::max(area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, area), 8);
    // The list already holds the new window, hence the minus one. In an 800 by 600 area the size
    // is 600 by 450, so with a step of 24 the third window opens at 48, 48.
    const int before = static_cast<int>(area->subWindowList().size()) - 1;
    QPoint at(step * before, step * before);
    if (at.x() + size.width() > inside.width() || at.y() + size.height() > inside.height())
        at = QPoint(0, 0);
    sub->setGeometry(QRect(at, size));
    Attach(sub);
    loadResources(resourceId);
    CMenu menu;
    if (menu.LoadMenu(resourceId)) {
        // Detach leaves the local CMenu empty, so its destructor does not destroy the menu the
        // frame now keeps.
        m_hMenuDefault = menu.Detach();
        m_hMenuShared = m_hMenuDefault;
    }
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    OnUpdateFrameTitle(true);
    return true;
}

void CMDIChildWnd::ActivateFrame(int showCommand) {
    ShowWindow(showCommand < 0 ? SW_SHOW : showCommand);
    MDIActivate();
}

void CMDIChildWnd::MDIActivate() {
    if (m_mdiFrame)
        m_mdiFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
    if (m_mdiFrame)
        m_mdiFrame->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore() {
    if (m_mdiFrame)
        m_mdiFrame->MDIRestore(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(bool) {
    if (!m_strTitle.empty())
        SetWindowText(m_strTitle);
}

} // namespace platform::ui
