/*
 * Edits the wash settings of both tubes, one page per tube, on a working copy taken in Bind.
 * Controls change the copy or just their own state, and the tube's live record is written only in
 * the page's OnOK. ApplyChanges runs that for both pages before it sends the command and stores
 * the settings, so both work from the new values. Meanwhile Refresh brings in the fast-run flag
 * and the number of solvents, which decide the rows shown.
 */
#include "legacygui/config/CWashCfgVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr unsigned kStrSolventBWarning = 530;
constexpr const wchar_t* kWashHelpTopic = L"tlx4x.chm::/tlx4x/Tray_settings__wash.htm";
constexpr int kRinseMin = 1, kRinseMax = 36;

// The automatic rinse counts of bulbs 1-3; a fast-run tube has no bulb 3.
constexpr std::array<std::uint8_t, 3> AutomaticRinses(bool fastRun) {
    // The 0 for bulb 3 of a fast-run tube is not seen by the operator, because ShowRinseRows hides
    // that row.
    return fastRun ? std::array<std::uint8_t, 3>{6, 3, 0} : std::array<std::uint8_t, 3>{15, 12, 9};
}

} // namespace

// ---- CWashSetup ----

CWashSetup::CWashSetup() : CPropertyPage(kTemplate) {
    onControl(kAutoRinses, ui::BN_CLICKED, [this] { OnAutoRinses(); });
    // The three radio buttons share one handler, which reads back which of them is checked and so
    // needs no id.
    for (int id : {kOnlyA, kOnlyB, kBoth})
        onControl(id, ui::BN_CLICKED, [this] { OnSolvent(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kWashHelpTopic);
        return 1;
    });
}

void CWashSetup::Bind(ViscometerSettings& live, bool dualSolvent) {
    // The page keeps this pointer for Refresh and OnOK, so the record must outlive the page.
    m_live = &live;
    m_work = live; // under both records' locks
    m_dualSolvent = dualSolvent;
}

ui::CWnd* CWashSetup::Spin(bool solventB, int bulb) const {
    return GetDlgItem((solventB ? kSpinB : kSpinA)[std::size_t(bulb)]);
}

bool CWashSetup::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (int bulb = 0; bulb < 3; ++bulb)
        for (bool b : {false, true})
            if (auto* spin = dynamic_cast<ui::CSpinButtonCtrl*>(Spin(b, bulb)))
                spin->SetRange(kRinseMin, kRinseMax);
    // kTimeSpin, kTimeMin and kTimeMax run in parallel: index 3 is the final dry time, from 15 to
    // 255. ShowValues comes after the ranges so that positions go into controls that already have
    // their limits.
    for (std::size_t i = 0; i < kTimeSpin.size(); ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kTimeSpin[i]))
            spin->SetRange(kTimeMin[i], kTimeMax[i]);
    ShowValues();
    return true;
}

void CWashSetup::ShowValues() {
    const auto setPos = [](ui::CWnd* window, int value) {
        if (auto* spin = dynamic_cast<ui::CSpinButtonCtrl*>(window))
            spin->SetPos(value);
    };
    for (int bulb = 0; bulb < 3; ++bulb) {
        setPos(Spin(false, bulb), m_work.rinseA[std::size_t(bulb)]);
        setPos(Spin(true, bulb), m_work.rinseB[std::size_t(bulb)]);
    }
    // Set before OnAutoRinses at the end, which reads the mode from this check box and not from
    // the working copy.
    CheckDlgButton(kAutoRinses, m_work.autoRinses ? 1 : 0);
    const std::array<int, 4> times{m_work.solventFill, m_work.solventSoak, m_work.solventFlush, m_work.finalDry};
    for (std::size_t i = 0; i < times.size(); ++i)
        setPos(GetDlgItem(kTimeSpin[i]), times[i]);
    // 3 is both solvents and 2 is only B. Any other value shows as only A, the same fallback as in
    // SelectedSolvent.
    const int radio = m_work.solventSelection == 3 ? kBoth : m_work.solventSelection == 2 ? kOnlyB : kOnlyA;
    CheckRadioButton(kOnlyA, kBoth, radio);
    OnAutoRinses();
}

