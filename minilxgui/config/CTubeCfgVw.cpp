/*
 * Runs the tube and bath pages of the standard and the low-temperature instrument and sends their
 * settings. CTubePage handles what both share: serial number, bath, tolerance, unit and constants;
 * the derived pages add soak times, preheat and thermistors through ShowPage and ReadPage. Values
 * go from the working copy to the controls in ShowTubeSettings, back in ReadControls, and into the
 * live tube in WriteSettings. Sending reads the live record, so it has to follow that write.
 * Temperatures are kept in °C and converted only at the controls.
 */
#include "minilxgui/config/CTubeCfgVw.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/dialogs/CNumEdit.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/config/CTubeCfgVw.h"
#include "legacygui/controls/CIdEdit.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "viscocommon/ArchiveException.h"

#include <cmath>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// Firmware from which the soak times have their unit, and the preheat exists; thermistor choice.
constexpr int kUnitsFirmware = 200, kThermistorFirmware = 106;
// Below this the standard tube is better with 2K thermistors, above the upper one with 15K (°C).
constexpr double k2KLimit = 37.77, k15KLimit = 40.0, kVerifyFrom = 80.0;
// Tube states in which the tube's settings may change: idle, untrained sensors, tray paused.
constexpr std::uint8_t kIdle = 0, kUntrained = 18, kTrayPaused = 34;
// Status flags that forbid it: training sensors, self tests, fault.
constexpr std::uint8_t kBusyStatus = 0x10 | 0x20 | 0x40;
// Compared for equality in SetUnitBounds, where this level gets a tolerance limit ten times wider.
constexpr int kServiceLevel = 100;

std::wstring Trim(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

double ToFahrenheit(double celsius) { return celsius * 1.8 + 32.0; }
// The bath in °F as the page shows it: to the nearest 0.1 (halves away from zero).
double ShownFahrenheit(double celsius) { return std::round(ToFahrenheit(celsius) * 10.0) / 10.0; }

// Written in the user's number format, which Number reads back.
std::wstring Text2(double value) { return platform::numbers::toUserText(L"%.2f", value); }
std::wstring Text5(double value) { return platform::numbers::toUserText(L"%.5f", value); }

// Returns nothing for text that does not parse, so each caller chooses its own answer: the bath
// handler hides its notes, ReadControls takes 0.
std::optional<double> Number(const std::wstring& text) {
    double value = 0;
    if (!platform::numbers::fromUserText(Trim(text), value))
        return std::nullopt;
    return value;
}

// True for a field left before its first digit. Both separators count, since the user's format may
// have either. "-" is no number, "-5" is one.
bool NoNumber(const std::wstring& text) {
    const std::wstring trimmed = Trim(text);
    return trimmed.empty() || trimmed == L"-" || trimmed == L"." || trimmed == L",";
}

// The status flags are tested first, so an instrument in a self test is refused even when its tube
// is idle.
bool AllowsTubeChange(C_Viscometer& instrument) {
    if (instrument.GetInstrumentStatus() & kBusyStatus)
        return false;
    const std::uint8_t state = instrument.GetTubeStatus();
    return state == kIdle || state == kUntrained || state == kTrayPaused;
}

// Two machines run in turn, the test parameters and then the bath target, both on the instrument's
// live settings.
void SendTestAndBath(C_Viscometer& instrument, double target) {
    RunSettingsMachine(instrument,
                       [](LX_41::ActionRunRecord& run) { return CSetTestParamsStateMachine::Create(run, nullptr, 0); });
    // Static because the machine is given its address, which must stay valid for as long as the
    // machine may use it.
    static CInstrAnyCondition anyStatus;
    RunSettingsMachine(instrument, [target](LX_41::ActionRunRecord& run) {
        return CSetTargetTempStateMachine::Create(run, target, 1, &anyStatus);
    });
}

// The bath target sent: the tube's, or the wash temperature of a low-temperature instrument.
double BathTarget(C_Viscometer& instrument) {
    // On a low-temperature instrument the tube's own target is not sent: with a tube set to -20 °C
    // the bath still gets 30.
    std::lock_guard lock(instrument.Data());
    if (instrument.Data().flagsA & C_Viscometer::kFlagALowTemperature)
        return 30.0;
    // Taken while the record's lock is held: the record first, then the tube. The opposite order
    // elsewhere could deadlock.
    std::lock_guard tube(instrument.Data().tube);
    return instrument.Data().tube.targetTemperature;
}

} // namespace

