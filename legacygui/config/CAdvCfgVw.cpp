/*
 * Edits the advanced times of two tubes on slider pages and sends them to the instrument. Values
 * pass through nested copies: Bind copies the live record into a page, the over-draw dialog copies
 * the page's copy, and each OK hands its values one level outwards. The live records therefore
 * change only in ApplyChanges, which writes back both pages before it sends, stores and closes.
 * Sliders work in whole positions, and a position times its scale gives seconds.
 */
#include "legacygui/config/CAdvCfgVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"

#include <algorithm>
#include <cmath>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kAdvancedSettingsHelpTopic = L"tlx4x.chm::/tlx4x/Tray_settings__advanced.htm";
// Paired by index with kScale: the sliders scaled by 0.1 show one decimal, the others whole
// seconds.
constexpr std::array<const wchar_t*, 5> kFormat{L"%.f", L"%.1f", L"%.1f", L"%.f", L"%.f"};
// Ticks every ten positions from 10 on the first four sliders; the tube empty time ticks at every
// position inside its ends.
constexpr std::array<int, 5> kPageSize{10, 10, 10, 1, 1};

} // namespace

// ---- COverDrawTimesDlg ----

COverDrawTimesDlg::COverDrawTimesDlg(ViscometerSettings& pageCopy, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_pageCopy(pageCopy), m_copy(pageCopy) {
    onCommand(kDefaults, [this] { OnDefaults(); });
}

bool COverDrawTimesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
            spin->SetRange(1, kMax[bulb]);
    bool fastRun = false;
    {
        // The lock ends with this block because ShowTimes takes it again.
        std::lock_guard lock(m_copy);
        fastRun = m_copy.fastRun == 1;
    }
    if (fastRun)
        for (int id : {kSpin[2], kEdit[2], kBulb3Label})
            if (ui::CWnd* control = GetDlgItem(id))
                control->ShowWindow(ui::SW_HIDE);
    ShowTimes();
    return true;
}

void COverDrawTimesDlg::ShowTimes() {
    std::lock_guard lock(m_copy);
    for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
            spin->SetPos(m_copy.overDraw[bulb]);
}

void COverDrawTimesDlg::OnDefaults() {
    m_copy.SetDefaultOverDrawTimes();
    ShowTimes();
}

void COverDrawTimesDlg::OnOK() {
    {
        std::lock_guard lock(m_copy);
        // Clamped to the bulb's own limits, so bulb 3 gets 1 to 10 whatever its spin reports. The
        // hidden spin of a fast-run tube is read as well.
        for (std::size_t bulb = 0; bulb < kSpin.size(); ++bulb)
            if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpin[bulb]))
                m_copy.overDraw[bulb] = std::uint8_t(std::clamp(spin->GetPos(), 1, kMax[bulb]));
    }
    // The page's copy changes only here, so leaving the dialog by Cancel drops the edits and any
    // defaults loaded in it.
    m_pageCopy = m_copy;
    CDialog::OnOK();
}

// ---- CAdvSetup ----

CAdvSetup::CAdvSetup() : CPropertyPage(kTemplate) {
    onMessage(ui::WM_HSCROLL, [this](ui::WPARAM, ui::LPARAM from) -> ui::LRESULT {
        OnSliderMoved(from);
        return 0;
    });
    onCommand(kOverDraw, [this] { OnOverDrawTimes(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kAdvancedSettingsHelpTopic);
        return 1;
    });
}

// Keeps a pointer to the record, which must outlive the page. The copy is taken once, so later
// changes to the record do not appear on the sliders.
void CAdvSetup::Bind(ViscometerSettings& live) {
    m_live = &live;
    m_work = live;
}

bool CAdvSetup::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (std::size_t i = 0; i < kSlider.size(); ++i) {
        auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]);
        if (!slider)
            continue;
        slider->SetRange(kMin[i], kMax[i]);
        slider->SetLineSize(1);
        slider->SetPageSize(kPageSize[i]);
        // The second slider, 35 to 200, gets ticks at 40, 50 and so on to 190; the last one, 1 to
        // 25, gets them at 2 to 24.
        if (i < 4) {
            for (int tick = 10; tick < kMax[i]; tick += 10)
                if (tick > kMin[i])
                    slider->SetTic(tick);
        } else {
            for (int tick = kMin[i] + 1; tick < kMax[i]; ++tick)
                slider->SetTic(tick);
        }
    }
    if (ui::CWnd* overDraw = GetDlgItem(kOverDraw); overDraw && !m_overDrawOffered)
        overDraw->ShowWindow(ui::SW_HIDE);
    ShowSettings();
    return true;
}

