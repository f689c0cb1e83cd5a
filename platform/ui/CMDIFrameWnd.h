#pragma once

// The MDI main frame: child frames (CMDIChildWnd) in its middle, the Window menu's standard commands
// (cascade, tile, arrange), and commands routed to the active child (and its view) first.

#include "platform/ui/CFrameWnd.h"

#include <vector>

class QMdiArea;

namespace platform::ui {

class CMDIChildWnd;

class ORVANTA_EXPORT CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();

    CMDIChildWnd* MDIGetActive(bool* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext();
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDICascade();
    void MDITile(bool horizontal = true);
    void MDIIconArrange() {}
    // The child frames, the topmost first.
    std::vector<CMDIChildWnd*> MDIGetChildren() const;
    QMdiArea* mdiArea() const;

    CFrameWnd* GetActiveFrame() override;
    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;

protected:
    QWidget* createCenter(QWidget* parent) override;
    HMENU menuToShow() const override;
};

} // namespace platform::ui
