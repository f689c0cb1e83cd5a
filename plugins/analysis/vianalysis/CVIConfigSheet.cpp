/*
 * Edits the VI report's settings on a copy, m_working, to which both the base sheet and m_report
 * are bound. DoModal refreshes the copy, runs the sheet and writes the live record only after OK.
 */
#include "plugins/analysis/vianalysis/CVIConfigSheet.h"

#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include "platform/ui/CWinApp.h"

namespace ui = platform::ui;

// Every instrument with a Samples row, check runs included, is offered.
CVIConfigSheet::CVIConfigSheet(CVIConfig& settings, ui::CWnd* parent, ListSource source)
    : CReportConfigSheet(VIAnalysisString(kSheetCaptionText), m_working, parent, {}, std::move(source)),
      m_settings(settings), m_working(settings), m_report(m_working) {
    samplePage().WithoutUnsuccessfulChoice();
    m_report.SetTemplateModule(VIAnalysisModule());
    AddReportPage(m_report);
}

std::intptr_t CVIConfigSheet::DoModal() {
    // Copied at each opening, so edits dropped by an earlier Cancel don't come back.
    m_working = m_settings;
    FillUnsetSampleRange(m_working);
    const std::intptr_t result = CReportConfigSheet::DoModal();
    if (result == ui::IDOK)
        m_settings = m_working;
    return result;
}

bool RunVIConfigSheet(CVIConfig& settings) {
    CVIConfigSheet sheet(settings, ui::AfxGetMainWnd());
    return sheet.DoModal() == ui::IDOK;
}
