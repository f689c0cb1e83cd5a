#pragma once

// For programs and modules that reach the core only through its entry points (the main program): they
// cannot tell a CChildFrame from another MDI child themselves, since the class's type lives here.
// GUI thread.

#include "platform/system/Export.h"

class CChildFrame;

namespace platform::ui {
class CWnd;
}

// The child frame that the window is, or null.
extern "C" ORVANTA_EXPORT CChildFrame* ChildFrameFromWindow(platform::ui::CWnd* window);

namespace APPCORE {

constexpr const char kChildFrameFromWindowExport[] = "ChildFrameFromWindow";
using ChildFrameFromWindowFunction = CChildFrame*(platform::ui::CWnd* window);

} // namespace APPCORE
