#include "legacygui/tlx42/StatusViews.h"

#include "legacygui/ModuleResources.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/ui/CDC.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"

namespace ui = platform::ui;

namespace LX_42 {

namespace {
constexpr char kTemplateModule[] = "LX42";
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0), kBlack = 0;
// The diagnostic byte's bits of a side: its bath's temperature calibrated, its tube's sensors
// untrained.
constexpr std::uint8_t CalibratedBit(int side) { return side == 0 ? 0x40 : 0x80; }
constexpr std::uint8_t UntrainedBit(int side) { return side == 0 ? 0x01 : 0x02; }
} // namespace

LX_41::PaneLayout Tlx42PaneLayout() {
    LX_41::PaneLayout layout;
    layout.firstId = 8000;
    layout.statics = {1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    layout.values = {2, 14, 15, 17, 18, 20, 22};
    layout.baths = {{LeftTarget, LeftCurrent}, {RightTarget, RightCurrent}};
    layout.lamps = {{LeftTemperatureLamp, CalibratedBit(0), true}, {LeftSensorLamp, UntrainedBit(0), false},
                    {RightTemperatureLamp, CalibratedBit(1), true}, {RightSensorLamp, UntrainedBit(1), false}};
    layout.trayLabels = LX_41::PaneTrayLabels::Name;
    layout.trayLabelIds = {LeftLabel, RightLabel};
    layout.delayedShowsTubeState = true;
    return layout;
}

CGroupView::CGroupView(ViscometerGroup& group) : LX_41::CGroupView(group, kTemplateModule, kTemplateId) {}

std::unique_ptr<LX_41::GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    return std::make_unique<LX_41::CInstrStatusPane>(dynamic_cast<LX_41::CTrayViscometer*>(instrument), *this,
                                                     position, Tlx42PaneLayout());
}

CTrayStatusBar::CTrayStatusBar(ViscometerGroup& group) : LX_41::CTrayStatusBar(group, LX_41::kModuleName) {}

void CTrayStatusBar::RefreshStatus() {
    int side = 0;
    LX_41::C_Viscometer* instrument = Followed(side);
    if (!instrument)
        return;
    LX_41::InstrumentStatus snapshot;
    instrument->GetStatusSnapshot(snapshot);
    SetDlgItemText(kMachineStatus, instrument->FormatBitNames(snapshot.statusFlags));
    if (LX_41::ShowsTubeState(*instrument, side, true)) {
        const std::wstring tubeState = LX_41::ShownTubeStateText(instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)]));
        StoreTrayText(tubeState);
        SetDlgItemText(kTrayText, tubeState);
    }
    text(TrayStatusText).setFontType(L"", 0, instrument->trayAvailableToAbort(side) ? kRed : kBlack,
                                     HVXCMN::AlignCenter);
    const auto temperatures = LX_41::BathTemperatureTexts(*instrument, snapshot, side);
    SetDlgItemText(kTarget, temperatures[0]);
    SetDlgItemText(kCurrent, temperatures[1]);
    m_calibrated->setLED((snapshot.calibrationFlags & CalibratedBit(side)) != 0);
    m_sensors->setLED((snapshot.calibrationFlags & UntrainedBit(side)) != 0);
}

} // namespace LX_42
