/*
 * Edits the polymer report's settings through a modal sheet. DoModal copies the live record into a
 * working one, the report page fills its controls from that copy and writes them back in OnApply,
 * and only an IDOK result carries the copy to the live record.
 */
#include "plugins/analysis/polyanalysis/CPolyConfigSheet.h"

#include "plugins/analysis/polyanalysis/PolyAnalysisResources.h"
#include "plugins/analysis/polyanalysis/PolyReport.h"

#include "platform/ui/CWinApp.h"

namespace ui = platform::ui;

namespace POLYANALYSIS {

CReportPage::CReportPage(CPolySampleConfig& settings)
    : CReportColumnsPage(kTemplateId, POLYREPORT::ItemCatalog()), m_settings(settings) {
    onControl(kCheckId, ui::BN_CLICKED, [this] { showTolerance(); });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"ZURURIDI.chm::/html/The_Poly_Tab_Report.htm");
        return 1;
    });
}

bool CReportPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ShowColumns(m_settings.ReportItems);
    m_maxEdit.SubclassDlgItem(kMaxEditId, this);
    CheckDlgButton(kRelativeId, m_settings.ShowRelativeViscosity ? 1 : 0);
    CheckDlgButton(kCheckId, m_settings.ShowRvCheck ? 1 : 0);
    CheckDlgButton(kSolventId, m_settings.ShowSolvent ? 1 : 0);
    SetDlgItemText(kMaxEditId, SettingsDecimal(m_settings.MaxRvDifference, 2));
    // Runs after the check boxes are set, since it reads the box to decide whether the tolerance
    // is visible.
    showTolerance();
    return true;
}

void CReportPage::showTolerance() {
    const int show = IsDlgButtonChecked(kCheckId) ? ui::SW_SHOW : ui::SW_HIDE;
    GetDlgItem(kMaxLabelId)->ShowWindow(show);
    GetDlgItem(kMaxEditId)->ShowWindow(show);
}

// When the column list cannot be stored, this returns false before any field is written, so the
// record keeps its earlier values.
bool CReportPage::OnApply() {
    const std::optional<std::wstring> items = ColumnsToStore();
    if (!items)
        return false;
    m_settings.ReportItems = *items;
    m_settings.ShowRelativeViscosity = IsDlgButtonChecked(kRelativeId) != 0;
    m_settings.ShowRvCheck = IsDlgButtonChecked(kCheckId) != 0;
    m_settings.ShowSolvent = IsDlgButtonChecked(kSolventId) != 0;
    // With the check off, the hidden field is not read and the earlier tolerance stays.
    if (m_settings.ShowRvCheck) {
        const double maximum = ReadSettingsDecimal(GetDlgItemText(kMaxEditId));
        // Values outside 0.01 to 100 become 1.0 and are not clamped to the nearer limit: 250 gives
        // 1.0, while 100 is kept.
        m_settings.MaxRvDifference = maximum < 0.01 || maximum > 100 ? 1.0 : maximum;
    }
    return true;
}

} // namespace POLYANALYSIS

// Only instruments that stored polymer rows are offered.
CPolyConfigSheet::CPolyConfigSheet(CPolySampleConfig& settings, ui::CWnd* parent, ListSource source)
    : CReportConfigSheet(PolyAnalysisString(kSheetCaptionText), m_working, parent, "[Known Viscosity] = -1",
                         std::move(source)),
      m_settings(settings), m_working(settings), m_report(m_working) {
    m_report.SetTemplateModule(PolyAnalysisModule());
    AddReportPage(m_report);
}

std::intptr_t CPolyConfigSheet::DoModal() {
    // Copying on every run drops edits left behind by an earlier cancelled run.
    m_working = m_settings;
    const std::intptr_t result = CReportConfigSheet::DoModal();
    if (result == ui::IDOK)
        m_settings = m_working;
    return result;
}

bool RunPolyConfigSheet(CPolySampleConfig& settings) {
    CPolyConfigSheet sheet(settings, ui::AfxGetMainWnd());
    return sheet.DoModal() == ui::IDOK;
}