// Switches the rinse rows between automatic and manual counts. A spin's enabled state tells which
// mode its row is in, so the repeated calls from Refresh leave rows already switched alone and
// don't disturb a count being edited.
void CWashSetup::OnAutoRinses() {
    if (!GetSafeHwnd())
        return;
    const bool automatic = IsDlgButtonChecked(kAutoRinses) != 0;
    const auto counts = AutomaticRinses(m_work.fastRun == 1);
    for (int bulb = 0; bulb < 3; ++bulb) {
        for (bool b : {false, true}) {
            auto* spin = dynamic_cast<ui::CSpinButtonCtrl*>(Spin(b, bulb));
            if (!spin)
                continue;
            std::uint8_t& manual = (b ? m_work.rinseB : m_work.rinseA)[std::size_t(bulb)];
            if (automatic && spin->IsWindowEnabled()) {
                // The manual count must be saved before the edit shows the automatic one. With 8
                // set for bulb 1, ticking the box keeps 8 in the working copy and shows 15, or 6
                // for a fast-run tube; clearing it brings back 8.
                manual = std::uint8_t(spin->GetPos());
                spin->EnableWindow(false);
                SetDlgItemText((b ? kEditB : kEditA)[std::size_t(bulb)], std::to_wstring(counts[std::size_t(bulb)]));
            } else if (!automatic && !spin->IsWindowEnabled()) {
                spin->EnableWindow(true);
                spin->SetPos(manual);
            }
        }
    }
    m_work.autoRinses = automatic ? 1 : 0;
    // Called even when no row switched mode, since Refresh may have changed the fast-run flag or
    // the number of solvents.
    ShowRinseRows();
}

void CWashSetup::ShowRinseRows() {
    if (!GetSafeHwnd())
        return;
    for (int id : {kOnlyA, kOnlyB, kBoth})
        if (ui::CWnd* radio = GetDlgItem(id))
            radio->ShowWindow(m_dualSolvent ? ui::SW_SHOW : ui::SW_HIDE);
    const int selection = m_work.solventSelection;
    // With one solvent the A rows show whatever the selection holds, and the B rows stay hidden.
    const bool showA = !m_dualSolvent || selection == 3 || selection != 2;
    const bool showB = m_dualSolvent && (selection == 3 || selection == 2);
    for (int bulb = 0; bulb < 3; ++bulb) {
        // Index 2 is bulb 3, which a fast-run tube lacks.
        const bool bulbShown = bulb < 2 || m_work.fastRun != 1;
        const std::size_t i = std::size_t(bulb);
        for (int id : {kLabelA[i], kEditA[i], kSpinA[i]})
            GetDlgItem(id)->ShowWindow(showA && bulbShown ? ui::SW_SHOW : ui::SW_HIDE);
        for (int id : {kLabelB[i], kEditB[i], kSpinB[i]})
            GetDlgItem(id)->ShowWindow(showB && bulbShown ? ui::SW_SHOW : ui::SW_HIDE);
    }
}

int CWashSetup::SelectedSolvent() const {
    return IsDlgButtonChecked(kBoth) ? 3 : IsDlgButtonChecked(kOnlyB) ? 2 : 1;
}

void CWashSetup::OnSolvent() {
    m_work.solventSelection = SelectedSolvent();
    ShowRinseRows();
    // The limit itself does not warn: 100.0 passes silently and 100.01 brings the message. The
    // message only informs; the selection stays as chosen.
    if (m_work.solventSelection != 1 && m_work.targetTemperature > kSolventBWarningCelsius) {
        const std::wstring text = platform::format::formatW(
            std::locale::classic(), ModuleString(kStrSolventBWarning),
            platform::numbers::toUserText(L"%.2f", m_work.targetTemperature));
        MessageBox(text, {}, ui::MB_OK | ui::MB_ICONWARNING);
    }
}

