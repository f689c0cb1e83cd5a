#include "platform/ui/CMDIFrameWnd.h"

#include "platform/ui/CMDIChildWnd.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace platform::ui {

CMDIFrameWnd::CMDIFrameWnd() {
    onCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    onCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(true); });
    onCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(false); });
    onCommand(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
}

CMDIFrameWnd::~CMDIFrameWnd() {
    QObject::disconnect(m_activation);
}

void CMDIFrameWnd::OnDestroy() {
    QObject::disconnect(m_activation);
    CFrameWnd::OnDestroy();
}

QWidget* CMDIFrameWnd::createCenter(QWidget* parent) {
    auto* area = new QMdiArea(parent);
    m_activation = QObject::connect(area, &QMdiArea::subWindowActivated, area, [this] {
        // The bar shows the active child's own menu, when it has one.
        renderMenuBar();
        OnUpdateFrameTitle(true);
    });
    return area;
}

QMdiArea* CMDIFrameWnd::mdiArea() const {
    return qobject_cast<QMdiArea*>(viewArea());
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(bool* maximized) const {
    QMdiArea* area = mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (!active && area && !area->subWindowList().isEmpty())
        active = area->currentSubWindow();
    if (maximized)
        *maximized = active && active->isMaximized();
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(active));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    auto* sub = child ? qobject_cast<QMdiSubWindow*>(child->widget()) : nullptr;
    if (sub && mdiArea()) {
        if (sub->isHidden())
            sub->show();
        mdiArea()->setActiveSubWindow(sub);
    }
}

void CMDIFrameWnd::MDINext() {
    if (mdiArea())
        mdiArea()->activateNextSubWindow();
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (child && child->widget())
        child->widget()->showMaximized();
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (child && child->widget())
        child->widget()->showNormal();
}

void CMDIFrameWnd::MDICascade() {
    if (mdiArea())
        mdiArea()->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile(bool) {
    if (mdiArea())
        mdiArea()->tileSubWindows();
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIGetChildren() const {
    std::vector<CMDIChildWnd*> children;
    if (QMdiArea* area = mdiArea()) {
        const auto windows = area->subWindowList(QMdiArea::StackingOrder);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(*it)))
                children.push_back(child);
        }
    }
    return children;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* active = MDIGetActive();
    return active ? static_cast<CFrameWnd*>(active) : this;
}

bool CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (CMDIChildWnd* active = MDIGetActive(); active && active->OnCmdMsg(id, code, ui, query))
        return true;
    return CFrameWnd::OnCmdMsg(id, code, ui, query);
}

HMENU CMDIFrameWnd::menuToShow() const {
    CMDIChildWnd* active = MDIGetActive();
    if (active && CMenu::IsMenu(active->m_hMenuShared))
        return active->m_hMenuShared;
    return CFrameWnd::menuToShow();
}

} // namespace platform::ui
