/*
 * Builds an error window in steps that can each fail: first the frame, then the view inside it.
 * The button learns of the view only once both exist, so it is never given one that could not be
 * created.
 */
#include "mainprogram/CExceptionFrm.h"

#include "mainprogram/CExceptionView.h"
#include "mainprogram/HelpTopic.h"
#include "mainprogram/MonitorButton.h"
#include "platform/ui/CMDIFrameWnd.h"

namespace ui = platform::ui;

namespace {

// No resources of its own: the title is the button's caption.
constexpr ui::UINT kNoResource = 0;

} // namespace

CExceptionFrm::CExceptionFrm(ui::UINT buttonCommand) : m_buttonCommand(buttonCommand) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowHelpTopic(L"Handling_errors.htm");
        return 1;
    });
}

CExceptionFrm::~CExceptionFrm() = default;

bool CExceptionFrm::create(ui::CMDIFrameWnd* mainFrame, MonitorButton& button, const ui::CRect& rect) {
    // On failure the object is already gone, so no member may be touched after this.
    if (!LoadFrame(kNoResource, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_OVERLAPPEDWINDOW, mainFrame))
        return false; // deleted itself
    SetTitle(button.caption());
    OnUpdateFrameTitle(true);
    MoveWindow(rect);
    m_view = std::make_unique<CExceptionView>(&button);
    if (!m_view->Create(this, ui::AFX_IDW_PANE_FIRST, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER)) {
        // The view goes first, while the frame still exists; DestroyWindow may end this object, so
        // nothing but the return follows it.
        m_view.reset();
        DestroyWindow();
        return false;
    }
    button.setView(m_view.get());
    SetActiveView(m_view.get());
    RecalcLayout();
    ActivateFrame();
    return true;
}
