#include "legacygui/tlx42/StatusViews.h"

#include "legacygui/ModuleResources.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"

#include "legacy/driver/C_Viscometer.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"

#include <locale>

namespace ui = platform::ui;

namespace LX_42 {

namespace {
constexpr char kTemplateModule[] = "LX42";
// The static controls of a column (besides its titled frame) and which of them show values.
constexpr int kStatics[] = {1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
constexpr bool IsValueField(int k) { return k == 2 || k == 14 || k == 15 || k == 17 || k == 18 || k == 20 || k == 22; }
constexpr int kLampControls[] = {CInstrStatusPane::LeftTemperatureLamp, CInstrStatusPane::LeftSensorLamp,
                                 CInstrStatusPane::RightTemperatureLamp, CInstrStatusPane::RightSensorLamp};
// The diagnostic byte's bit behind each lamp: a bath's temperature calibrated, a tube's sensors
// untrained.
constexpr std::uint8_t kLampBits[] = {0x40, 0x01, 0x80, 0x02};
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0), kBlack = 0;

constexpr std::uint8_t CalibratedBit(int side) { return side == 0 ? 0x40 : 0x80; }
constexpr std::uint8_t UntrainedBit(int side) { return side == 0 ? 0x01 : 0x02; }
} // namespace

bool ShowsTubeState(LX_41::C_Viscometer& instrument, int side) {
    if (!instrument.trayAvailableToAbort(side) || instrument.trayAvailableToResume(side))
        return true;
    LX_41::ViscometerData& data = instrument.Data();
    std::lock_guard record(data);
    return data.tubes[std::size_t(side)].delayed != 0;
}

std::array<std::wstring, 2> SideTemperatureTexts(LX_41::C_Viscometer& instrument,
                                                 const LX_41::InstrumentStatus& status, int side) {
    bool celsius = true;
    {
        LX_41::ViscometerData& data = instrument.Data();
        std::lock_guard record(data);
        celsius = data.tubes[std::size_t(side)].celsius != 0;
    }
    return {LX_41::StatusTemperatureText(status.bathTarget[std::size_t(side)], celsius),
            LX_41::StatusTemperatureText(status.bathTemperature[std::size_t(side)], celsius)};
}

CInstrStatusPane::CInstrStatusPane(LX_41::C_Viscometer* instrument, ui::CWnd& view, int position)
    : m_instrument(instrument), m_view(view), m_position(position) {
    for (int k : kStatics) {
        auto text = std::make_unique<HVXCMN::FontStatic>();
        text->SubclassDlgItem(Id(k), &view);
        if (IsValueField(k)) {
            text->setFontType(L"", 0, kBlack, HVXCMN::AlignCenter);
            text->setBackground(ui::GetSysColor(ui::COLOR_WINDOW));
            text->setBorderStyle(HVXCMN::BorderSunken);
        }
        m_statics.push_back(std::move(text));
    }
    for (std::size_t i = 0; i < m_lamps.size(); ++i) {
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

void CInstrStatusPane::TakeInstrument(ViscometerInstrument* instrument) {
    Detach();
    m_instrument = dynamic_cast<LX_41::C_Viscometer*>(instrument);
    AttachToInstrument();
}

void CInstrStatusPane::AttachToInstrument() {
    for (auto& text : m_statics)
        text->EnableWindow(m_instrument != nullptr);
    if (ui::CWnd* title = m_view.GetDlgItem(Id(Title)))
        title->EnableWindow(m_instrument != nullptr);
    if (!m_instrument) {
        const ui::COLORREF grey = ui::GetSysColor(ui::COLOR_GRAYTEXT);
        for (auto& lamp : m_lamps)
            lamp->setColor(grey, grey);
        return;
    }
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        // A temperature lamp is lit (green) while its bath is calibrated, a sensor lamp (red) while
        // its tube's sensors need training.
        if (kLampBits[i] & 0xC0)
            m_lamps[i]->setColor(ui::RGB(0, 225, 0), kRed);
        else
            m_lamps[i]->setColor(kRed, ui::RGB(0, 255, 0));
    statusChanged(); // the first refresh
    m_instrument->AddStatusClient(this);
    UpdateTitles();
}

void CInstrStatusPane::UpdateTitles() {
    if (!m_instrument)
        return;
    const std::wstring address =
        platform::format::formatW(std::locale::classic(), L"%Xh", unsigned(m_instrument->GetAddress() - L'0'));
    m_view.SetDlgItemText(Id(Title), LX_41::InstrumentTitle(*m_instrument) + L" : " + address);
    m_view.SetDlgItemText(Id(LeftLabel), LX_41::TrayTitle(*m_instrument, 0));
    m_view.SetDlgItemText(Id(RightLabel), LX_41::TrayTitle(*m_instrument, 1));
}

void CInstrStatusPane::RefreshStatus() {
    if (!m_instrument)
        return;
    LX_41::InstrumentStatus snapshot;
    m_instrument->GetStatusSnapshot(snapshot);
    m_view.SetDlgItemText(Id(Status), m_instrument->FormatBitNames(snapshot.statusFlags));
    for (int side = 0; side < 2; ++side) {
        const int trayText = side == 0 ? LeftText : RightText;
        if (ShowsTubeState(*m_instrument, side))
            m_view.SetDlgItemText(Id(trayText), LX_41::ShownTubeStateText(m_instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)])));
        // A side whose tray runs shows its text in red.
        const bool running = m_instrument->trayAvailableToAbort(side);
        m_statics[side == 0 ? 13 : 15]->setFontType(L"", 0, running ? kRed : kBlack, HVXCMN::AlignCenter);
        const auto temperatures = SideTemperatureTexts(*m_instrument, snapshot, side);
        m_view.SetDlgItemText(Id(side == 0 ? LeftTarget : RightTarget), temperatures[0]);
        m_view.SetDlgItemText(Id(side == 0 ? LeftCurrent : RightCurrent), temperatures[1]);
    }
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        m_lamps[i]->setLED((snapshot.calibrationFlags & kLampBits[i]) != 0);
}

