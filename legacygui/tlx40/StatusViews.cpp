/*
 * Gives the family's status window, status bar and tray view the TLX-40's resources and pane
 * layout.
 */
#include "legacygui/tlx40/StatusViews.h"

#include "legacygui/tlx40/ConfigViews.h"

#include "legacy/actions/CTrayViscometer.h"

namespace LX_40 {

LX_41::PaneLayout Tlx40PaneLayout() {
    LX_41::PaneLayout layout;
    layout.firstId = 8000;
    // Each k is an offset within a pane's column: k 14 at position 2 is control 8000 + 200 + 14 =
    // 8214.
    layout.statics = {1, 2, 13, 14, 16, 17, 19, 20, 21, 22};
    layout.values = {2, 14, 17, 20, 22};
    layout.baths = {{14, 17}};
    layout.lamps = {};
    layout.addressBase = 0; // address 1 is 31h
    layout.trayLabels = LX_41::PaneTrayLabels::Template;
    return layout;
}

CGroupView::CGroupView(ViscometerGroup& group) : LX_41::CGroupView(group, kModuleName) {}

std::unique_ptr<LX_41::GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    // The pointer cast yields null for an instrument of another kind.
    return std::make_unique<LX_41::CInstrStatusPane>(dynamic_cast<LX_41::CTrayViscometer*>(instrument), *this,
                                                     position, Tlx40PaneLayout());
}

CTrayStatusBar::CTrayStatusBar(ViscometerGroup& group) : LX_41::CTrayStatusBar(group, kModuleName) {}

CTrayView::~CTrayView() {
    // Runs before the base class's destructor; the check skips a sheet with no window.
    if (sheet().IsWindow())
        sheet().DestroyWindow();
}

} // namespace LX_40
