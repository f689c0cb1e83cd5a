/*
 * Supplies the TLX-40's own tray view, machine status view and status bar where the legacy group
 * creates its windows, each built on this group.
 */
#include "legacygui/tlx40/CViscometerGroup.h"

#include "legacygui/tlx40/StatusViews.h"

#include "appcore/frames/CChildFrame.h"

namespace LX_40 {

platform::ui::CView* CViscometerGroup::createMainView() { return new CTrayView(*this); }

platform::ui::CView* CViscometerGroup::createSecondView() { return new CGroupView(*this); }

platform::ui::CControlBar* CViscometerGroup::createStatusBar(CChildFrame* frame, platform::ui::CView*) {
    auto bar = std::make_unique<CTrayStatusBar>(*this);
    // On either failure the unique_ptr deletes the bar as the function returns.
    if (!frame || !bar->Create(frame))
        return nullptr;
    return bar.release(); // the frame takes it over
}

} // namespace LX_40
