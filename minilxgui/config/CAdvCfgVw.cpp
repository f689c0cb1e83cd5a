/*
 * Puts six advanced tray limits on sliders and two over-draw times in a modal dialog, and moves
 * them between the controls, the page's copy and the live record. ShowSettings fills the sliders
 * from the copy, and on OK WriteSettings reads them back into the live record. The over-draw times
 * have no slider: the dialog works on a second copy, hands it to the page's copy on its own OK,
 * and WriteSettings picks them up there. The live record must be written before Send runs the
 * machine that sends it. Checks on firmware and option bits decide which limits are offered and in
 * what unit.
 */
#include "minilxgui/config/CAdvCfgVw.h"

#include "minilx/actions/ParameterStateMachines.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/Notify.h"

#include <algorithm>
#include <locale>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// Indexed by the Slider enum, as are kPageSize, kSlider, kDisplay and kScale: a new slider needs
// its entry at the same place in each of them.
constexpr std::array<const wchar_t*, CAdvSetup::kSliders> kFormat{L"%.f", L"%.1f", L"%.1f", L"%.f", L"%.f", L"%.f"};
constexpr std::array<int, CAdvSetup::kSliders> kPageSize{10, 10, 1, 1, 1, 10};

std::wstring Formatted(const wchar_t* format, double value) {
    return platform::numbers::toUserText(format, value);
}

} // namespace

// ---- COverDrawTimesDlg ----

COverDrawTimesDlg::COverDrawTimesDlg(const MiniLXModel& model, ViscometerSettings& pageCopy, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_model(model), m_pageCopy(pageCopy), m_copy(pageCopy) {
    onCommand(kDefaults, [this] { OnDefaults(); });
    for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
        onNotify(kSpin[bulb], ui::UDN_DELTAPOS, [this, bulb](ui::NMHDR&, ui::LRESULT& result) {
            // Shown once the spin has taken its new position.
            PostMessage(ui::WM_APP + 1, bulb);
            // Zero lets the spin go on to its new position; a nonzero result would refuse the
            // change.
            result = 0;
        });
    onMessage(ui::WM_APP + 1, [this](ui::WPARAM bulb, ui::LPARAM) -> ui::LRESULT {
        // The index arrives as a plain message parameter, so it is checked before it reaches the
        // arrays.
        if (bulb < kSpin.size())
            ShowText(bulb);
        return 0;
    });
}

// Option bit 0x40 counts from 2.35 on: 2.34 without low temperature is in percent whatever the bit
// says, while 2.35 with the bit set falls back to seconds.
bool COverDrawTimesDlg::InPercent(const MiniLXModel& model) {
    return model.firmware >= 233 && !model.LowTemperature() && !(model.firmware >= 235 && (model.b & 0x40));
}

std::array<int, 2> COverDrawTimesDlg::Maximum(const MiniLXModel& model) {
    if ((model.firmware >= 233 && !model.LowTemperature()) || (model.firmware >= 235 && !(model.b & 0x40)))
        return {200, 200};
    // Both pairs stand for the same times: 60 and 40 half seconds are 30 and 20 s, just as 30 and
    // 20 whole seconds are below 2.0.
    return model.firmware >= 200 ? std::array<int, 2>{60, 40} : std::array<int, 2>{30, 20};
}

// For a raw 45 the text is 45 in percent, 22.5 in half seconds and 45.0 below firmware 2.0.
std::wstring COverDrawTimesDlg::Text(const MiniLXModel& model, int raw) {
    if (InPercent(model))
        return Formatted(L"%.0f", raw);
    // Half seconds from firmware 2.0, whole seconds before.
    return Formatted(L"%.1f", model.firmware >= 200 ? raw * 0.5 : double(raw));
}

bool COverDrawTimesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The ranges go in before ShowTimes sets the positions, because a spin holds its position
    // within its range.
    const std::array<int, 2> maximum = Maximum(m_model);
    for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
            spin->SetRange(0, maximum[bulb]);
    const bool percent = InPercent(m_model);
    if (percent) {
        SetDlgItemText(kLabel[0], ModuleString(kStrBulb1Percent));
        SetDlgItemText(kLabel[1], ModuleString(kStrBulb2Percent));
    } else if (ui::CWnd* note = GetDlgItem(kNote)) {
        note->ShowWindow(ui::SW_HIDE);
    }
    // This cannot overwrite the percent labels, since InPercent is false for a low-temperature
    // model.
    if (m_model.firmware >= 215 && m_model.LowTemperature()) {
        SetDlgItemText(kLabel[0], ModuleString(kStrTestTemperature));
        SetDlgItemText(kLabel[1], ModuleString(kStrWashTemperature));
    }
    ShowTimes();
    return true;
}

