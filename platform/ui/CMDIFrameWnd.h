#pragma once

// The MDI main frame: child frames (CMDIChildWnd) in its middle, the Window menu's standard commands
// (cascade, tile, arrange), and commands routed to the active child (and its view) first.
// The Window menu (the popup that holds the window commands) ends with the open windows in the order
// they were opened, "&1 title" and on, the active one checked; choosing one activates it. Past the
// ninth, "More Windows..." lists every open window to choose the one to activate (ChooseWindow).

#include "platform/ui/CFrameWnd.h"

#include <QMetaObject>

#include <vector>

class QMdiArea;

namespace platform::ui {

class CMDIChildWnd;

class ORVANTA_EXPORT CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    CMDIChildWnd* MDIGetActive(bool* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext();
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    // Windows overlap from the top left corner, each offset by a title bar and of a size that keeps
    // them usable (three quarters of the area).
    void MDICascade();
    // Horizontally: one above the other, each the full width; vertically: side by side, each the
    // full height. One window fills the area.
    void MDITile(bool horizontal = true);
    void MDIIconArrange() {}
    // The child frames, the topmost first.
    std::vector<CMDIChildWnd*> MDIGetChildren() const;
    QMdiArea* mdiArea() const;
    // "More Windows...": every open window in the order they were opened, the active one chosen;
    // OK or a double click activates the chosen one. Under a modal hook the request (kind Dialog,
    // no template) carries the titles one a line in text and the chosen line in flags; the hook
    // answers IDOK with flags set to the line to activate, or IDCANCEL.
    void ChooseWindow();
    static constexpr UINT kMoreWindows = AFX_IDM_FIRST_MDICHILD + 9;

    CFrameWnd* GetActiveFrame() override;
    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;

protected:
    QWidget* createCenter(QWidget* parent) override;
    HMENU menuToShow() const override;
    void completeMenu(QMenu* menu, HMENU source) override;
    void OnDestroy() override;

private:
    // The client area outlives the frame object (Qt deletes it later): its signal must not reach a
    // frame that is gone.
    QMetaObject::Connection m_activation;
};

} // namespace platform::ui
