/*
 * Edits the tube and bath settings of the two tubes, one page for each, and sends them to the
 * instrument on OK. A page works on m_work, a copy of its tube's live record: ShowTubeSettings
 * fills the controls from it, ReadControls takes them back, and OnOK writes it into the record.
 * Where the tubes share one bath the pages are partners, and a temperature or unit changed on one
 * is passed to the other, with m_reentered stopping the echo. ApplyChanges checks the active
 * page's serial number, writes both pages, sends, stores and closes, in that order.
 */
#include "legacygui/config/CTubeCfgVw.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleEntry.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/controls/CIdEdit.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

#include <algorithm>
#include <cstdlib>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr unsigned kStrSerialUsed = 525, kStrSerialEmpty = 526, kStrNoCPT = 322, kStrNoCKV = 326, kStrNoCTE = 321,
                   kStrQueryFailed = 3021;
constexpr double kWarningCelsius = 80.0;
constexpr const wchar_t* kTubeAndBathHelpTopic = L"tlx4x.chm::/tlx4x/Tray_settings__tube_and_bath.htm";

// Removes spaces at both ends only: "  AB 1 " has its first other character at 2 and its last at
// 5, which gives the four characters "AB 1". Text of nothing but spaces gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Text that is no number counts as 0, so an emptied temperature field reads as 0 degrees in the
// unit shown.
double Number(const std::wstring& text) {
    double value = 0;
    return platform::numbers::fromUserText(text, value) ? value : 0.0;
}

std::wstring Temperature(double value) { return platform::numbers::toUserText(L"%.2f", value); }

} // namespace

// One row is enough, as the caller only asks whether a sample with this number exists.
platform::database::BoundQuery CTubesFilter::GetSql() {
    return {"SELECT * FROM Samples WHERE Samples.Tray = ? LIMIT 1", {m_serial}};
}

// ---- CTubeSetup ----

CTubeSetup::CTubeSetup() : CPropertyPage(kTemplate) {
    onCommand(kFastRun, [this] { OnFastRunTube(); });
    onCommand(kCelsius, [this] { OnTemperatureUnit(); });
    onCommand(kFahrenheit, [this] { OnTemperatureUnit(); });
    onCommand(kSeconds, [this] { OnSoakTimeUnit(); });
    onCommand(kMinutes, [this] { OnSoakTimeUnit(); });
    onControl(kTemperature, ui::EN_CHANGE, [this] { OnBathTempUpdate(); });
    onControl(kSerial, ui::EN_CHANGE, [this] {
        if (m_serial)
            m_serial->Sanitize();
    });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kTubeAndBathHelpTopic);
        return 1;
    });
}

CTubeSetup::~CTubeSetup() = default;

// Must run before the page's window is made, since OnInitDialog uses both the driver and the live
// record. The page keeps a pointer into the driver's data, so the driver must outlive it. A null
// partner means that the tube has a bath of its own.
void CTubeSetup::InitForTube(int tube, CTubeSetup* partner, CTrayViscometer& driver) {
    m_driver = &driver;
    m_partner = partner;
    std::lock_guard lock(driver.Data());
    m_live = &driver.Data().tubes[std::size_t(tube)];
    m_work = *m_live;
}

double CTubeSetup::TemperatureMaximum(bool celsius) const {
    bool high = false;
    {
        std::lock_guard lock(m_driver->Data());
        high = m_driver->Data().highTemperature != 0;
    }
    // The limits agree across the units: 100 C is 212 F and 150 C is 302 F. The extra 0.001 keeps
    // the round value itself below the maximum, and is finer than the two decimals shown.
    return celsius ? (high ? 150.001 : 100.001) : (high ? 302.001 : 212.001);
}

// Seconds run from 5 to 255 and minutes from 1 to 125; the edit's maximum lies 0.1 above the spin
// button's, so the top value itself stays below it.
void CTubeSetup::SetSoakLimits(bool seconds) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_soak[i])
            m_soak[i]->SetMaximum(seconds ? 255.1 : 125.1);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            seconds ? spin->SetRange(5, 255) : spin->SetRange(1, 125);
    }
}

