#include "platform/ui/CMDIChildWnd.h"

#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CWinApp.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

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
    QMdiSubWindow* sub = m_mdiFrame->mdiArea()->addSubWindow(inner);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->hide();
    Attach(sub);
    loadResources(resourceId);
    CMenu menu;
    if (menu.LoadMenu(resourceId)) {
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