// ---- CTubePage ----

CTubePage::CTubePage(C_Viscometer& instrument, unsigned templateId, std::wstring helpTopic, int bulbsShown)
    : CSetupPage(instrument, templateId, std::move(helpTopic)), m_bulbsShown(bulbsShown) {
    {
        // Set before any click can arrive, so that the first unit click is compared with the unit
        // the copy really has.
        std::lock_guard lock(Copy());
        m_displayedCelsius = Copy().celsius;
    }
    onControl(kCelsius, ui::BN_CLICKED, [this] { OnUnitClicked(); });
    onControl(kFahrenheit, ui::BN_CLICKED, [this] { OnUnitClicked(); });
    // OnUnitClicked rewrites the bath text itself. Without this test the handler would read that
    // text while the conversion is half done.
    onControl(kBath, ui::EN_CHANGE, [this] {
        if (!m_updating)
            OnBathChanged();
    });
    // The handler is registered before OnInitDialog creates m_serial, so a change that comes
    // earlier finds it null.
    onControl(kSerial, ui::EN_CHANGE, [this] {
        if (m_serial)
            m_serial->Sanitize();
    });
}

CTubePage::~CTubePage() = default;

bool CTubePage::OnInitDialog() {
    // The edits are created and attached before the base initialises the page, because
    // SetUnitBounds uses m_bath and m_tolerance without a null test.
    m_serial = std::make_unique<LX_41::CIdEdit>();
    m_serial->SubclassDlgItem(kSerial, this);
    m_serial->LimitText(kSerialLength);
    // The limits lie just beyond the permitted values, so that 100.00 itself fits. SetUnitBounds
    // replaces them once the tube's unit is known.
    m_bath = std::make_unique<LX_41::CLimitEdit>(3, 2, 0.0, 100.001);
    m_bath->SubclassDlgItem(kBath, this);
    m_tolerance = std::make_unique<LX_41::CLimitEdit>(0, 2, -0.001, 0.1);
    m_tolerance->SubclassDlgItem(kTolerance, this);
    return CSetupPage::OnInitDialog();
}

// Makes up for a ShowTubeSettings that came before the page had a window.
bool CTubePage::OnSetActive() {
    if (m_needsRefresh)
        ShowTubeSettings();
    return CSetupPage::OnSetActive();
}

// The control may be absent, since the two pages use different templates; then nothing happens.
void CTubePage::Enable(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

void CTubePage::Show(int id, bool on) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->ShowWindow(on ? ui::SW_SHOW : ui::SW_HIDE);
}

// The bath limits come from the derived page, the tolerance limit from the user's level. Each pair
// is one limit in two units: 0.1 °C is 0.18 °F, and 1.0 °C is 1.8 °F.
void CTubePage::SetUnitBounds(bool celsius) {
    const auto [lower, upper] = BathBounds(celsius);
    m_bath->SetMinimum(lower);
    m_bath->SetMaximum(upper);
    const bool service = Viscometer().Services().userLevel() == kServiceLevel;
    m_tolerance->SetMaximum(celsius ? (service ? 1.0 : 0.1) : (service ? 1.8 : 0.18));
}

// Bulb 2's fields are written only by the page that shows two bulbs.
void CTubePage::ShowConstants(const ViscometerSettingsFields& shown) {
    SetDlgItemText(kC1, Text5(shown.c[0]));
    SetDlgItemText(kE1, Text5(shown.e[0]));
    if (m_bulbsShown > 1) {
        SetDlgItemText(CTubeSetup::kC2, Text5(shown.c[1]));
        SetDlgItemText(CTubeSetup::kE2, Text5(shown.e[1]));
    }
}

