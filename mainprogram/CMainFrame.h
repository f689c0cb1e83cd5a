#pragma once

// The main program's MDI frame window, loaded by the application object from resources 128 (the
// title "ORVANTA II" and the menu bar). It deletes itself when its window is gone, and its end ends
// the program. GUI thread.

#include "platform/ui/CMDIFrameWnd.h"

// The frame's resource number: title string, menu, accelerators and icon.
constexpr platform::ui::UINT IDR_MAINFRAME = 128;

class CMainFrame : public platform::ui::CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;
};
