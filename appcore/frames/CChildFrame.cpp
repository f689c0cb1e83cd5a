#include "appcore/frames/CChildFrame.h"

#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CView.h"
#include "viscocommon/InvalidException.h"

namespace ui = platform::ui;

CChildFrame::CChildFrame(int groupIndex, int userValue, bool autoDelete)
    : m_groupIndex(groupIndex), m_userValue(userValue), m_lifetime(std::make_shared<int>(0)) {
    m_bAutoDelete = autoDelete;
    onMessage(kCloseRequestMessage, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        if (m_activeView && m_activeView->IsWindow())
            return m_activeView->SendMessage(kCloseRequestMessage, wParam, lParam);
        return 0;
    });
}

CChildFrame::~CChildFrame() {
    delete m_trayStatusBar;
}

int CChildFrame::OnCreate() {
    if (CMDIChildWnd::OnCreate() == -1)
        return -1;
    // Hidden until a creator shows it; the frame cannot do without it.
    if (!m_statusBar.Create(this, ui::WS_CHILD | ui::CBRS_BOTTOM, ui::AFX_IDW_STATUS_BAR))
        return -1;
    return 0;
}

void CChildFrame::setActiveView(ui::CView* view) {
    m_activeView = view;
    SetActiveView(view, true);
    if (view)
        view->SendMessage(kViewActivatedMessage, 0, 0);
}

void CChildFrame::setTrayStatusBar(ui::CControlBar* bar) {
    if (bar == m_trayStatusBar)
        return;
    delete m_trayStatusBar;
    m_trayStatusBar = bar;
}

bool CChildFrame::requestClose() {
    if (SendMessage(kCloseRequestMessage, 0, 0) != 0)
        return false;
    // May delete this object: nothing of it is touched afterwards.
    DestroyWindow();
    return true;
}

void CChildFrame::OnClose() {
    if (m_groupIndex == -1) {
        requestClose();
        return;
    }
    // A group window closes through its group, so that the manager forgets it too.
    try {
        GetInstrumentManager()->hideGroup(m_groupIndex);
    } catch (const InvalidException&) {
        // The group is gone (the manager has shut down): the window must still be closable.
        requestClose();
    }
}

void CChildFrame::OnSetFocus(ui::CWnd*) {
    if (m_activeView && m_activeView->IsWindow())
        m_activeView->SetFocus();
}

void CChildFrame::OnDestroy() {
    CMDIChildWnd::OnDestroy();
    m_activeView = nullptr;
}

ui::LRESULT CChildFrame::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    ++m_handling;
    ui::LRESULT result = 0;
    try {
        result = CMDIChildWnd::WindowProc(message, wParam, lParam);
    } catch (...) {
        if (--m_handling == 0 && m_deleteWhenHandled)
            delete this;
        throw;
    }
    if (--m_handling == 0 && m_deleteWhenHandled)
        delete this;
    return result;
}

void CChildFrame::PostNcDestroy() {
    // A frame closed from one of its own messages (the close box, a Close command) goes when that
    // message is done: the frame's dispatch still uses the object after a command's handler returns.
    if (m_handling > 0 && m_bAutoDelete) {
        m_bAutoDelete = false;
        CMDIChildWnd::PostNcDestroy();
        m_deleteWhenHandled = true;
        return;
    }
    CMDIChildWnd::PostNcDestroy();
}

void CChildFrame::OnUpdateFrameTitle(bool addToTitle) {
    // Without documents there is nothing to add to the title: the creator sets it.
    if (ui::CMDIFrameWnd* main = GetMDIFrame())
        main->OnUpdateFrameTitle(addToTitle);
}