// Fills the whole page from the working copy and so replaces what the user has typed. Without a
// window it only notes that a refresh is due.
void CTubePage::ShowTubeSettings() {
    if (!IsWindow()) {
        m_needsRefresh = true;
        return;
    }
    // A snapshot, so that the lock is free again before the controls change and their handlers
    // run.
    ViscometerSettingsFields shown;
    {
        std::lock_guard lock(Copy());
        shown = Copy();
    }
    SetDlgItemText(kSerial, shown.serialNumber.substr(0, kIdentifierLength));
    // Kept in step with the radios, so that a click on the unit already shown converts nothing.
    m_displayedCelsius = shown.celsius;
    CheckDlgButton(kCelsius, shown.celsius ? 1 : 0);
    CheckDlgButton(kFahrenheit, shown.celsius ? 0 : 1);
    // The limits go first, so that the text set below is already in the unit they are meant for.
    SetUnitBounds(shown.celsius);
    // Setting the bath text runs the bath handler as typing does.
    SetDlgItemText(kBath, Text2(shown.celsius ? shown.targetTemperature : ShownFahrenheit(shown.targetTemperature)));
    SetDlgItemText(kTolerance, Text2(shown.celsius ? shown.equilibrationTolerance : shown.equilibrationTolerance * 1.8));
    ShowConstants(shown);
    ShowPage(shown);
    m_needsRefresh = false;
}

// The bath in °C whichever unit is shown: 212 in °F gives 100. Nothing when the text is no number.
std::optional<double> CTubePage::BathCelsius() const {
    const std::optional<double> value = Number(GetDlgItemText(kBath));
    if (!value)
        return std::nullopt;
    return IsDlgButtonChecked(kCelsius) ? *value : (*value - 32.0) / 1.8;
}

// The verify note shows from 80 °C: 185 °F is 85 °C and shows it. Text that is no number hides it.
void CTubePage::OnBathChanged() {
    const std::optional<double> celsius = BathCelsius();
    Show(kVerify, celsius && *celsius >= kVerifyFrom);
}

// Converts the texts on the page, not the stored values, so unsaved typing survives a change of
// unit: 25.00 °C becomes 77.00 °F, and a tolerance of 0.05 becomes 0.09. An unreadable field
// counts as 0, so the bath then turns into 32.00 °F.
void CTubePage::OnUnitClicked() {
    if (m_updating)
        return;
    // Without this test a second click on the same unit would convert the numbers again.
    const bool celsius = IsDlgButtonChecked(kCelsius) != 0;
    if (celsius == m_displayedCelsius)
        return;
    // Keeps the bath handler out while the texts change. The bath is the same temperature in
    // either unit, so its notes need no update.
    m_updating = true;
    const double bath = Number(GetDlgItemText(kBath)).value_or(0.0);
    const double tolerance = Number(GetDlgItemText(kTolerance)).value_or(0.0);
    // Widen the bounds first: the program's text is not held to them, but the next keystroke is.
    SetUnitBounds(celsius);
    if (celsius) {
        SetDlgItemText(kBath, Text2((bath - 32.0) / 1.8));
        SetDlgItemText(kTolerance, Text2(tolerance / 1.8));
    } else {
        SetDlgItemText(kBath, Text2(std::round(ToFahrenheit(bath) * 10.0) / 10.0));
        SetDlgItemText(kTolerance, Text2(tolerance * 1.8));
    }
    {
        // Only the unit goes into the copy here; the temperatures follow in ReadControls.
        std::lock_guard lock(Copy());
        Copy().celsius = celsius;
    }
    m_displayedCelsius = celsius;
    m_updating = false;
}

// Without a window the copy keeps its values, so a page that was never opened writes back what it
// was given.
void CTubePage::ReadControls() {
    if (!IsWindow())
        return;
    // Held through ReadPage as well, so the derived pages fill the copy they are handed without
    // locking it themselves.
    std::lock_guard lock(Copy());
    ViscometerSettings& copy = Copy();
    copy.serialNumber = Trim(GetDlgItemText(kSerial)).substr(0, kIdentifierLength);
    copy.wetTube = IsDlgButtonChecked(kWetTube) != 0;
    double bath = Number(GetDlgItemText(kBath)).value_or(0.0);
    double tolerance = Number(GetDlgItemText(kTolerance)).value_or(0.0);
    copy.celsius = IsDlgButtonChecked(kCelsius) != 0;
    // The bath is rounded to 0.01 °C: 100 °F is 37.777... and is stored as 37.78, which shows as
    // 100.0 again. The tolerance is only scaled, being a difference.
    if (!copy.celsius) {
        bath = std::round((bath - 32.0) / 1.8 * 100.0) / 100.0;
        tolerance /= 1.8;
    }
    copy.targetTemperature = bath;
    copy.equilibrationTolerance = tolerance;
    ReadPage(copy);
}

