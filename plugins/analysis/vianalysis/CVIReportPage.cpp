/*
 * Moves the VI report's column choices between a CVIConfig and the dialog's controls. OnInitDialog
 * fills the controls, the click handlers set up in the constructor keep them consistent, and only
 * OnApply writes to the settings. The page's unit is held in m_fahrenheit; switchTo changes it
 * together with the unit label, the limit and the number in the extra-temperature edit. Until
 * m_unitLatch is set, the choice of KV temperatures picks the unit as well.
 */
#include "plugins/analysis/vianalysis/CVIReportPage.h"

#include "plugins/analysis/vianalysis/VIAnalysisResources.h"
#include "plugins/analysis/common/CSampleRunConfig.h"
#include "plugins/analysis/common/ReportConfigSheet.h"

#include "platform/system/Format.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <locale>

namespace ui = platform::ui;

namespace VIANALYSIS {

namespace {

// The precision edit and its spin, the fixed and significant radios, and the two unit radios.
// Disabling them doesn't keep onKvTemperatures from switching the unit.
constexpr int kTemperatureControls[] = {1016, 1017, 1018, 1019, 1003, 1004};
constexpr int kSusControls[] = {1022, 1023, 1024, 1025};

std::wstring twoDecimals(double value) {
    return platform::format::formatW(std::locale::classic(), L"%.2f", value);
}

} // namespace

CReportPage::CReportPage(CVIConfig& settings) : CPropertyPage(kTemplateId), m_settings(settings) {
    onControl(1001, ui::BN_CLICKED, [this] { enableTemperature(IsDlgButtonChecked(1001) != 0); });
    onControl(1061, ui::BN_CLICKED, [this] { enableSus(IsDlgButtonChecked(1061) != 0); });
    onControl(1054, ui::BN_CLICKED, [this] { onKvTemperatures(); });
    onControl(1055, ui::BN_CLICKED, [this] { onKvTemperatures(); });
    onControl(1003, ui::BN_CLICKED, [this] { onUnitClicked(); });
    onControl(1004, ui::BN_CLICKED, [this] { onUnitClicked(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"vicompare.chm::/VIcompare/VI_Report.htm");
        return 1;
    });
}

bool CReportPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_extra.SubclassDlgItem(1062, this);
    const struct {
        int spin, edit, maximum, value;
    } spins[] = {{1021, 1020, 1, m_settings.ViDecimals},
                 {1013, 1012, 6, m_settings.KvPrecision},
                 {1017, 1016, 6, m_settings.TempPrecision},
                 {1023, 1022, 6, m_settings.SusPrecision}};
    for (const auto& s : spins) {
        auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(s.spin);
        spin->SetBuddy(GetDlgItem(s.edit));
        // The range comes before the position, because the control holds a position to its range.
        spin->SetRange(0, s.maximum);
        spin->SetPos(s.value);
        SetDlgItemInt(s.edit, unsigned(s.value), false);
    }
    CheckRadioButton(1014, 1015, m_settings.KvSignificant ? 1015 : 1014);
    // In this group the first radio, 1010, stands for the true setting; in the other four it is
    // the second.
    CheckRadioButton(1010, 1011, m_settings.KvUnitsCst ? 1010 : 1011);
    CheckRadioButton(1024, 1025, m_settings.SusSignificant ? 1025 : 1024);
    CheckRadioButton(1018, 1019, m_settings.TempSignificant ? 1019 : 1018);
    CheckRadioButton(1003, 1004, m_settings.TempFahrenheit ? 1004 : 1003);
    const std::pair<int, bool> checks[] = {
        {1054, m_settings.ShowKv40And100C}, {1055, m_settings.ShowKv100And210F}, {1061, m_settings.ShowSus},
        {1000, m_settings.ShowKv},          {1002, m_settings.ShowTime},         {1006, m_settings.ShowDate},
        {1005, m_settings.ShowTube},        {1059, m_settings.ShowTechnician},   {1001, m_settings.ShowTemp}};
    for (const auto& [id, on] : checks)
        CheckDlgButton(id, on ? 1 : 0);
    // Checking a box from code raises no click, so the handlers haven't run and the dependent
    // controls are set here.
    enableTemperature(m_settings.ShowTemp);
    enableSus(m_settings.ShowSus);

    // Set directly, not through switchTo, which would convert what the edit holds. The stored
    // temperature is in °C and is converted once below: 40 shows as 104.00 on a Fahrenheit page.
    m_fahrenheit = m_settings.TempFahrenheit;
    m_extra.setMaximum(m_fahrenheit ? kFahrenheitLimit : kCelsiusLimit);
    SetDlgItemText(1063, VIAnalysisString(m_fahrenheit ? kFahrenheitUnitsText : kCelsiusUnitsText));
    // Without an extra temperature the edit is left alone, so the marker value doesn't appear as a
    // number.
    if (m_settings.ExtraKvTemp != CVIConfig::kNoExtraTemp) {
        const double shown = m_fahrenheit ? m_settings.ExtraKvTemp * 1.8 + 32 : m_settings.ExtraKvTemp;
        SetDlgItemText(1062, twoDecimals(shown));
    }
    return true;
}