void CAdvSetup::ShowPosition(std::size_t i) {
    if (auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]))
        SetDlgItemText(kDisplay[i], platform::numbers::toUserText(kFormat[i], slider->GetPos() * kScale[i]));
}

// Does nothing before the page has a window; OnInitDialog calls it again once the sliders and
// their ranges exist.
void CAdvSetup::ShowSettings() {
    if (!GetSafeHwnd())
        return;
    std::array<int, 5> positions{};
    {
        // A maximum fill of 125 s gives position 12 and is shown as 120. Tenths need the added 0.5
        // because 0.3 / 0.1 falls just below 3 in binary and would be cut to 2.
        std::lock_guard lock(m_work);
        // Whole tens of seconds truncate; tenths round.
        positions = {int(m_work.maxBulb1Fill / 10), int(m_work.minBulb1Select / 0.1 + 0.5),
                     int(m_work.minBulb2Fill / 0.1 + 0.5), int(m_work.maxBulbEmpty / 10), int(m_work.maxTubeEmpty / 5)};
    }
    for (std::size_t i = 0; i < kSlider.size(); ++i) {
        if (auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]))
            slider->SetPos(positions[i]);
        ShowPosition(i);
    }
}

// The message carries the window handle of the control that moved, so only that slider's display
// is refreshed.
void CAdvSetup::OnSliderMoved(ui::LPARAM from) {
    for (std::size_t i = 0; i < kSlider.size(); ++i)
        if (ui::CWnd* slider = GetDlgItem(kSlider[i]); slider && ui::LPARAM(slider->GetSafeHwnd()) == from)
            ShowPosition(i);
}

void CAdvSetup::OnOverDrawTimes() {
    if (!m_overDrawOffered)
        return;
    ModuleResourceScope resources;
    // The dialog works against the page's copy; its result reaches the live record only with the
    // page's own OnOK.
    COverDrawTimesDlg dialog(m_work, this);
    dialog.DoModal();
}

void CAdvSetup::OnDefaults() {
    m_work.SetDefaultAdvancedParams();
    ShowSettings();
}

// A page without a window is skipped, as it has no slider positions and would write zeros into the
// record.
void CAdvSetup::OnOK() {
    if (!m_live || !GetSafeHwnd())
        return;
    std::array<int, 5> pos{};
    for (std::size_t i = 0; i < kSlider.size(); ++i)
        if (auto* slider = GetDlgItemAs<ui::CSliderCtrl>(kSlider[i]))
            pos[i] = slider->GetPos();
    // Taken under the copy's lock, which is released before the live record is locked, so the two
    // are not held together.
    std::array<std::uint8_t, 3> overDraw{};
    {
        std::lock_guard lock(m_work);
        overDraw = m_work.overDraw;
    }
    // Only the five times and the over-draw times are written; the rest of the live record keeps
    // what it gained since Bind. The largest products are 600 for the 16-bit fields and 125 for
    // the 8-bit one, so the casts lose nothing within the slider ranges.
    std::lock_guard lock(*m_live);
    m_live->maxBulb1Fill = std::uint16_t(pos[0] * 10);
    m_live->minBulb1Select = pos[1] * 0.1;
    m_live->minBulb2Fill = pos[2] * 0.1;
    m_live->maxBulbEmpty = std::uint16_t(pos[3] * 10);
    m_live->maxTubeEmpty = std::uint8_t(pos[4] * 5);
    m_live->overDraw = overDraw;
}

// ---- CAdvCfgVw ----

CAdvCfgVw::CAdvCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle) {
    m_pages = {std::make_shared<CAdvSetup>(), std::make_shared<CAdvSetup>()};
    // Held while both pages copy their tube's record, so the two copies belong to the same state.
    std::lock_guard lock(instrument.Data());
    for (int tube = 0; tube < 2; ++tube)
        m_pages[std::size_t(tube)]->Bind(instrument.Data().tubes[std::size_t(tube)]);
}

void CAdvCfgVw::RestoreDefaults() { m_pages[std::size_t(ActiveTube())]->OnDefaults(); }

// The records must be filled before the command goes out and before the store. An unacknowledged
// command is reported by SendAndWait and does not stop the store or the closing. CloseFrame stays
// last because it destroys the window this view lives in.
void CAdvCfgVw::ApplyChanges() {
    ui::CWaitCursor wait;
    m_pages[0]->OnOK();
    m_pages[1]->OnOK();
    SendHoldingClock([this] { SendSettings(); });
    StoreSettings();
    CloseFrame();
}

void CAdvCfgVw::SendSettings() {
    CTrayViscometer& driver = Driver();
    SendAndWait([&](CommandClient* client) { return driver.SendAdvancedParams(true, client); }, L"CPR", kStrNoCPR);
}

} // namespace LX_41