bool CTubeSetup::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_serial = std::make_unique<CIdEdit>();
    m_serial->SubclassDlgItem(kSerial, this);
    m_serial->LimitText(12);
    {
        std::lock_guard lock(*m_live);
        m_celsius = m_live->celsius != 0;
        m_seconds = m_live->soakUnits == 0;
    }
    m_temperature = std::make_unique<CLimitEdit>(3, 2, 0.0, TemperatureMaximum(m_celsius));
    m_temperature->SubclassDlgItem(kTemperature, this);
    m_delay = std::make_unique<CLimitEdit>(3, 0, 0.0, 240.1);
    m_delay->SubclassDlgItem(kDelay, this);
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kDelaySpin)) {
        spin->SetBuddy(m_delay.get());
        spin->SetRange(0, 240);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        m_soak[i] = std::make_unique<CLimitEdit>(3, 0, 0.0, 255.1);
        m_soak[i]->SubclassDlgItem(kSoak[i], this);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            spin->SetBuddy(m_soak[i].get());
    }
    // Comes after the loop, as it passes over edits not yet made, and before ShowTubeSettings, so
    // that the positions are set against their final ranges.
    SetSoakLimits(m_work.soakUnits == 0);
    ShowTubeSettings();
    return true;
}

bool CTubeSetup::OnSetActive() {
    // ShowTubeSettings was called while the page had no window; the filling is made up for now.
    if (m_pending)
        ShowTubeSettings();
    return CPropertyPage::OnSetActive();
}

void CTubeSetup::ShowBulb3(bool show) {
    // Hiding leaves the values alone: m_work keeps the third bulb's constants, and ReadControls
    // still reads its soak time.
    for (int id : {kBulb3Label, kSoak[2], kSoakSpin[2], kC[2], kE[2], kC3Label, kE3Label})
        if (ui::CWnd* control = GetDlgItem(id))
            control->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void CTubeSetup::ShowWarning(double celsius) {
    // Takes Celsius whatever unit is shown, and 80 itself already warns; in Fahrenheit that is
    // 176.
    if (ui::CWnd* warning = GetDlgItem(kWarning))
        warning->ShowWindow(celsius >= kWarningCelsius ? ui::SW_SHOW : ui::SW_HIDE);
}

void CTubeSetup::ShowTubeSettings() {
    if (!IsWindow()) {
        m_pending = true;
        return;
    }
    // Filling the temperature field raises its change notice. With the flag set OnBathTempUpdate
    // ignores it; otherwise the page would pass the text on to its partner as if the user had
    // typed it.
    m_reentered = true;
    SetDlgItemText(kSerial, m_work.name.substr(0, 15));
    CheckDlgButton(kFastRun, m_work.fastRun != 0);
    CheckDlgButton(kWetTube, m_work.wetTube != 0);
    CheckRadioButton(kCelsius, kFahrenheit, m_work.celsius ? kCelsius : kFahrenheit);
    // The record's temperature is in Celsius whatever the unit setting; only the display is
    // converted, so 40 shows as 104.00 in Fahrenheit.
    SetDlgItemText(kTemperature, Temperature(m_work.celsius ? m_work.targetTemperature : m_work.targetTemperature * 1.8 + 32));
    ShowWarning(m_work.targetTemperature);
    for (std::size_t i = 0; i < 3; ++i) {
        SetDlgItemText(kC[i], platform::numbers::toUserText(L"%.5f", m_work.c[i]));
        SetDlgItemText(kE[i], platform::numbers::toUserText(L"%.5f", m_work.e[i]));
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            spin->SetPos(m_work.soak[i]);
        SetDlgItemInt(kSoak[i], m_work.soak[i]);
    }
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kDelaySpin))
        spin->SetPos(m_work.startDelay);
    SetDlgItemInt(kDelay, m_work.startDelay);
    ShowBulb3(m_work.fastRun == 0);
    // Below firmware 1.03 the choice is disabled and seconds are shown whatever m_work holds.
    // ReadControls then finds minutes unchecked and writes 0, which is seconds.
    const bool unitsOffered = FirmwareVersion(*m_driver) >= 1.03;
    for (int id : {kSeconds, kMinutes, kSoakLabel})
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(unitsOffered);
    CheckDlgButton(kSeconds, !unitsOffered || m_work.soakUnits == 0);
    CheckDlgButton(kMinutes, unitsOffered && m_work.soakUnits == 1);
    m_reentered = false;
    m_pending = false;
}