void COverDrawTimesDlg::ShowText(std::size_t bulb) {
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
        SetDlgItemText(kEdit[bulb], Text(m_model, spin->GetPos()));
}

void COverDrawTimesDlg::ShowTimes() {
    // The raw bytes are taken out under the lock and the controls are set after it is released.
    std::array<std::uint8_t, 2> raw{};
    {
        std::lock_guard lock(m_copy);
        raw = m_copy.overDraw;
    }
    for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb) {
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
            spin->SetPos(raw[bulb]);
        // The text is made from the position the spin really holds, not from the raw byte, so the
        // two agree even if the range cut the value.
        ShowText(bulb);
    }
}

void COverDrawTimesDlg::OnDefaults() {
    {
        std::lock_guard lock(m_copy);
        m_copy.SetDefaultOptions();
        // Below firmware 2.0 the first bulb starts from a quarter of the default, rounded down: a
        // raw 40 would become 10. The second bulb keeps its default.
        if (m_model.firmware < 200)
            m_copy.overDraw[0] = std::uint8_t(m_copy.overDraw[0] >> 2);
    }
    ShowTimes();
}

void COverDrawTimesDlg::OnOK() {
    {
        std::lock_guard lock(m_copy);
        // The clamp keeps the cast to a byte from wrapping, as 300 would turn into 44. A missing
        // spin leaves the copied value as it was.
        for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
            if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
                m_copy.overDraw[bulb] = std::uint8_t(std::clamp(spin->GetPos(), 0, 255));
    }
    // Until this assignment the page's copy is untouched, so Cancel simply drops the dialog's
    // changes.
    m_pageCopy = m_copy;
    CDialog::OnOK();
}

// ---- CAdvSetup ----

CAdvSetup::CAdvSetup(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Advanced_configuration.htm") {
    // The message carries the handle of the slider that moved in its second parameter, which
    // OnSliderMoved matches against the page's sliders.
    onMessage(ui::WM_HSCROLL, [this](ui::WPARAM, ui::LPARAM from) -> ui::LRESULT {
        OnSliderMoved(from);
        return 0;
    });
    onCommand(kOverDraw, [this] { OnOverDrawTimes(); });
}

// From 2.19 option bit 0x04 alone decides, so a low-temperature model can have the selection time;
// before that, either bit 0x01 or low temperature rules it out.
bool CAdvSetup::SelectionAvailable(const MiniLXModel& model) {
    if (model.firmware >= 219)
        return !(model.b & 0x04);
    return !(model.b & 0x01) && !model.LowTemperature();
}

bool CAdvSetup::VentDrainAvailable(const MiniLXModel& model) {
    return model.firmware >= 200 && !model.LowTemperature();
}

// The base class is called last because it runs ShowSettings: with the ranges not yet set, a
// position such as 600 could be cut to the slider's default range.
bool CAdvSetup::OnInitDialog() {
    const MiniLXModel& model = Model();
    const bool wideSelection = model.firmware >= 211;
    const std::array<int, kSliders> minimum{2, 0, 9, 0, 2, 0};
    // In slider steps: 40 is a fill time of 400 s, 200 or 600 a selection time of 20.0 or 60.0 s,
    // and 60 or 360 a bulb-empty time of 600 or 3600 s.
    const std::array<int, kSliders> maximum{40, wideSelection ? 600 : 200, model.extendedDrain ? 360 : 60, 100, 10, 250};
    for (std::size_t i = 0; i < kSliders; ++i) {
        auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]);
        if (!slider)
            continue;
        slider->SetRange(minimum[i], maximum[i]);
        slider->SetLineSize(1);
        slider->SetPageSize(kPageSize[i]);
        int first = 10, step = 10, last = maximum[i];
        if (i == kSelect) {
            first = 0;
            step = wideSelection ? 30 : 10;
        } else if (i == kTubeEmpty) {
            first = 0;
        } else if (i == kPulse) {
            first = 1, step = 1, last = 9;
        }
        for (int tick = first; tick <= last; tick += step)
            slider->SetTic(tick);
    }
    return CSetupPage::OnInitDialog();
}

// A missing slider reads as 0, and WriteSettings would store that 0.
int CAdvSetup::Position(std::size_t i) const {
    auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]);
    return slider ? slider->GetPos() : 0;
}

void CAdvSetup::Enable(std::initializer_list<int> ids, bool enable) {
    for (int id : ids)
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
}

// Scales the step to the shown unit: selection position 123 times 0.1 reads 12.3, and fill
// position 4 times 10 reads 40.
void CAdvSetup::ShowPosition(std::size_t i) { SetDlgItemText(kDisplay[i], Formatted(kFormat[i], Position(i) * kScale[i])); }