// Selects the whole text so that typing replaces it. The result is false in every case, so that
// OnKillActive can return it directly.
bool CTubePage::FailField(int id, unsigned textId) {
    MessageBox(ModuleString(textId), {}, ui::MB_OK | ui::MB_ICONSTOP);
    if (auto* edit = GetDlgItemAs<ui::CEdit>(id)) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
    return false;
}

// Decides whether the user may leave the page; false keeps it open. The two numbers are tested
// first, so the archive is searched only when they are filled in.
bool CTubePage::OnKillActive() {
    if (!IsWindow())
        return true;
    if (NoNumber(GetDlgItemText(kBath)))
        return FailField(kBath, kStrBadTemperature);
    if (NoNumber(GetDlgItemText(kTolerance)))
        return FailField(kTolerance, kStrBadTolerance);
    const std::wstring serial = Trim(GetDlgItemText(kSerial));
    const auto refuse = [this] {
        if (ui::CWnd* edit = GetDlgItem(kSerial))
            edit->SetFocus();
        return false;
    };
    // Read into a local so that the lock is not held while a message box waits for the user.
    std::wstring working;
    {
        std::lock_guard lock(Copy());
        working = Copy().serialNumber;
    }
    // A tube without a number needs the user's consent. On Yes the copy is cleared at once and the
    // archive is not searched.
    if (serial.empty()) {
        if (MessageBox(ModuleString(kStrSerialEmpty), {}, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
            return refuse();
        std::lock_guard lock(Copy());
        Copy().serialNumber.clear();
        return true;
    }
    // An unchanged number is taken without a search, so the user is not warned about the tube
    // already set up.
    if (serial == working)
        return true;
    bool used = false;
    try {
        ArrayOfSamples rows;
        LX_41::CTubesFilter filter(serial); // the serial number is bound, not written into the query
        // With no archive the list stays empty and the number counts as unused.
        if (SampleArchive* archive = GetSampleArchive())
            archive->retrieveSamples(&rows, &filter);
        used = rows.GetSize() > 0;
    } catch (const ArchiveException& error) {
        // The check is advice only: the failure goes to the error monitor and the number is taken.
        Viscometer().Services().reportError(error.getInfo());
    }
    if (used && MessageBox(ModuleString(kStrSerialUsed), {}, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
        return refuse();
    // The accepted number becomes the one that the next check compares with.
    std::lock_guard lock(Copy());
    Copy().serialNumber = serial.substr(0, kIdentifierLength);
    return true;
}

// Brings constants that changed in the live tube into the open page. It goes through c and e for
// the bulbs shown, so the one-bulb page leaves bulb 2's copy as it was.
void CTubePage::RefreshConstants() {
    ViscometerSettingsFields shown;
    bool changed = false;
    {
        // The live tube is locked before the working copy, and both stay locked for the
        // comparison, so c and e come from one state of the tube.
        std::lock_guard live(Viscometer().Data().tube);
        std::lock_guard lock(Copy());
        for (std::size_t bulb = 0; bulb < std::size_t(m_bulbsShown); ++bulb) {
            for (auto member : {&ViscometerSettingsFields::c, &ViscometerSettingsFields::e}) {
                const double value = (Viscometer().Data().tube.*member)[bulb];
                // An exact comparison is enough: the copy takes over the live value unchanged, so
                // it differs only after one side has been set anew.
                if ((Copy().*member)[bulb] != value) {
                    (Copy().*member)[bulb] = value;
                    changed = true;
                }
            }
        }
        shown = Copy();
    }
    // Only the constants are shown again: what the user has typed stays.
    if (changed && IsWindow())
        ShowConstants(shown);
}

// ---- CTubeSetup ----

CTubeSetup::CTubeSetup(C_Viscometer& instrument)
    : CTubePage(instrument, kTemplate, L"Tube_configuration.htm", 2) {
    {
        // The page works on its own copy of the options. The thermistor radios change only
        // m_options, and the record gets it in OnOK.
        std::lock_guard lock(instrument.Data());
        m_options = instrument.Data().flagsA;
    }
    // A click sets Wet Tube to match, but the user may change that box afterwards, as ReadControls
    // reads it separately.
    onControl(kFastRun, ui::BN_CLICKED, [this] {
        const bool fast = IsDlgButtonChecked(kFastRun) != 0;
        {
            std::lock_guard lock(Copy());
            Copy().fastRun = fast ? 1 : 0;
        }
        CheckDlgButton(kWetTube, fast ? 1 : 0);
    });
    onControl(kPreheat, ui::BN_CLICKED, [this] { EnablePreheatMinutes(); });
    onControl(kUse2K, ui::BN_CLICKED, [this] { OnThermistorClicked(); });
    onControl(kUse15K, ui::BN_CLICKED, [this] { OnThermistorClicked(); });
}

CTubeSetup::~CTubeSetup() = default;

// Needs both the firmware and the flag; an older instrument with the flag set counts as not
// optical.
bool CTubeSetup::Optical() const {
    return Model().firmware >= 215 && (Model().b & C_Viscometer::kFlagBOpticalSensors);
}

// The flag raises the limit only from firmware 228 on. The limits match across the units: 150 °C
// is 302 °F, and 100 °C is 212 °F.
std::pair<double, double> CTubeSetup::BathBounds(bool celsius) const {
    const bool high = Model().firmware >= 228 && (Model().b & 0x10);
    if (celsius)
        return {0.0, high ? 150.001 : 100.001};
    return {0.0, high ? 302.001 : 212.001};
}

bool CTubeSetup::OnInitDialog() {
    const bool units = Model().firmware >= kUnitsFirmware;
    // Older firmware counts the soak in seconds only and so needs the larger range; with units,
    // 240 is the limit in each of them.
    const int soakMax = units ? 240 : 5000;
    for (std::size_t i = 0; i < 2; ++i) {
        m_numbers[i] = std::make_unique<CNumEdit>(3, 0, -0.1, soakMax + 0.1);
        m_numbers[i]->SubclassDlgItem(kSoak[i], this);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i])) {
            // With the edit as its buddy the spin button stands for the number: ShowPage sets its
            // position and ReadPage reads it, not the text.
            spin->SetBuddy(GetDlgItem(kSoak[i]));
            spin->SetRange(0, soakMax);
        }
    }
    m_numbers[2] = std::make_unique<CNumEdit>(2, 0, -0.1, 60.1);
    m_numbers[2]->SubclassDlgItem(kPreheatMinutes, this);
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kPreheatSpin)) {
        spin->SetBuddy(GetDlgItem(kPreheatMinutes));
        spin->SetRange(0, 60);
    }
    // Comes last, so that the ranges are in place before any position is set; a position outside
    // the range would be changed to fit.
    return CTubePage::OnInitDialog();
}