double CTubeSetup::ReadTemperatureCelsius(bool celsius) const {
    const double shown = Number(GetDlgItemText(kTemperature));
    return celsius ? shown : (shown - 32) / 1.8;
}

void CTubeSetup::ReadControls() {
    // A page without a window keeps its copy, including a temperature or unit its partner passed
    // in, and OnOK still writes that to the record.
    if (!IsWindow())
        return;
    m_work.SetName(KeepIdCharacters(Trimmed(GetDlgItemText(kSerial))).substr(0, 15));
    m_work.fastRun = IsDlgButtonChecked(kFastRun) ? 1 : 0;
    m_work.wetTube = IsDlgButtonChecked(kWetTube) ? 1 : 0;
    const bool celsius = IsDlgButtonChecked(kCelsius) != 0;
    m_work.targetTemperature = ReadTemperatureCelsius(celsius);
    m_work.celsius = celsius ? 1 : 0;
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kDelaySpin))
        m_work.startDelay = spin->GetPos();
    for (std::size_t i = 0; i < 3; ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            m_work.soak[i] = std::uint8_t(std::clamp(spin->GetPos(), 0, 255));
    m_work.soakUnits = IsDlgButtonChecked(kMinutes) ? 1 : 0;
}

void CTubeSetup::OnFastRunTube() {
    const bool fast = IsDlgButtonChecked(kFastRun) != 0;
    m_work.fastRun = fast ? 1 : 0;
    // The wet tube box follows each click on fast run, on and off, but can be changed by itself
    // afterwards; ReadControls takes whatever it shows last.
    CheckDlgButton(kWetTube, fast);
    ShowBulb3(!fast);
}

void CTubeSetup::OnBathTempUpdate() {
    if (m_reentered)
        return;
    ShowWarning(ReadTemperatureCelsius(IsDlgButtonChecked(kCelsius) != 0));
    // The text goes over as typed. The partner reads it in its own m_celsius, which
    // SyncTemperatureUnit keeps equal to this page's.
    if (m_partner)
        m_partner->SyncBathTemperature(GetDlgItemText(kTemperature));
}

void CTubeSetup::SyncBathTemperature(const std::wstring& text) {
    const double celsius = m_celsius ? Number(text) : (Number(text) - 32) / 1.8;
    // Equal values need no work. Otherwise the copy is changed first, so a partner that has no
    // window yet still gets the new temperature.
    if (celsius == m_work.targetTemperature)
        return;
    m_work.targetTemperature = celsius;
    if (!IsWindow())
        return;
    m_reentered = true;
    SetDlgItemText(kTemperature, text);
    ShowWarning(celsius);
    m_reentered = false;
}

void CTubeSetup::OnTemperatureUnit() {
    if (m_reentered)
        return;
    const bool celsius = IsDlgButtonChecked(kCelsius) != 0;
    // Clicking the unit already chosen must not convert the number a second time.
    if (celsius == m_celsius)
        return;
    const double shown = Number(GetDlgItemText(kTemperature));
    const std::wstring text = Temperature(celsius ? (shown - 32) / 1.8 : shown * 1.8 + 32);
    m_celsius = celsius;
    m_work.celsius = celsius ? 1 : 0;
    const double maximum = TemperatureMaximum(celsius);
    // The maximum changes before the text: 40.00 becomes 104.00, which lies above the Celsius
    // maximum of 100.001.
    m_temperature->SetMaximum(maximum);
    m_reentered = true;
    SetDlgItemText(kTemperature, text);
    m_reentered = false;
    // The partner gets the finished text and does not convert its own, so both pages show the same
    // digits.
    if (m_partner)
        m_partner->SyncTemperatureUnit(celsius, maximum, text);
}

void CTubeSetup::SyncTemperatureUnit(bool celsius, double maximum, const std::wstring& text) {
    // The target temperature needs no change here, as the copy holds it in Celsius.
    m_work.celsius = celsius ? 1 : 0;
    m_celsius = celsius;
    if (!IsWindow())
        return;
    m_reentered = true;
    CheckRadioButton(kCelsius, kFahrenheit, celsius ? kCelsius : kFahrenheit);
    m_temperature->SetMaximum(maximum);
    if (GetDlgItemText(kTemperature) != text)
        SetDlgItemText(kTemperature, text);
    m_reentered = false;
}

