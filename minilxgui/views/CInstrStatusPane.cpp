#include "minilxgui/views/CInstrStatusPane.h"

#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/views/StatusDisplay.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "uictrls/HVXLED.h"

#include <locale>

namespace ui = platform::ui;

namespace MINI_LX {

namespace {
constexpr int kLampControls[] = {CInstrStatusPane::CalibratedLamp, CInstrStatusPane::TrainedLamp};
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0);
} // namespace

CInstrStatusPane::CInstrStatusPane(C_Viscometer* instrument, ui::CWnd& view, int position)
    : m_instrument(instrument), m_view(view), m_position(position),
      // The static controls of a position besides its titled frame, and those that show values.
      m_statics(view, Id(0), {1, 2, 5, 6, 13, 15, 16, 18, TrayTitle, TrayText},
                {Status, Target, Current, TrayText}) {
    for (std::size_t i = 0; i < m_lamps.size(); ++i) {
        m_lamps[i] = std::make_unique<HVXCMN::HVXLED>();
        m_lamps[i]->SubclassDlgItem(Id(kLampControls[i]), &view);
    }
    AttachToInstrument();
}

CInstrStatusPane::~CInstrStatusPane() {
    Detach();
}

void CInstrStatusPane::Detach() {
    if (m_instrument)
        m_instrument->RemoveStatusClient(this);
}

void CInstrStatusPane::SetInstrument(C_Viscometer* instrument) {
    Detach();
    m_instrument = instrument;
    AttachToInstrument();
}

void CInstrStatusPane::TakeInstrument(ViscometerInstrument* instrument) {
    SetInstrument(dynamic_cast<C_Viscometer*>(instrument));
}

void CInstrStatusPane::AttachToInstrument() {
    const bool present = m_instrument != nullptr;
    m_statics.Enable(present);
    for (auto& lamp : m_lamps)
        lamp->EnableWindow(present);
    if (ui::CWnd* title = m_view.GetDlgItem(Id(Title)))
        title->EnableWindow(present);
    if (!present) {
        const ui::COLORREF grey = ui::GetSysColor(ui::COLOR_GRAYTEXT);
        for (auto& lamp : m_lamps)
            lamp->setColor(grey, grey);
        return;
    }
    statusChanged(); // the first refresh
    m_instrument->AddStatusClient(this);
    m_lamps[0]->setColor(ui::RGB(0, 225, 0), kPaneRed);
    m_lamps[1]->setColor(ui::RGB(0, 255, 0), kPaneRed);
    UpdateTitles();
}

void CInstrStatusPane::UpdateTitles() {
    if (!m_instrument)
        return;
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%ch", m_instrument->GetAddress());
    m_view.SetDlgItemText(Id(Title), LX_41::InstrumentTitle(*m_instrument) + L" : " + address);
    const std::wstring tray = m_instrument->getTrayName(0);
    m_view.SetDlgItemText(Id(TrayTitle), L" (" + (tray.empty() ? std::wstring(L"1") : tray) + L")");
}

void CInstrStatusPane::RefreshStatus() {
    if (!m_instrument)
        return;
    InstrumentStatus status;
    m_instrument->GetStatusSnapshot(status);
    m_view.SetDlgItemText(Id(Status), C_Viscometer::FormatBitNames(status.instrumentStatus));
    if (IsTrayIdleOrPaused(*m_instrument))
        m_view.SetDlgItemText(Id(TrayText), TubeStateDisplayText(status.tubeState));
    m_statics.ShowRunning(TrayText, m_instrument->trayAvailableToAbort(0));
    const bool celsius = ShowsCelsius(*m_instrument);
    m_view.SetDlgItemText(Id(Target), TargetTemperatureText(status.targetTemperature, celsius));
    m_view.SetDlgItemText(Id(Current), LX_41::StatusTemperatureText(status.bathTemperature, celsius));
    m_lamps[0]->setLED(IsTemperatureCalibrated(*m_instrument, status.targetTemperature));
    m_lamps[1]->setLED(AreSensorsTrained(HasTwoSensorTube(*m_instrument), status.learned));
}

void CInstrStatusPane::SetTrayStatusText(int, std::wstring text) {
    m_trayTexts.Store(m_view, LX_41::CInstrStatusPane::kShowTrayText, m_position, 0, std::move(text));
}

void CInstrStatusPane::ShowTrayStatusText(int) {
    m_view.SetDlgItemText(Id(TrayText), m_trayTexts.Text(0));
}

bool CInstrStatusPane::lampOn(int control) const {
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        if (kLampControls[i] == control)
            return m_lamps[i]->isLit();
    return false;
}

void CInstrStatusPane::statusChanged() {
    m_view.PostMessage(LX_41::CInstrStatusPane::kRefreshStatus, ui::WPARAM(m_position));
}

} // namespace MINI_LX
