/*
 * Fills one instrument's column of a status form from a layout table: titles, status flags, tray
 * texts, bath temperatures and lamps. The base drives it: attaching an instrument posts a first
 * refresh and calls UpdateTitles at once. RefreshStatus takes one snapshot of the instrument and
 * fills the status, tube state, bath and lamp controls from it. Both methods return at once while
 * no instrument is attached. Control ids come from the base's Id(), applied to the layout's
 * numbers.
 */
#include "legacygui/views/CInstrStatusPane.h"

#include "legacygui/views/GroupUi.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CDC.h"

#include <locale>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kTrayStrings[] = {812, 813}; // "Left Tray", "Right Tray"
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0);

// Keeps the order of layout.lamps, because RefreshStatus later addresses a lamp of the base by its
// index in that same table.
std::vector<CInstrStatusPaneBase::Lamp> LampsOf(const PaneLayout& layout) {
    std::vector<CInstrStatusPaneBase::Lamp> lamps;
    for (const PaneLamp& lamp : layout.lamps)
        // A bath lamp is lit (green) while its bath is calibrated, a tube lamp (red) while its
        // sensors need training.
        lamps.push_back(lamp.calibration ? CInstrStatusPaneBase::Lamp{lamp.control, ui::RGB(0, 225, 0), kPaneRed}
                                         : CInstrStatusPaneBase::Lamp{lamp.control, kPaneRed, ui::RGB(0, 255, 0)});
    return lamps;
}
} // namespace

// The base is built before m_layout, so it copies its lists while layout is still whole; the move
// empties layout only afterwards.
CInstrStatusPane::CInstrStatusPane(CTrayViscometer* instrument, ui::CWnd& view, int position, PaneLayout layout)
    : CInstrStatusPaneBase(view, position, layout.firstId, layout.statics, layout.values, LampsOf(layout)),
      m_layout(std::move(layout)) {
    // Attach calls the virtual UpdateTitles, which reads m_layout, so it has to wait until the
    // members exist.
    Attach(instrument);
}

// The cast is unchecked; it holds because the constructor and SetInstrument attach nothing but a
// CTrayViscometer.
CTrayViscometer* CInstrStatusPane::instrument() const { return static_cast<CTrayViscometer*>(driver()); }

void CInstrStatusPane::SetInstrument(CTrayViscometer* instrument) { Attach(instrument); }

void CInstrStatusPane::TakeInstrument(ViscometerInstrument* instrument) {
    // An instrument of another type casts to null, which leaves the column disabled and grey
    // instead of still following the previous one.
    SetInstrument(dynamic_cast<CTrayViscometer*>(instrument));
}

void CInstrStatusPane::UpdateTitles() {
    if (!instrument())
        return;
    // With the default base L'0' (48), the address character '3' (51) is shown as "3h".
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%Xh", unsigned(instrument()->GetAddress()) - m_layout.addressBase);
    view().SetDlgItemText(Id(Title), InstrumentTitle(*instrument()) + L" : " + address);
    if (m_layout.trayLabels == PaneTrayLabels::Template)
        return;
    for (int side = 0; side < 2; ++side) {
        std::wstring label = TrayTitle(*instrument(), side);
        if (m_layout.trayLabels == PaneTrayLabels::SideAndName)
            label = ViewString(kTrayStrings[side]) + L" (" + label + L")";
        view().SetDlgItemText(Id(m_layout.trayLabelIds[std::size_t(side)]), label);
    }
}

void CInstrStatusPane::RefreshStatus() {
    if (!instrument())
        return;
    InstrumentStatus snapshot;
    instrument()->GetStatusSnapshot(snapshot);
    view().SetDlgItemText(Id(Status), instrument()->FormatBitNames(snapshot.statusFlags));
    for (int side = 0; side < 2; ++side) {
        const int trayText = side == 0 ? LeftText : RightText;
        // When this is false the field is left alone, so the progress text last put there by
        // ShowTrayStatusText stays visible.
        if (ShowsTubeState(*instrument(), side, m_layout.delayedShowsTubeState))
            view().SetDlgItemText(
                Id(trayText),
                IdleSideText(*instrument(), side,
                             ShownTubeStateText(instrument()->GetTubeStateText(snapshot.tubeStates[std::size_t(side)]))));
        // A side whose tray runs shows its text in red.
        statics().ShowRunning(trayText, instrument()->trayAvailableToAbort(side));
    }
    for (std::size_t bath = 0; bath < m_layout.baths.size(); ++bath) {
        const auto temperatures = BathTemperatureTexts(*instrument(), snapshot, int(bath));
        view().SetDlgItemText(Id(m_layout.baths[bath].target), temperatures[0]);
        view().SetDlgItemText(Id(m_layout.baths[bath].current), temperatures[1]);
    }
    // With the default lamps, flags of 0x81 light the first (0x80) and second (0x01) and leave the
    // third (0x02) unlit.
    for (std::size_t i = 0; i < m_layout.lamps.size(); ++i)
        SetLamp(i, (snapshot.calibrationFlags & m_layout.lamps[i].bit) != 0);
}

} // namespace LX_41
