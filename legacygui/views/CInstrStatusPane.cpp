#include "legacygui/views/CInstrStatusPane.h"

#include "legacygui/views/GroupUi.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CDC.h"
#include "uictrls/HVXLED.h"

#include <locale>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kTrayStrings[] = {812, 813}; // "Left Tray", "Right Tray"
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0);
} // namespace

CInstrStatusPane::CInstrStatusPane(CTrayViscometer* instrument, ui::CWnd& view, int position, PaneLayout layout)
    : m_instrument(instrument), m_view(view), m_position(position), m_layout(std::move(layout)),
      m_statics(view, Id(0), m_layout.statics, m_layout.values) {
    for (const PaneLamp& lamp : m_layout.lamps) {
        auto led = std::make_unique<HVXCMN::HVXLED>();
        led->SubclassDlgItem(Id(lamp.control), &view);
        m_lamps.push_back(std::move(led));
    }
    AttachToInstrument();
}

CInstrStatusPane::~CInstrStatusPane() { Detach(); }

void CInstrStatusPane::Detach() {
    if (m_instrument)
        m_instrument->RemoveStatusClient(this);
}

void CInstrStatusPane::SetInstrument(CTrayViscometer* instrument) {
    m_instrument = instrument;
    AttachToInstrument();
}

void CInstrStatusPane::TakeInstrument(ViscometerInstrument* instrument) {
    SetInstrument(dynamic_cast<CTrayViscometer*>(instrument));
}

void CInstrStatusPane::AttachToInstrument() {
    m_statics.Enable(m_instrument != nullptr);
    if (ui::CWnd* title = m_view.GetDlgItem(Id(Title)))
        title->EnableWindow(m_instrument != nullptr);
    if (!m_instrument) {
        const ui::COLORREF grey = ui::GetSysColor(ui::COLOR_GRAYTEXT);
        for (auto& lamp : m_lamps)
            lamp->setColor(grey, grey);
        return;
    }
    statusChanged(); // the first refresh
    m_instrument->AddStatusClient(this);
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        // A bath lamp is lit (green) while its bath is calibrated, a tube lamp (red) while its
        // sensors need training.
        if (m_layout.lamps[i].calibration)
            m_lamps[i]->setColor(ui::RGB(0, 225, 0), kPaneRed);
        else
            m_lamps[i]->setColor(kPaneRed, ui::RGB(0, 255, 0));
    UpdateTitles();
}

void CInstrStatusPane::UpdateTitles() {
    if (!m_instrument)
        return;
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%Xh", unsigned(m_instrument->GetAddress()) - m_layout.addressBase);
    m_view.SetDlgItemText(Id(Title), InstrumentTitle(*m_instrument) + L" : " + address);
    if (m_layout.trayLabels == PaneTrayLabels::Template)
        return;
    for (int side = 0; side < 2; ++side) {
        std::wstring label = TrayTitle(*m_instrument, side);
        if (m_layout.trayLabels == PaneTrayLabels::SideAndName)
            label = ViewString(kTrayStrings[side]) + L" (" + label + L")";
        m_view.SetDlgItemText(Id(m_layout.trayLabelIds[std::size_t(side)]), label);
    }
}

void CInstrStatusPane::RefreshStatus() {
    if (!m_instrument)
        return;
    InstrumentStatus snapshot;
    m_instrument->GetStatusSnapshot(snapshot);
    m_view.SetDlgItemText(Id(Status), m_instrument->FormatBitNames(snapshot.statusFlags));
    for (int side = 0; side < 2; ++side) {
        const int trayText = side == 0 ? LeftText : RightText;
        if (ShowsTubeState(*m_instrument, side, m_layout.delayedShowsTubeState))
            m_view.SetDlgItemText(Id(trayText),
                                  ShownTubeStateText(m_instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)])));
        // A side whose tray runs shows its text in red.
        m_statics.ShowRunning(trayText, m_instrument->trayAvailableToAbort(side));
    }
    for (std::size_t bath = 0; bath < m_layout.baths.size(); ++bath) {
        const auto temperatures = BathTemperatureTexts(*m_instrument, snapshot, int(bath));
        m_view.SetDlgItemText(Id(m_layout.baths[bath].target), temperatures[0]);
        m_view.SetDlgItemText(Id(m_layout.baths[bath].current), temperatures[1]);
    }
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        m_lamps[i]->setLED((snapshot.calibrationFlags & m_layout.lamps[i].bit) != 0);
}

void CInstrStatusPane::SetTrayStatusText(int tray, std::wstring text) {
    m_trayTexts.Store(m_view, kShowTrayText, m_position, tray, std::move(text));
}

void CInstrStatusPane::ShowTrayStatusText(int tray) {
    m_view.SetDlgItemText(Id((tray & 1) ? RightText : LeftText), m_trayTexts.Text(tray));
}

bool CInstrStatusPane::lampOn(int control) const {
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        if (m_layout.lamps[i].control == control)
            return m_lamps[i]->isLit();
    return false;
}

void CInstrStatusPane::statusChanged() { m_view.PostMessage(kRefreshStatus, ui::WPARAM(m_position)); }

} // namespace LX_41
