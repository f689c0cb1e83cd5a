/*
 * Gives the family's status views the TLX-42's table of controls and diagnostic bits. The group
 * view makes one pane per instrument from Tlx42PaneLayout, and the tray status bar gets the
 * calibration bit of each side, so both read the same bits.
 */
#include "legacygui/tlx42/StatusViews.h"

#include "legacygui/ModuleResources.h"
#include "legacygui/views/CInstrStatusPane.h"

#include "legacy/actions/CTrayViscometer.h"

namespace LX_42 {

namespace {
constexpr char kTemplateModule[] = "LX42";
// The diagnostic byte's bits of a side: its bath's temperature calibrated, its tube's sensors
// untrained.
constexpr std::uint8_t CalibratedBit(int side) { return side == 0 ? 0x40 : 0x80; }
// Set means untrained, the opposite sense to the calibration bit.
constexpr std::uint8_t UntrainedBit(int side) { return side == 0 ? 0x01 : 0x02; }
} // namespace

LX_41::PaneLayout Tlx42PaneLayout() {
    LX_41::PaneLayout layout;
    layout.firstId = 8000;
    layout.statics = {1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    layout.values = {2, 14, 15, 17, 18, 20, 22};
    layout.baths = {{LeftTarget, LeftCurrent}, {RightTarget, RightCurrent}};
    // The flag after each bit gives its good state: true for calibrated, which is good when set,
    // false for untrained, which is good when clear.
    layout.lamps = {{LeftTemperatureLamp, CalibratedBit(0), true}, {LeftSensorLamp, UntrainedBit(0), false},
                    {RightTemperatureLamp, CalibratedBit(1), true}, {RightSensorLamp, UntrainedBit(1), false}};
    layout.trayLabels = LX_41::PaneTrayLabels::Name;
    layout.trayLabelIds = {LeftLabel, RightLabel};
    layout.delayedShowsTubeState = true;
    return layout;
}

CGroupView::CGroupView(ViscometerGroup& group) : LX_41::CGroupView(group, kTemplateModule, kTemplateId) {}

std::unique_ptr<LX_41::GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    // The cast gives null for an instrument of another type, and the pane is still made.
    return std::make_unique<LX_41::CInstrStatusPane>(dynamic_cast<LX_41::CTrayViscometer*>(instrument), *this,
                                                     position, Tlx42PaneLayout());
}

CTrayStatusBar::CTrayStatusBar(ViscometerGroup& group)
    : LX_41::CTrayStatusBar(group, LX_41::kModuleName, {true, {CalibratedBit(0), CalibratedBit(1)}}) {}

} // namespace LX_42