// The argument names the thermistors that would suit the bath better; null hides the note.
void CTubeSetup::ShowCaution(const wchar_t* thermistors) {
    if (!thermistors) {
        Show(kCaution, false);
        return;
    }
    SetDlgItemText(kCaution, platform::format::formatW(std::locale::classic(), ModuleString(kStrCaution), thermistors));
    Show(kCaution, true);
}

void CTubeSetup::EnablePreheatMinutes() {
    const bool on = IsDlgButtonChecked(kPreheat) != 0;
    for (int id : {kPreheatMinutes, kPreheatSpin, kPreheatLabel})
        Enable(id, on);
}

// Shows the values this page adds. The firmware decides which controls can be used, and those that
// cannot are still set to defined values, because ReadPage reads them too.
void CTubeSetup::ShowPage(const ViscometerSettingsFields& shown) {
    const int firmware = Model().firmware;
    CheckDlgButton(kFastRun, shown.fastRun ? 1 : 0);
    CheckDlgButton(kWetTube, shown.wetTube ? 1 : 0);
    Enable(kFastRun, true);
    Enable(kWetTube, true);
    for (std::size_t i = 0; i < 2; ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            spin->SetPos(shown.soak[i]);
    // The radios follow the options even where they are hidden, so that reading them keeps the bit.
    const bool twoK = (m_options & k2KThermistors) != 0;
    if (Optical()) {
        CheckDlgButton(kUse2K, twoK ? 1 : 0);
        CheckDlgButton(kUse15K, twoK ? 0 : 1);
        Show(kUse2K, false);
        Show(kUse15K, false);
        ShowCaution(nullptr);
    } else if (firmware < kThermistorFirmware) {
        // Firmware before 106 offers no choice: 15K is checked and both radios are disabled.
        CheckDlgButton(kUse2K, 0);
        CheckDlgButton(kUse15K, 1);
        Enable(kUse2K, false);
        Enable(kUse15K, false);
        ShowCaution(nullptr);
    } else {
        CheckDlgButton(kUse2K, twoK ? 1 : 0);
        CheckDlgButton(kUse15K, twoK ? 0 : 1);
        Show(kUse2K, true);
        Show(kUse15K, true);
        ShowCaution(shown.targetTemperature < k2KLimit && !twoK ? L"2K" : nullptr);
    }
    const bool units = firmware >= kUnitsFirmware;
    for (int id : {kSoakUnitLabel, kSeconds, kMinutes, kHours})
        Enable(id, units);
    // Without units the soak is shown in seconds, whatever unit the record holds.
    const int unit = units ? shown.soakUnit : 0;
    CheckDlgButton(kSeconds, unit == 0 ? 1 : 0);
    CheckDlgButton(kMinutes, unit == 1 ? 1 : 0);
    CheckDlgButton(kHours, unit == 2 ? 1 : 0);
    auto* preheatSpin = GetDlgItemAs<ui::CSpinButtonCtrl>(kPreheatSpin);
    // The hidden controls are cleared as well, so that ReadPage gets no preheat and a time of 0.
    if (!units) {
        CheckDlgButton(kPreheat, 0);
        if (preheatSpin)
            preheatSpin->SetPos(0);
        for (int id : {kPreheat, kPreheatMinutes, kPreheatSpin, kPreheatLabel})
            Show(id, false);
        return;
    }
    for (int id : {kPreheat, kPreheatMinutes, kPreheatSpin, kPreheatLabel})
        Show(id, true);
    CheckDlgButton(kPreheat, shown.preheat ? 1 : 0);
    // Stored in seconds and shown in whole minutes: 600 shows as 10, and 90 as 1.
    if (preheatSpin)
        preheatSpin->SetPos(shown.preheatTime / 60);
    EnablePreheatMinutes();
}

// With optical sensors it returns before the shared handler too, so neither the verify note nor
// the caution changes.
void CTubeSetup::OnBathChanged() {
    if (Optical())
        return;
    CTubePage::OnBathChanged();
    const std::optional<double> celsius = BathCelsius();
    if (!celsius || Model().firmware < kThermistorFirmware) {
        ShowCaution(nullptr);
        return;
    }
    // Between the two limits either kind is accepted: 39 °C gives no caution. At 25 °C with 15K
    // the note names 2K, and at 50 °C with 2K it names 15K.
    const bool twoK = (m_options & k2KThermistors) != 0;
    if (*celsius <= k2KLimit && !twoK)
        ShowCaution(L"2K");
    else if (*celsius > k15KLimit && twoK)
        ShowCaution(L"15K");
    else
        ShowCaution(nullptr);
}

void CTubeSetup::OnThermistorClicked() {
    if (Updating() || Optical())
        return;
    // A click is judged by the lower limit alone: choosing 2K at 39 °C brings the 15K caution. An
    // unreadable bath counts as 0 °C.
    const double celsius = BathCelsius().value_or(0.0);
    if (IsDlgButtonChecked(kUse2K)) {
        m_options |= k2KThermistors;
        ShowCaution(celsius > k2KLimit ? L"15K" : nullptr);
    } else {
        m_options &= std::uint8_t(~k2KThermistors);
        ShowCaution(celsius <= k2KLimit ? L"2K" : nullptr);
    }
}

// Called by ReadControls with the copy locked. Besides the copy it brings m_options into line with
// the thermistor radios, hidden or not.
void CTubeSetup::ReadPage(ViscometerSettingsFields& copy) {
    copy.fastRun = IsDlgButtonChecked(kFastRun) ? 1 : 0;
    for (std::size_t i = 0; i < 2; ++i)
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            copy.soak[i] = std::uint16_t(spin->GetPos());
    copy.soakUnit = IsDlgButtonChecked(kHours) ? 2 : IsDlgButtonChecked(kMinutes) ? 1 : 0;
    copy.preheat = IsDlgButtonChecked(kPreheat) != 0;
    auto* preheatSpin = GetDlgItemAs<ui::CSpinButtonCtrl>(kPreheatSpin);
    // Minutes back to seconds: 10 becomes 600, and the largest, 60, becomes 3600, which fits 16
    // bits. With preheat off the time is stored as 0.
    copy.preheatTime = std::uint16_t(copy.preheat && preheatSpin ? preheatSpin->GetPos() * 60 : 0);
    if (IsDlgButtonChecked(kUse2K))
        m_options |= k2KThermistors;
    else
        m_options &= std::uint8_t(~k2KThermistors);
}

void CTubeSetup::WriteSettings(ViscometerSettings& live) {
    // Before the lock below, because ReadControls locks the copy itself.
    ReadControls();
    std::lock_guard lock(Copy());
    const ViscometerSettings& copy = Copy();
    // Copied field by field, so that the live settings of other pages, such as the test criteria,
    // are not overwritten by this page's older copy. The constants are left alone too.
    live.serialNumber = copy.serialNumber;
    live.fastRun = copy.fastRun;
    live.wetTube = copy.wetTube;
    live.targetTemperature = copy.targetTemperature;
    live.celsius = copy.celsius;
    live.equilibrationTolerance = copy.equilibrationTolerance;
    live.soak = copy.soak;
    live.soakUnit = copy.soakUnit;
    live.preheat = copy.preheat;
    live.preheatTime = copy.preheatTime;
}

// Writes the tube first and the options second, each under its own lock. A page without a window
// changes neither.
void CTubeSetup::OnOK() {
    if (!IsWindow())
        return;
    CTubePage::OnOK(); // the tube, under its own lock
    {
        // The record's lock comes before the tube's, so the options are written after it.
        std::lock_guard lock(Viscometer().Data());
        Viscometer().Data().flagsA = m_options;
    }
    // Told last, with both locks released and both parts written, so that a monitor does not see
    // the new tube with the old options.
    Viscometer().Services().notifyMonitors();
}

void CTubeSetup::SetDefaults(ViscometerSettings& copy) {
    // Read first, so that whatever the defaults do not set keeps what the user has typed.
    ReadControls();
    copy.SetDefaultTubeParams();
}

// ---- CTubeSetupLT ----

CTubeSetupLT::CTubeSetupLT(C_Viscometer& instrument)
    : CTubePage(instrument, kTemplate, L"Tray_Settings__Tube_and_Bath_(LT_only).htm", 1) {
    // Each radio carries its own number of steps, 1 to 3, into its handler.
    for (int count = 1; count <= 3; ++count)
        onControl(kCount[std::size_t(count - 1)], ui::BN_CLICKED, [this, count] { EnableRows(count); });
}

CTubeSetupLT::~CTubeSetupLT() = default;

std::pair<double, double> CTubeSetupLT::BathBounds(bool celsius) const {
    // One lower limit serves both units, since -40 °C and -40 °F are the same temperature. The
    // upper limits match as well: 30 °C is 86 °F.
    return {-40.001, celsius ? 30.001 : 86.001};
}

bool CTubeSetupLT::OnInitDialog() {
    const int soakMax = Model().firmware >= kUnitsFirmware ? 240 : 5000;
    for (std::size_t i = 0; i < 3; ++i) {
        m_numbers[i] = std::make_unique<CNumEdit>(3, 0, 0.0, soakMax + 0.1);
        m_numbers[i]->SubclassDlgItem(kSoak[i], this);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i])) {
            spin->SetBuddy(GetDlgItem(kSoak[i]));
            spin->SetRange(0, soakMax);
        }
        if (auto* combo = GetDlgItemAs<ui::CComboBox>(kUnit[i])) {
            combo->ResetContent();
            // The order matters: an entry's index is stored as the unit's code, 0 for seconds, 1
            // for minutes and 2 for hours.
            for (unsigned unit = 0; unit < 3; ++unit)
                combo->AddString(ModuleString(kStrSeconds + unit));
        }
    }
    return CTubePage::OnInitDialog();
}

