/*
 * Narrows a window to CChildFrame; null for null or another class.
 */
#include "appcore/ChildFrameFromWindow.h"

#include "appcore/CChildFrame.h"

extern "C" CChildFrame* ChildFrameFromWindow(platform::ui::CWnd* window) {
    return dynamic_cast<CChildFrame*>(window);
}