void CTubeSetup::OnSoakTimeUnit() {
    if (m_reentered)
        return;
    const bool seconds = IsDlgButtonChecked(kSeconds) != 0;
    if (seconds == m_seconds)
        return;
    m_reentered = true;
    for (std::size_t i = 0; i < 3; ++i) {
        const int v = int(std::wcstol(GetDlgItemText(kSoak[i]).c_str(), nullptr, 10));
        // Going to seconds, 4 gives 240, but 5 would give 300, more than a byte holds, so anything
        // above 4 becomes 255. Going to minutes the division drops the rest and gives at least 1:
        // 90 seconds become 1 minute, and switching back gives 60, not 90.
        const int converted = seconds ? (v > 4 ? 255 : v * 60) : std::max(1, v / 60);
        SetDlgItemInt(kSoak[i], converted);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i])) {
            // The range comes before the position: the 4 minutes that 240 seconds become lie below
            // the seconds range, which starts at 5.
            seconds ? spin->SetRange(5, 255) : spin->SetRange(1, 125);
            spin->SetPos(converted);
        }
        m_soak[i]->SetMaximum(seconds ? 255.1 : 125.1);
    }
    m_work.soakUnits = seconds ? 0 : 1;
    m_seconds = seconds;
    m_reentered = false;
}

