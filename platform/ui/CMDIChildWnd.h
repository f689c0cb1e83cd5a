#pragma once

// A child frame inside the MDI main frame: its own views, bars, accelerators and (optionally) its
// own menu for the main frame's bar while it is active (m_hMenuShared). Hidden until ActivateFrame
// or ShowWindow. Closing it destroys it (and, with m_bAutoDelete, the object).

#include "platform/ui/CFrameWnd.h"

namespace platform::ui {

class CMDIFrameWnd;

class ORVANTA_EXPORT CMDIChildWnd : public CFrameWnd {
public:
    // parent: the MDI frame, the application's main window when null.
    bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_mdiFrame; }
    void MDIActivate();
    void MDIDestroy() { DestroyWindow(); }
    void MDIMaximize();
    void MDIRestore();
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(bool addToTitle) override;

    HMENU m_hMenuShared = nullptr;

protected:
    bool routesToApplication() const override { return false; }

private:
    CMDIFrameWnd* m_mdiFrame = nullptr;
};

} // namespace platform::ui
