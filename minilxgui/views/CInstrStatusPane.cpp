/*
 * Fills one position's controls from the driver attached to it. The constructor tells the base
 * pane which controls to manage and attaches the instrument; UpdateTitles writes the texts that
 * name the instrument and its tray, and RefreshStatus the changing values, from one status
 * snapshot. Both write through the view, with Id turning a control number into that position's
 * control, and do nothing without an instrument.
 */
#include "minilxgui/views/CInstrStatusPane.h"

#include "legacygui/views/GroupUi.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/views/StatusDisplay.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

#include <locale>

namespace ui = platform::ui;

namespace MINI_LX {

namespace {
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0);
} // namespace

CInstrStatusPane::CInstrStatusPane(C_Viscometer* instrument, ui::CWnd& view, int position)
    : CInstrStatusPaneBase(view, position, kFirstId,
                           // The static controls of a position besides its titled frame, and those
                           // that show values.
                           {1, 2, 5, 6, 13, 15, 16, 18, TrayTitle, TrayText}, {Status, Target, Current, TrayText},
                           {{CalibratedLamp, ui::RGB(0, 225, 0), kPaneRed}, {TrainedLamp, ui::RGB(0, 255, 0), kPaneRed}}) {
    Attach(instrument);
}

// The static cast holds because the constructor, SetInstrument and TakeInstrument attach only a
// C_Viscometer or null.
C_Viscometer* CInstrStatusPane::instrument() const { return static_cast<C_Viscometer*>(driver()); }

void CInstrStatusPane::TakeInstrument(ViscometerInstrument* instrument) {
    SetInstrument(dynamic_cast<C_Viscometer*>(instrument));
}

void CInstrStatusPane::UpdateTitles() {
    if (!instrument())
        return;
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%ch", instrument()->GetAddress());
    view().SetDlgItemText(Id(Title), LX_41::InstrumentTitle(*instrument()) + L" : " + address);
    const std::wstring tray = instrument()->getTrayName(0);
    // A tray with an empty name is shown as " (1)".
    view().SetDlgItemText(Id(TrayTitle), L" (" + (tray.empty() ? std::wstring(L"1") : tray) + L")");
}

void CInstrStatusPane::RefreshStatus() {
    if (!instrument())
        return;
    InstrumentStatus status;
    instrument()->GetStatusSnapshot(status);
    view().SetDlgItemText(Id(Status), C_Viscometer::FormatBitNames(status.instrumentStatus));
    // A tray that runs unpaused is skipped, so its progress text is not overwritten by the tube
    // state.
    if (IsTrayIdleOrPaused(*instrument()))
        view().SetDlgItemText(Id(TrayText), LX_41::IdleSideText(*instrument(), 0, TubeStateDisplayText(status.tubeState)));
    statics().ShowRunning(TrayText, instrument()->trayAvailableToAbort(0));
    const bool celsius = ShowsCelsius(*instrument());
    view().SetDlgItemText(Id(Target), TargetTemperatureText(status.targetTemperature, celsius));
    view().SetDlgItemText(Id(Current), LX_41::StatusTemperatureText(status.bathTemperature, celsius));
    // The lamp numbers follow the constructor's list: 0 is CalibratedLamp, 1 is TrainedLamp.
    SetLamp(0, IsTemperatureCalibrated(*instrument(), status.targetTemperature));
    SetLamp(1, AreSensorsTrained(HasTwoSensorTube(*instrument()), status.learned));
}

} // namespace MINI_LX