// Returning false keeps the user on this page. ApplyChanges calls it directly as well, as the
// serial number check before anything is written.
bool CTubeSetup::OnKillActive() {
    if (!IsWindow())
        return true;
    const std::wstring serial = KeepIdCharacters(Trimmed(GetDlgItemText(kSerial)));
    auto refuse = [this] {
        if (ui::CWnd* edit = GetDlgItem(kSerial))
            edit->SetFocus();
        return false;
    };
    if (serial.empty()) {
        if (MessageBox(ModuleString(kStrSerialEmpty), {}, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
            return refuse();
        m_work.name.clear();
        return true;
    }
    // The number the copy already holds is not looked up. One accepted below is kept in m_work, so
    // the user is not asked about it again on OK.
    if (serial == m_work.name)
        return true;
    bool used = false;
    try {
        ArrayOfSamples rows;
        CTubesFilter filter(serial);
        // Without an archive there is nothing to look in: used stays false and the number is taken
        // without a question.
        if (SampleArchive* archive = GetSampleArchive())
            archive->retrieveSamples(&rows, &filter);
        used = rows.GetSize() > 0;
    } catch (const ArchiveException&) {
        // The check cannot be made: say so and let the user decide as for a used number.
        MessageBox(ModuleString(kStrQueryFailed), {}, ui::MB_OK | ui::MB_ICONWARNING);
        used = true;
    }
    if (used && MessageBox(ModuleString(kStrSerialUsed), {}, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
        return refuse();
    m_work.SetName(serial);
    return true;
}

void CTubeSetup::OnOK() {
    ReadControls();
    {
        std::lock_guard lock(*m_live);
        m_live->SetName(Trimmed(m_work.name));
        // The overdraw times and advanced parameters go back to their defaults only when the fast
        // run setting changes; on any other OK, values set elsewhere stay. The new setting is in
        // the record before the defaults are set.
        if (m_live->fastRun != m_work.fastRun) {
            m_live->fastRun = m_work.fastRun;
            m_live->SetDefaultOverDrawTimes();
            m_live->SetDefaultAdvancedParams();
        }
        m_live->wetTube = m_work.wetTube;
        m_live->targetTemperature = m_work.targetTemperature;
        m_live->celsius = m_work.celsius;
        m_live->startDelay = m_work.startDelay;
        m_live->soak = m_work.soak;
        // The constants c and e are not written back; they pass only from the record to the page,
        // in RefreshConstants.
        m_live->soakUnits = m_work.soakUnits;
    }
    // Called after the lock is released, so that a monitor can lock the record to read it.
    m_driver->Services().notifyMonitors();
}

void CTubeSetup::RestoreTubeDefaults() {
    // Takes the user's edits into the copy first; otherwise ShowTubeSettings would put old values
    // over fields that the defaults do not touch.
    ReadControls();
    m_work.SetDefaultTubeParams();
    ShowTubeSettings();
}

void CTubeSetup::RefreshConstants() {
    if (!IsWindow())
        return;
    bool changed = false;
    {
        std::lock_guard lock(*m_live);
        if (m_live->c != m_work.c || m_live->e != m_work.e) {
            m_work.c = m_live->c;
            m_work.e = m_live->e;
            changed = true;
        }
    }
    if (changed)
        ShowTubeSettings();
}

// ---- CTubeCfgVw ----

CTubeCfgVw::CTubeCfgVw(CTrayViscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle) {
    // Both pages must exist before either is initialised, because each may be given a pointer to
    // the other.
    m_pages = {std::make_shared<CTubeSetup>(), std::make_shared<CTubeSetup>()};
    const bool oneBath = !instrument.Profile().bathPerTube;
    m_pages[0]->InitForTube(0, oneBath ? m_pages[1].get() : nullptr, instrument);
    m_pages[1]->InitForTube(1, oneBath ? m_pages[0].get() : nullptr, instrument);
}

void CTubeCfgVw::OnRefresh() {
    CConfigView::OnRefresh();
    CTrayViscometer& driver = Driver();
    // Level and instrument state are looked at on each refresh, so OK is switched off when a run
    // starts while the view is open.
    const bool levelOk = driver.Services().userLevel() >= driver.GetRequiredLevel(ActionName());
    if (levelOk && InstrumentIdle())
        EnableOKBtn();
    else
        DisableOKBtn();
    for (auto& page : m_pages)
        page->RefreshConstants();
}

bool CTubeCfgVw::InstrumentIdle() {
    CTrayViscometer& driver = Driver();
    auto idle = [&](int tube) {
        const int state = driver.GetTubeState(tube);
        // States 0 and 19 to 22 count as idle, so 18 and 23 do not. Both tubes must be idle, and
        // the status flags must have bits 0, 4, 5 and 6 clear: 0x02 passes, 0x10 does not.
        return state == 0 || (state >= 19 && state <= 22);
    };
    return (driver.GetStatusFlags() & 0x71) == 0 && idle(0) && idle(1);
}

bool CTubeCfgVw::SimulatedInstrument() { return IsSimulationEnabled() || Driver().IsSimulated(); }

void CTubeCfgVw::RestoreDefaults() { m_pages[std::size_t(ActiveTube())]->RestoreTubeDefaults(); }

void CTubeCfgVw::ApplyChanges() {
    ui::CWaitCursor wait;
    // OK does not leave the active page, so its check is run here; the other page had its own when
    // the user left it. A refusal ends the call with nothing written or sent.
    if (!m_pages[std::size_t(ActiveTube())]->OnKillActive())
        return;
    // The send calls carry no values of their own, so both records must be filled before
    // SendSettings runs.
    m_pages[0]->OnOK();
    m_pages[1]->OnOK();
    SendHoldingClock([this] { SendSettings(); });
    StoreSettings();
    CloseFrame();
}

void CTubeCfgVw::SendSettings() {
    CTrayViscometer& driver = Driver();
    SendAndWait([&](CommandClient* client) { return driver.SendTestParams(false, client); }, L"CPT", kStrNoCPT);
    // The simulated instrument has no bulb constants command.
    if (!SimulatedInstrument())
        SendAndWait([&](CommandClient* client) { return driver.SendTubeConstants(false, client); }, L"CKV", kStrNoCKV);
    if (driver.Profile().bathPerTube) {
        // The flag is false for the first tube and true for the second, the last command of the
        // pair; the single command for a shared bath passes true at once.
        for (int tube = 0; tube < 2; ++tube)
            SendAndWait([&](CommandClient* client) { return driver.SendTargetTemperature(tube, tube == 1, client); },
                        L"CTE", kStrNoCTE);
    } else {
        SendAndWait([&](CommandClient* client) { return driver.SendTargetTemperature(true, client); }, L"CTE", kStrNoCTE);
    }
}

} // namespace LX_41