void CInstrStatusPane::SetTrayStatusText(int tray, std::wstring text) {
    {
        std::lock_guard lock(m_textLock);
        m_trayTexts[std::size_t(tray & 1)] = std::move(text);
    }
    m_view.PostMessage(LX_41::CInstrStatusPane::kShowTrayText, ui::WPARAM(m_position), ui::LPARAM(tray));
}

void CInstrStatusPane::ShowTrayStatusText(int tray) {
    std::lock_guard lock(m_textLock);
    m_view.SetDlgItemText(Id((tray & 1) ? RightText : LeftText), m_trayTexts[std::size_t(tray & 1)]);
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

CGroupView::CGroupView(ViscometerGroup& group) : LX_41::CGroupView(group, kTemplateModule, kTemplateId) {}

std::unique_ptr<LX_41::GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    return std::make_unique<CInstrStatusPane>(dynamic_cast<LX_41::C_Viscometer*>(instrument), *this, position);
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
    if (ShowsTubeState(*instrument, side)) {
        const std::wstring tubeState = LX_41::ShownTubeStateText(instrument->GetTubeStateText(snapshot.tubeStates[std::size_t(side)]));
        StoreTrayText(tubeState);
        SetDlgItemText(kTrayText, tubeState);
    }
    text(TrayStatusText).setFontType(L"", 0, instrument->trayAvailableToAbort(side) ? kRed : kBlack,
                                     HVXCMN::AlignCenter);
    const auto temperatures = SideTemperatureTexts(*instrument, snapshot, side);
    SetDlgItemText(kTarget, temperatures[0]);
    SetDlgItemText(kCurrent, temperatures[1]);
    m_calibrated->setLED((snapshot.calibrationFlags & CalibratedBit(side)) != 0);
    m_sensors->setLED((snapshot.calibrationFlags & UntrainedBit(side)) != 0);
}

} // namespace LX_42
