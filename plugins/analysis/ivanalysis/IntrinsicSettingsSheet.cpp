/*
 * Lets the user edit the report's settings in a sheet that joins the shared filter pages with one
 * page for head texts, temperature, number format and Mark-Houwink constants. The sheet and its
 * pages work on a copy, which DoModal takes from the caller's settings and writes back only on OK.
 * The report page fills its controls from that copy in OnInitDialog and stores them in OnApply,
 * which returns false when a needed constant is not positive.
 */
#include "plugins/analysis/ivanalysis/IntrinsicSettingsSheet.h"

#include "plugins/analysis/ivanalysis/IVResources.h"

#include "platform/system/UserNumbers.h"
#include "platform/system/Resources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"

#include <algorithm>

namespace ui = platform::ui;

namespace {

double editNumber(ui::CWnd& page, int id) {
    // Starts at zero, so if the conversion leaves the value untouched the caller gets 0, which
    // OnApply refuses for a constant.
    double value = 0;
    platform::numbers::fromUserText(page.GetDlgItemText(id), value);
    return value;
}

std::wstring item(unsigned column, const std::wstring& rest) {
    // Gives "[name,rest]": for the relative viscosity column the rest "4,1," makes "[name,4,1,]".
    return L"[" + IVColumnName(column) + L"," + rest + L"]";
}

} // namespace

CIntrinsicReportPage::CIntrinsicReportPage(CIntrinsicRunConfig& settings)
    : CPropertyPage(kTemplateId), m_settings(settings), m_temperature(3, 2, 0, 140), m_k(1, 4, -0.000001, 1.0001),
      m_a(1, 4, -0.000001, 4.0001), m_g(1, 4, -0.000001, 1.0001) {}

CIntrinsicReportPage::~CIntrinsicReportPage() = default;

// The column list is the same for every report and names Celsius for the temperature column
// whatever unit the page shows. The names come from the resources, so the text depends on the
// language in use.
std::wstring CIntrinsicReportPage::FixedReportItems() {
    return item(kSampleIdColumn, L",,") + item(kDateColumn, L",,") + item(kTimeColumn, L",,") +
           item(kRVColumn, L"4,1,") + item(kTempColumn, L"2,0," + IVString(kCelsiusUnitsString)) +
           item(kConcColumn, L"4,1," + IVString(kConcentrationUnitsString));
}

bool CIntrinsicReportPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_temperature.SubclassDlgItem(kTemperatureId, this);
    m_k.SubclassDlgItem(kKId, this);
    m_a.SubclassDlgItem(kAId, this);
    m_g.SubclassDlgItem(kGId, this);
    m_precision.SubclassDlgItem(kPrecisionSpinId, this);
    for (int id : {kCustomerId, kDesignationId, kSolventId})
        GetDlgItemAs<ui::CEdit>(id)->SetLimitText(50);
    SetDlgItemText(kCustomerId, m_settings.Customer);
    SetDlgItemText(kDesignationId, m_settings.Designation);
    SetDlgItemText(kSolventId, m_settings.Solvent);
    // Converted for display only: a stored 25 appears as 77.00 in Fahrenheit, and OnApply turns it
    // back.
    const double shown = m_settings.Celsius ? m_settings.TargetTemperature : m_settings.TargetTemperature * 1.8 + 32;
    SetDlgItemText(kTemperatureId, platform::numbers::toUserText(L"%.2f", shown));
    CheckRadioButton(kCelsiusId, kFahrenheitId, m_settings.Celsius ? kCelsiusId : kFahrenheitId);
    m_precision.SetRange(0, 6);
    m_precision.SetPos(m_settings.DataPrecision);
    SetDlgItemText(kPrecisionId, std::to_wstring(m_settings.DataPrecision));
    CheckRadioButton(kDecimalPlacesId, kSignificantId, m_settings.SignificantFigures ? kSignificantId : kDecimalPlacesId);
    CheckDlgButton(kMolecularWeightId, m_settings.DetermineMolecularWeight ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    SetDlgItemText(kKId, platform::numbers::toUserText(L"%.4f", m_settings.MarkHouwinkK));
    SetDlgItemText(kAId, platform::numbers::toUserText(L"%.4f", m_settings.MarkHouwinkA));
    SetDlgItemText(kGId, platform::numbers::toUserText(L"%.4f", m_settings.MarkHouwinkG));
    return true;
}