// A count of 2 enables rows 0 and 1. The disabled row keeps its values, and ReadPage still reads
// them, so they return when the count is raised.
void CTubeSetupLT::EnableRows(int count) {
    for (std::size_t row = 0; row < 3; ++row)
        for (int id : {kSoak[row], kSoakSpin[row], kUnit[row]})
            Enable(id, int(row) < count);
}

void CTubeSetupLT::ShowPage(const ViscometerSettingsFields& shown) {
    // A low-temperature tube is run wet without a choice, so the box is checked and disabled;
    // ReadPage and WriteSettings set the same value.
    CheckDlgButton(kWetTube, 1);
    Enable(kWetTube, false);
    // Held to 1 to 3 so that one radio is checked whatever the record says: 0 shows as 1 step and
    // 7 as 3.
    const int count = std::clamp<int>(shown.ltSoakCount, 1, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        CheckDlgButton(kCount[i], int(i) + 1 == count ? 1 : 0);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            spin->SetPos(shown.ltSoakTime[i]);
        if (auto* combo = GetDlgItemAs<ui::CComboBox>(kUnit[i]))
            combo->SetCurSel(std::clamp<int>(shown.ltSoakUnit[i], 0, 2));
    }
    EnableRows(count);
}

void CTubeSetupLT::ReadPage(ViscometerSettingsFields& copy) {
    copy.wetTube = true;
    // With neither of the first two radios checked the count is 3.
    copy.ltSoakCount = std::int16_t(IsDlgButtonChecked(kCount[0]) ? 1 : IsDlgButtonChecked(kCount[1]) ? 2 : 3);
    for (std::size_t i = 0; i < 3; ++i) {
        // The whole position: a soak time of more than 255 keeps its value.
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSoakSpin[i]))
            copy.ltSoakTime[i] = spin->GetPos();
        // A combo box without a selection gives -1, which is stored as 0, seconds.
        if (auto* combo = GetDlgItemAs<ui::CComboBox>(kUnit[i]))
            copy.ltSoakUnit[i] = std::int16_t(std::max(0, combo->GetCurSel()));
    }
}

