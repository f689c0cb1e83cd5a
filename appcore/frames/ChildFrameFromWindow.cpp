/*
 * Tells child frames from other windows by their runtime type.
 */
#include "appcore/frames/ChildFrameFromWindow.h"

#include "appcore/frames/CChildFrame.h"

extern "C" CChildFrame* ChildFrameFromWindow(platform::ui::CWnd* window) {
    return dynamic_cast<CChildFrame*>(window);
}
