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
constexpr unsigned kLeftTrayString = 812, kRightTrayString = 813;
constexpr int kLampControls[] = {CInstrStatusPane::CalibratedLamp, CInstrStatusPane::LeftLamp,
                                 CInstrStatusPane::RightLamp};
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0);
} // namespace

CInstrStatusPane::CInstrStatusPane(CTrayViscometer* instrument, ui::CWnd& view, int position, PaneLayout layout)
    : m_instrument(instrument), m_view(view), m_position(position), m_layout(std::move(layout)),
      m_statics(view, Id(0), m_layout.statics, m_layout.values) {
    for (std::size_t i = 0; m_layout.lamps && i < m_lamps.size(); ++i) {
        m_lamps[i] = std::make_unique<HVXCMN::HVXLED>();
        m_lamps[i]->SubclassDlgItem(Id(kLampControls[i]), &view);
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
            if (lamp)
                lamp->setColor(grey, grey);
        return;
    }
    statusChanged(); // the first refresh
    m_instrument->AddStatusClient(this);
    if (m_layout.lamps) {
        m_lamps[0]->setColor(ui::RGB(0, 225, 0), kPaneRed);
        // A tube lamp is lit (red) while its sensors need training.
        m_lamps[1]->setColor(kPaneRed, ui::RGB(0, 255, 0));
        m_lamps[2]->setColor(kPaneRed, ui::RGB(0, 255, 0));
    }
    UpdateTitles();
}

void CInstrStatusPane::UpdateTitles() {
    if (!m_instrument)
        return;
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%Xh", unsigned(m_instrument->GetAddress()) - m_layout.addressBase);
    m_view.SetDlgItemText(Id(Title), InstrumentTitle(*m_instrument) + L" : " + address);
    if (!m_layout.trayTitles)
        return;
    const auto label = [this](unsigned string, int side) {
        const std::wstring name = m_instrument->getTrayName(side);
        return ViewString(string) + L" (" + (name.empty() ? std::to_wstring(side + 1) : name) + L")";
    };
    m_view.SetDlgItemText(Id(LeftLabel), label(kLeftTrayString, 0));
    m_view.SetDlgItemText(Id(RightLabel), label(kRightTrayString, 1));
}

void CInstrStatusPane::RefreshStatus() {
    if (!m_instrument)
        return;
    InstrumentStatus snapshot;
    m_instrument->GetStatusSnapshot(snapshot);
    m_view.SetDlgItemText(Id(Status), m_instrument->FormatBitNames(snapshot.statusFlags));
    for (int side = 0; side < 2; ++side) {
        const bool running = m_instrument->trayAvailableToAbort(side);
        if (!running || m_instrument->trayAvailableToResume(side))
            m_view.SetDlgItemText(Id(side == 0 ? LeftText : RightText),
                                  ShownTubeStateText(m_instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)])));
        // A side whose tray runs shows its text in red.
        m_statics.ShowRunning(side == 0 ? LeftText : RightText, running);
    }
    bool celsius = true;
    {
        ViscometerData& data = m_instrument->Data();
        std::lock_guard record(data);
        celsius = data.tubes[0].celsius != 0;
    }
    m_view.SetDlgItemText(Id(m_layout.target), StatusTemperatureText(snapshot.targetTemperature, celsius));
    m_view.SetDlgItemText(Id(m_layout.current), StatusTemperatureText(snapshot.currentTemperature, celsius));
    if (!m_layout.lamps)
        return;
    m_lamps[0]->setLED((snapshot.calibrationFlags & 0x80) != 0);
    m_lamps[2]->setLED((snapshot.calibrationFlags & 0x02) != 0);
    m_lamps[1]->setLED((snapshot.calibrationFlags & 0x01) != 0);
}

void CInstrStatusPane::SetTrayStatusText(int tray, std::wstring text) {
    m_trayTexts.Store(m_view, kShowTrayText, m_position, tray, std::move(text));
}

void CInstrStatusPane::ShowTrayStatusText(int tray) {
    m_view.SetDlgItemText(Id((tray & 1) ? RightText : LeftText), m_trayTexts.Text(tray));
}

bool CInstrStatusPane::lampOn(int control) const {
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        if (kLampControls[i] == control)
            return m_lamps[i] && m_lamps[i]->isLit();
    return false;
}

void CInstrStatusPane::statusChanged() { m_view.PostMessage(kRefreshStatus, ui::WPARAM(m_position)); }

} // namespace LX_41