// Writes only what this page edits, plus the two-bulb soak derived from it. Fast run, preheat and
// the constants stay as they are in the live tube.
void CTubeSetupLT::WriteSettings(ViscometerSettings& live) {
    ReadControls();
    std::lock_guard lock(Copy());
    const ViscometerSettings& copy = Copy();
    live.serialNumber = copy.serialNumber;
    live.wetTube = true;
    live.targetTemperature = copy.targetTemperature;
    live.celsius = copy.celsius;
    live.equilibrationTolerance = copy.equilibrationTolerance;
    live.ltSoakCount = copy.ltSoakCount;
    live.ltSoakTime = copy.ltSoakTime;
    live.ltSoakUnit = copy.ltSoakUnit;
    // The bulbs' soak follows the first step.
    live.soak = {std::uint16_t(copy.ltSoakTime[0]), std::uint16_t(copy.ltSoakTime[0])};
    // The unit goes with the time set above; without it a first step of 5 minutes could be taken
    // as 5 seconds.
    live.soakUnit = copy.ltSoakUnit[0];
}

void CTubeSetupLT::SetDefaults(ViscometerSettings& copy) {
    ReadControls();
    copy.SetDefaultLTTubeParams();
}

// ---- Views and actions ----

CTubeCfgVw::CTubeCfgVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CTubeSetup>(instrument)) {}