// Stores the fields as it goes, so when a constant is refused the earlier ones are already in the
// settings. Those are the sheet's working copy, which reaches the caller only on OK.
bool CIntrinsicReportPage::OnApply() {
    m_settings.ReportItems = FixedReportItems();
    // Read before the temperature, because the unit decides how the number is taken: 77 with
    // Fahrenheit chosen is stored as 25.
    m_settings.Celsius = IsDlgButtonChecked(kCelsiusId) == ui::BST_CHECKED;
    const double temperature = editNumber(*this, kTemperatureId);
    m_settings.TargetTemperature = m_settings.Celsius ? temperature : (temperature - 32) / 1.8;
    m_settings.Customer = GetDlgItemText(kCustomerId);
    m_settings.Designation = GetDlgItemText(kDesignationId);
    m_settings.Solvent = GetDlgItemText(kSolventId);
    m_settings.DataPrecision = std::clamp(m_precision.GetPos(), 0, 6);
    m_settings.SignificantFigures = IsDlgButtonChecked(kSignificantId) == ui::BST_CHECKED;
    m_settings.DetermineMolecularWeight = IsDlgButtonChecked(kMolecularWeightId) == ui::BST_CHECKED;
    // Without the molecular weight the constants are neither checked nor stored, and the settings
    // keep their former ones.
    if (!m_settings.DetermineMolecularWeight)
        return true;
    const struct {
        int id;
        unsigned message;
    } constants[] = {{kKId, kKRangeString}, {kAId, kARangeString}, {kGId, kGRangeString}};
    // Gathered first and stored after the loop, so a refused constant leaves all three in the
    // settings unchanged.
    double values[3] = {};
    for (int i = 0; i < 3; ++i) {
        values[i] = editNumber(*this, constants[i].id);
        if (values[i] > 0)
            continue;
        ui::MessageBeep(ui::MB_ICONSTOP);
        ui::AfxMessageBox(IVString(constants[i].message), ui::MB_OK | ui::MB_ICONSTOP);
        auto* edit = GetDlgItemAs<ui::CEdit>(constants[i].id);
        // Puts the user on the refused field with its whole text selected, ready to be typed over.
        GotoDlgCtrl(edit);
        edit->SetSel(0, -1);
        return false;
    }
    m_settings.MarkHouwinkK = values[0];
    m_settings.MarkHouwinkA = values[1];
    m_settings.MarkHouwinkG = values[2];
    return true;
}

// The base is handed m_working before that member is constructed, so during construction it may
// keep the reference but not read through it.
CIntrinsicSettingsSheet::CIntrinsicSettingsSheet(CIntrinsicRunConfig& settings, ui::CWnd* parent, ListSource source)
    : CReportConfigSheet(IVString(kSheetCaption), m_working, parent, "[Known Viscosity] = -1", std::move(source)),
      m_settings(settings), m_working(settings), m_report(m_working) {
    // The shared sheet's module has a report page of that template number too.
    m_report.SetTemplateModule(platform::resources::findModule("ivanalysis"));
    AddReportPage(m_report);
}

CIntrinsicSettingsSheet::~CIntrinsicSettingsSheet() = default;

std::intptr_t CIntrinsicSettingsSheet::DoModal() {
    // Copied afresh at each call, so edits cancelled earlier do not come back.
    m_working = m_settings;
    // Fills the range in the copy only; after a cancel the caller's range is still unset.
    FillUnsetSampleRange(m_working);
    const std::intptr_t result = CReportConfigSheet::DoModal();
    if (result == ui::IDOK)
        m_settings = m_working;
    return result;
}

void CIntrinsicSettingsSheet::OnInitDialog() {
    CReportConfigSheet::OnInitDialog();
    // Takes the last page to be the report page, so a page added after it would receive this title
    // instead.
    SetPageTitle(GetPageCount() - 1, IVString(kReportPageCaption));
}