void CWashSetup::OnDefaults() {
    // Changes only the working copy, so the tube's record keeps its old values until OK.
    m_work.SetDefaultWashParams();
    ShowValues();
}

void CWashSetup::Refresh(bool dualSolvent) {
    m_dualSolvent = dualSolvent;
    if (m_live) {
        std::lock_guard lock(*m_live);
        // Only the fast-run flag is taken over. Copying the whole record would wipe out the
        // operator's unsaved edits each time.
        m_work.fastRun = m_live->fastRun;
    }
    if (GetSafeHwnd())
        OnAutoRinses();
}

void CWashSetup::OnOK() {
    // A page whose window was never made has no controls to read, so its tube's record stays as it
    // is.
    if (!m_live || !GetSafeHwnd())
        return;
    const auto pos = [](ui::CWnd* window) {
        auto* spin = dynamic_cast<ui::CSpinButtonCtrl*>(window);
        // The record's fields are single bytes: without the clamp a position of 300 would wrap to
        // 44 instead of stopping at 255. A missing control counts as 0.
        return spin ? std::clamp(spin->GetPos(), 0, 255) : 0;
    };
    std::lock_guard lock(*m_live);
    m_live->autoRinses = IsDlgButtonChecked(kAutoRinses) ? 1 : 0;
    std::array<std::uint8_t*, 4> times{&m_live->solventFill, &m_live->solventSoak, &m_live->solventFlush,
                                       &m_live->finalDry};
    for (std::size_t i = 0; i < times.size(); ++i)
        *times[i] = std::uint8_t(pos(GetDlgItem(kTimeSpin[i])));
    m_live->solventSelection = SelectedSolvent();
    // A solvent that is not used is stored with 0 rinses. With two solvents and only B selected,
    // the three A counts become 0 and the B counts come from the spins.
    const bool usesA = m_live->solventSelection != 2;
    const bool usesB = m_dualSolvent && m_live->solventSelection != 1;
    for (int bulb = 0; bulb < 3; ++bulb) {
        m_live->rinseA[std::size_t(bulb)] = std::uint8_t(usesA ? pos(Spin(false, bulb)) : 0);
        m_live->rinseB[std::size_t(bulb)] = std::uint8_t(usesB ? pos(Spin(true, bulb)) : 0);
    }
}

// ---- CWashCfgVw ----

CWashCfgVw::CWashCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle) {
    m_pages = {std::make_shared<CWashSetup>(), std::make_shared<CWashSetup>()};
    std::lock_guard lock(instrument.Data());
    for (int tube = 0; tube < 2; ++tube)
        m_pages[std::size_t(tube)]->Bind(instrument.Data().tubes[std::size_t(tube)], instrument.Data().dualSolvent != 0);
}

void CWashCfgVw::OnRefresh() {
    {
        // The inner block releases this lock before the base class refreshes.
        std::lock_guard lock(Driver().Data());
        const bool dual = Driver().Data().dualSolvent != 0;
        for (auto& page : m_pages)
            page->Refresh(dual);
    }
    CConfigView::OnRefresh();
}

// Only the tube on the active page gets the defaults; the other page keeps its edits.
void CWashCfgVw::RestoreDefaults() { m_pages[std::size_t(ActiveTube())]->OnDefaults(); }

void CWashCfgVw::ApplyChanges() {
    ui::CWaitCursor wait;
    // Both pages are written back first, because one command carries the settings of both tubes.
    m_pages[0]->OnOK();
    m_pages[1]->OnOK();
    SendHoldingClock([this] { SendSettings(); });
    StoreSettings();
    CloseFrame();
}

void CWashCfgVw::SendSettings() {
    CTrayViscometer& driver = Driver();
    SendAndWait([&](CommandClient* client) { return driver.SendWashParams(true, client); }, L"CPW", kStrNoCPW);
}

} // namespace LX_41
