#pragma once

// What the instrument manager needs of the main window's MDI client area to save and restore the
// placement of the group windows. The main frame implements it beside its window class; the manager
// finds it as the application's main window (platform::ui::AfxGetMainWnd). Without it the saved
// layout lists no window and restoring reopens the windows without placing them. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CWnd.h"

#include <vector>

class CChildFrame;

namespace APPCORE {

class ORVANTA_EXPORT MdiClientArea {
public:
    // The child frames of the client area, from the top of the z-order to the bottom.
    virtual std::vector<CChildFrame*> childFramesTopToBottom() = 0;
    // False when the frame's placement cannot be read.
    virtual bool getFramePlacement(CChildFrame* frame, platform::ui::WINDOWPLACEMENT* placement) = 0;
    virtual bool setFramePlacement(CChildFrame* frame, const platform::ui::WINDOWPLACEMENT& placement) = 0;

protected:
    ~MdiClientArea() = default;
};

} // namespace APPCORE
