#include "minilxgui/views/CInstrStatusPane.h"

#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/views/StatusDisplay.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"

#include <locale>

namespace ui = platform::ui;

namespace MINI_LX {

namespace {
// The static controls of a position besides its titled frame and its tray text, and which of them
// show values.
constexpr int kStatics[] = {1, 2, 5, 6, 13, 15, 16, 18, 19};
constexpr bool IsValueField(int k) {
    return k == 2 || k == 15 || k == 18;
}
constexpr int kLampControls[] = {CInstrStatusPane::CalibratedLamp, CInstrStatusPane::TrainedLamp};
constexpr ui::COLORREF kPaneRed = ui::RGB(255, 0, 0), kPaneBlack = 0;

void ShowAsValue(HVXCMN::FontStatic& text) {
    text.setFontType(L"", 0, kPaneBlack, HVXCMN::AlignCenter);
    text.setBackground(ui::GetSysColor(ui::COLOR_WINDOW));
    text.setBorderStyle(HVXCMN::BorderSunken);
}
} // namespace

CInstrStatusPane::CInstrStatusPane(C_Viscometer* instrument, ui::CWnd& view, int position)
    : m_instrument(instrument), m_view(view), m_position(position) {
    for (int k : kStatics) {
        auto text = std::make_unique<HVXCMN::FontStatic>();
        text->SubclassDlgItem(Id(k), &view);
        if (IsValueField(k))
            ShowAsValue(*text);
        m_statics.push_back(std::move(text));
    }
    m_trayText = std::make_unique<HVXCMN::FontStatic>();
    m_trayText->SubclassDlgItem(Id(TrayText), &view);
    ShowAsValue(*m_trayText);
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
    for (auto& text : m_statics)
        text->EnableWindow(present);
    m_trayText->EnableWindow(present);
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
    const bool running = m_instrument->trayAvailableToAbort(0);
    m_trayText->setFontType(L"", 0, running ? kPaneRed : kPaneBlack, HVXCMN::AlignCenter);
    const bool celsius = ShowsCelsius(*m_instrument);
    m_view.SetDlgItemText(Id(Target), TargetTemperatureText(status.targetTemperature, celsius));
    m_view.SetDlgItemText(Id(Current), LX_41::StatusTemperatureText(status.bathTemperature, celsius));
    m_lamps[0]->setLED(IsTemperatureCalibrated(*m_instrument, status.targetTemperature));
    m_lamps[1]->setLED(AreSensorsTrained(HasTwoSensorTube(*m_instrument), status.learned));
}

void CInstrStatusPane::SetTrayStatusText(int, std::wstring text) {
    {
        std::lock_guard lock(m_textLock);
        m_trayStatus = std::move(text);
    }
    m_view.PostMessage(LX_41::CInstrStatusPane::kShowTrayText, ui::WPARAM(m_position), 0);
}

void CInstrStatusPane::ShowTrayStatusText(int) {
    std::lock_guard lock(m_textLock);
    m_view.SetDlgItemText(Id(TrayText), m_trayStatus);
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