void CTubeCfgVw::Send() { CTubeConfigAction::SendTubeSettings(Viscometer()); }

// The same test serves both views: the tube must be idle, untrained or paused, and the instrument
// not busy.
bool CTubeCfgVw::InstrumentAllowsApply() { return AllowsTubeChange(Viscometer()); }

CTubeCfgLTVw::CTubeCfgLTVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 1000),
      m_page(std::make_shared<CTubeSetupLT>(instrument)) {}

void CTubeCfgLTVw::Send() { CTubeConfigLTAction::SendTubeSettings(Viscometer()); }

bool CTubeCfgLTVw::InstrumentAllowsApply() { return AllowsTubeChange(Viscometer()); }

// Sends the options first, then the test parameters and the bath. All of it comes from the live
// record, so OK has to have written the page before.
void CTubeConfigAction::SendTubeSettings(C_Viscometer& instrument) {
    std::uint32_t options = 0;
    {
        std::lock_guard lock(instrument.Data());
        // flagsA fills the low byte and flagsB the next: 0x04 and 0x10 give 0x1004. The value is
        // read under the lock and passed on as a copy, so the machine runs without holding it.
        options = std::uint32_t(instrument.Data().flagsA) | std::uint32_t(instrument.Data().flagsB) << 8;
    }
    RunSettingsMachine(instrument, [options](LX_41::ActionRunRecord& run) {
        return CSetInstrOptionsStateMachine::Create(run, options);
    });
    SendTestAndBath(instrument, BathTarget(instrument));
}

void CTubeConfigLTAction::SendTubeSettings(C_Viscometer& instrument) {
    // No options are sent here, as this page does not edit them. With the low-temperature flag
    // set, BathTarget gives 30 °C and not the tube's temperature.
    SendTestAndBath(instrument, BathTarget(instrument));
}

} // namespace MINI_LX
