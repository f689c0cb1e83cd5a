// The MiniLX group's window: its views and status bar.

#include "minilxgui/CViscometerGroup.h"

#include "appcore/frames/CChildFrame.h"
#include "legacygui/views/GroupUi.h"
#include "minilxgui/views/CGroupView.h"
#include "minilxgui/views/CTrayStatusBar.h"
#include "minilxgui/views/CTrayView.h"

namespace MINI_LX {

bool CViscometerGroup::view(int groupIndex, bool create) {
    // Read before the base call, which may create the frame, so that a window that was already
    // there is not fitted and set up a second time.
    const bool existed = getFrame() != nullptr;
    const bool answer = HVXViscometerGroup::view(groupIndex, create);
    if (!existed) {
        LX_41::FitNewGroupWindow(getFrame());
        AbortTraysWithWindow();
    }
    return answer;
}

platform::ui::CView* CViscometerGroup::createMainView() {
    return new CTrayView(*this);
}

// A group of one instrument gets null here and so no machine status view.
platform::ui::CView* CViscometerGroup::createSecondView() {
    return getMaxViscometerCount() > 1 ? new CGroupView(*this) : nullptr;
}

platform::ui::CControlBar* CViscometerGroup::createStatusBar(CChildFrame* frame, platform::ui::CView*) {
    auto bar = std::make_unique<CTrayStatusBar>(*this);
    // On failure the unique_ptr deletes the bar; it is released only once created in a frame.
    if (!frame || !bar->Create(frame))
        return nullptr;
    return bar.release(); // the frame takes it over
}

} // namespace MINI_LX