void CReportPage::enableTemperature(bool on) {
    for (int id : kTemperatureControls)
        GetDlgItem(id)->EnableWindow(on);
}

void CReportPage::enableSus(bool on) {
    for (int id : kSusControls)
        GetDlgItem(id)->EnableWindow(on);
}

void CReportPage::onKvTemperatures() {
    if (m_unitLatch)
        return; // the user chose a unit
    // Fahrenheit needs the 100/210 °F box checked alone; both boxes or neither give Celsius.
    const bool fahrenheit = IsDlgButtonChecked(1055) != 0 && IsDlgButtonChecked(1054) == 0;
    // This raises no click either, so onUnitClicked doesn't run and the latch stays open.
    CheckRadioButton(1003, 1004, fahrenheit ? 1004 : 1003);
    switchTo(fahrenheit);
}

void CReportPage::onUnitClicked() {
    // Nothing clears the latch, so after the first click on a unit the KV boxes no longer move it
    // for the life of this page object.
    m_unitLatch = true;
    switchTo(IsDlgButtonChecked(1004) != 0);
}

void CReportPage::switchTo(bool fahrenheit) {
    SetDlgItemText(1063, VIAnalysisString(fahrenheit ? kFahrenheitUnitsText : kCelsiusUnitsText));
    // Both limits are the same temperature: 150.001 * 1.8 + 32 = 302.0018.
    m_extra.setMaximum(fahrenheit ? kFahrenheitLimit : kCelsiusLimit);
    // Converts only on a real change; otherwise a second click on Fahrenheit would turn 212 into
    // 413.60. From Celsius, 100 becomes 212.00, and switching back gives 100.00. A blank edit
    // stays blank.
    if (m_fahrenheit != fahrenheit) {
        const std::wstring text = GetDlgItemText(1062);
        if (!text.empty()) {
            const double x = ReadSettingsDecimal(text);
            SetDlgItemText(1062, twoDecimals(fahrenheit ? x * 1.8 + 32 : (x - 32) / 1.8));
        }
    }
    // Changed last, because the test above needs the old unit.
    m_fahrenheit = fahrenheit;
}

int CReportPage::spinValue(int spinId) const {
    // The position reads the number typed into the field, held to the spin's range.
    return GetDlgItemAs<ui::CSpinButtonCtrl>(spinId)->GetPos();
}

bool CReportPage::OnApply() {
    // The masks match the widths these values have in the stored text and the flag word: one bit
    // here, three for each precision.
    m_settings.ViDecimals = spinValue(1021) & 1;
    m_settings.KvPrecision = spinValue(1013) & 7;
    m_settings.TempPrecision = spinValue(1017) & 7;
    m_settings.SusPrecision = spinValue(1023) & 7;
    m_settings.KvSignificant = IsDlgButtonChecked(1015) != 0;
    m_settings.KvUnitsCst = IsDlgButtonChecked(1010) != 0;
    m_settings.ShowTemp = IsDlgButtonChecked(1001) != 0;
    m_settings.TempSignificant = IsDlgButtonChecked(1019) != 0;
    m_settings.ShowSus = IsDlgButtonChecked(1061) != 0;
    m_settings.SusSignificant = IsDlgButtonChecked(1025) != 0;
    m_settings.ShowKv = IsDlgButtonChecked(1000) != 0;
    m_settings.ShowKv40And100C = IsDlgButtonChecked(1054) != 0;
    m_settings.ShowKv100And210F = IsDlgButtonChecked(1055) != 0;
    m_settings.ShowTime = IsDlgButtonChecked(1002) != 0;
    m_settings.ShowDate = IsDlgButtonChecked(1006) != 0;
    m_settings.ShowTube = IsDlgButtonChecked(1005) != 0;
    m_settings.ShowTechnician = IsDlgButtonChecked(1059) != 0;
    m_settings.TempFahrenheit = IsDlgButtonChecked(1004) != 0;
    double extra = ReadSettingsDecimal(GetDlgItemText(1062));
    // Relies on the unit stored just above, and brings the number back to °C: 212 becomes 100.
    if (m_settings.TempFahrenheit)
        extra = (extra - 32) / 1.8;
    // Zero or below means no extra column. The test follows the conversion, so 32 on a Fahrenheit
    // page gives 0 and turns the column off too.
    m_settings.ExtraKvTemp = extra <= 0 ? CVIConfig::kNoExtraTemp : extra;
    return true;
}

} // namespace VIANALYSIS