void CAdvSetup::ShowSettings() {
    if (!IsWindow())
        return;
    // Positions are worked out under the copy's lock and shown after it. A fill time of 125 s
    // gives position 12, so OK writes back 120; a selection time of 12.3 gives 123 even if the
    // division lands just below it.
    std::array<int, kSliders> positions{};
    std::uint16_t ventBulbs = 0;
    {
        ViscometerSettings& copy = Copy();
        std::lock_guard lock(copy);
        // Whole tens of seconds truncate; tenths round.
        positions = {copy.maxBulb1Fill / 10, int(copy.minBulb1Select / 0.1 + 0.5), copy.maxBulbEmpty / 10,
                     copy.maxTubeEmpty,      copy.pullPulseOn,                     copy.ventDrainTime};
        ventBulbs = copy.ventDrainBulbs;
    }
    const bool selection = SelectionAvailable(Model());
    const bool vent = VentDrainAvailable(Model());
    // A limit that is not offered shows 0 and is greyed, while the copy keeps its value.
    if (!selection)
        positions[kSelect] = 0;
    if (!vent) {
        positions[kVentDrain] = 0;
        ventBulbs = 0;
    }
    for (std::size_t i = 0; i < kSliders; ++i)
        if (auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]))
            slider->SetPos(positions[i]);
    Enable({kSlider[kSelect], kDisplay[kSelect], kSelectLabel}, selection);
    CheckDlgButton(kVentBulb1, (ventBulbs & 1) ? 1 : 0);
    CheckDlgButton(kVentBulb2, (ventBulbs & 2) ? 1 : 0);
    Enable({kSlider[kVentDrain], kDisplay[kVentDrain], kVentLabel, kVentBulbsLabel, kVentBulb1, kVentBulb2}, vent);
    for (std::size_t i = 0; i < kSliders; ++i)
        ShowPosition(i);
}

// Runs with the live record's lock held by CSetupPage::OnOK. The copy's lock is taken just long
// enough to fetch the over-draw times.
void CAdvSetup::WriteSettings(ViscometerSettings& live) {
    const bool selection = SelectionAvailable(Model());
    const bool vent = VentDrainAvailable(Model());
    std::array<std::uint8_t, 2> overDraw{};
    {
        std::lock_guard lock(Copy());
        overDraw = Copy().overDraw;
    }
    // Up to 3600 s fits the 16-bit times, and the slider ranges, at most 250, fit the byte fields,
    // so the casts lose nothing.
    live.maxBulb1Fill = std::uint16_t(Position(kFill) * 10);
    live.minBulb1Select = selection ? Position(kSelect) * 0.1 : 0.0;
    live.maxBulbEmpty = std::uint16_t(Position(kBulbEmpty) * 10);
    live.maxTubeEmpty = std::uint8_t(Position(kTubeEmpty));
    live.pullPulseOn = std::uint8_t(Position(kPulse));
    live.overDraw = overDraw;
    // Limits that are not offered are written as 0, matching what the page showed, whatever the
    // copy still holds.
    live.ventDrainTime = vent ? std::uint8_t(Position(kVentDrain)) : 0;
    // Bit 0 is bulb 1 and bit 1 is bulb 2, so both boxes ticked give 3, as ShowSettings reads it.
    live.ventDrainBulbs =
        vent ? std::uint16_t((IsDlgButtonChecked(kVentBulb1) ? 1 : 0) | (IsDlgButtonChecked(kVentBulb2) ? 2 : 0)) : 0;
}

void CAdvSetup::OnSliderMoved(ui::LPARAM from) {
    for (std::size_t i = 0; i < kSliders; ++i)
        if (ui::CWnd* slider = GetDlgItem(kSlider[i]); slider && ui::LPARAM(slider->GetSafeHwnd()) == from)
            ShowPosition(i);
}

void CAdvSetup::OnOverDrawTimes() {
    ModuleResourceScope resources;
    // The dialog holds a reference to the page's copy; running it modally keeps the page in place
    // until it ends.
    COverDrawTimesDlg dialog(Model(), Copy(), this);
    dialog.DoModal();
}

// ---- CAdvCfgVw ----

CAdvCfgVw::CAdvCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CAdvSetup>(instrument)) {}

// Called by CConfigView::OnOK after the page has written the live settings. An ActionException
// passes through to it, and the settings are then not stored.
void CAdvCfgVw::Send() { CAdvConfigAction::SendAdvancedParams(Viscometer()); }

void CAdvConfigAction::SendAdvancedParams(C_Viscometer& instrument) {
    RunSettingsMachine(instrument, [](LX_41::ActionRunRecord& run) { return CSetAdvParamsStateMachine::Create(run, 1); });
}

} // namespace MINI_LX
