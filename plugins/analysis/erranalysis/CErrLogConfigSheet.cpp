/*
 * Edits the error log's settings on three pages that share one CErrLogConfig by reference. Each
 * page fills its controls from it when it opens and writes back when applied; the date page does
 * so through a ReportFilter copy, the form its base class works on. The sheet owns the pages and
 * makes each one with the resource module of the plug-in its dialog comes from.
 */
#include "plugins/analysis/erranalysis/CErrLogConfigSheet.h"

#include "plugins/analysis/common/ReportCommonResources.h"
#include "plugins/analysis/erranalysis/ErrAnalysisResources.h"
#include "plugins/export/errexport/ErrExportResources.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/ReportView.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ErrorArchive.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ResourceModuleScope.h"

namespace ui = platform::ui;

namespace {

constexpr unsigned kOffsetCaption = 301; // "Use Fixed Offset"

struct ColumnBox {
    int id;
    CErrLogConfig::Flag flag;
};

// The ids do not follow the flag bits (1006 is tray, bit 6, while 1008 is sample ID, bit 4), so
// each pair is spelled out.
const ColumnBox kColumnBoxes[] = {
    {1002, CErrLogConfig::kTimeColumn},        {1003, CErrLogConfig::kDateColumn},
    {1004, CErrLogConfig::kSourceColumn},      {1005, CErrLogConfig::kInstrumentColumn},
    {1008, CErrLogConfig::kSampleIdColumn},    {1009, CErrLogConfig::kTechnicianColumn},
    {1006, CErrLogConfig::kTrayColumn},        {1007, CErrLogConfig::kCupColumn},
    {1010, CErrLogConfig::kBulbColumn},
};

} // namespace

// The base page gets a reference to range, which exists by then because ErrorRangeCopy is the
// first base; a member of this class would be made only after the page.
CErrorTimeFilterPage::CErrorTimeFilterPage(CErrLogConfig& settings)
    : REPORT::CSampleTimeFilterPage(range), m_settings(settings) {}

bool CErrorTimeFilterPage::OnInitDialog() {
    // The report page's dynamic mode is the error log's fixed offset.
    range.Flags = m_settings.has(CErrLogConfig::kFixedOffset) ? ReportFilter::kDynamicUpdate : 0u;
    // The copy has to be complete before the base OnInitDialog below, since the base page knows
    // range and not m_settings.
    range.StartTime = m_settings.start;
    range.EndTime = m_settings.end;
    range.TimeWindow = {m_settings.window, m_settings.windowValid};
    // A range never chosen is shown as the one the report reads.
    if (!range.dynamicUpdate() && range.StartTime.empty() && range.EndTime.empty())
        FillUnsetRange(range.StartTime, range.EndTime, FirstStoredErrorTime(*GetErrorArchive()), m_settings.window);
    const bool shown = REPORT::CSampleTimeFilterPage::OnInitDialog();
    SetDlgItemText(kOffsetRadio, ErrAnalysisString(kOffsetCaption));
    GetDlgItem(kHidePreviousBox)->ShowWindow(ui::SW_HIDE);
    return shown;
}

bool CErrorTimeFilterPage::OnApply() {
    // When the base page refuses its fields, the settings keep their old range.
    if (!REPORT::CSampleTimeFilterPage::OnApply())
        return false;
    m_settings.set(CErrLogConfig::kFixedOffset, range.dynamicUpdate());
    m_settings.start = range.StartTime;
    m_settings.end = range.EndTime;
    // Goes through setWindow so that windowValid is worked out again from the days.
    m_settings.setWindow(range.TimeWindow.days);
    return true;
}

CErrLogReportPage::CErrLogReportPage(CErrLogConfig& settings) : CPropertyPage(kTemplateId), m_settings(settings) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"ERRANALYSIS.chm::/erranalysis/Error_Analysis_HELP_introduction.htm");
        // A nonzero answer marks the help request as handled.
        return 1;
    });
}

bool CErrLogReportPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (const ColumnBox& box : kColumnBoxes)
        CheckDlgButton(box.id, m_settings.has(box.flag) ? 1 : 0);
    return true;
}

bool CErrLogReportPage::OnApply() {
    // Each call changes one bit only, so the fixed offset flag, which belongs to the date page and
    // is not in the table, survives in either order of applying.
    for (const ColumnBox& box : kColumnBoxes)
        m_settings.set(box.flag, IsDlgButtonChecked(box.id) != 0);
    return true;
}

CErrLogConfigSheet::CErrLogConfigSheet(CErrLogConfig& settings, ui::CWnd* parent, ErrorListSource source)
    : CPropertySheet(ErrAnalysisString(kSheetTitle), parent) {
    {
        // The scope covers only the making of this page; the next page needs another module.
        ui::ResourceModuleScope resources(ReportCommonModule());
        m_date = std::make_unique<CErrorTimeFilterPage>(settings);
    }
    {
        ui::ResourceModuleScope resources(ErrExportModule());
        m_errors = std::make_unique<CErrorsFilterPage>(settings.errorSources, settings.technicians,
                                                       std::function<bool()>(), std::move(source),
                                                       L"Orvanta.chm::/ORVANTA/Sample_filter.htm");
        // The caption comes from the error log's own module although another scope is active,
        // because ErrAnalysisString names its module itself.
        m_errors->SetTabCaption(ErrAnalysisString(kErrorFilterCaption));
    }
    {
        ui::ResourceModuleScope resources(ErrAnalysisModule());
        m_report = std::make_unique<CErrLogReportPage>(settings);
        m_report->SetTabCaption(ErrAnalysisString(kReportPageCaption));
    }
    // The order gives the page indexes: 0 date, 1 errors, 2 report. The sheet gets plain pointers,
    // and the unique_ptr members keep the pages alive.
    AddPage(m_date.get());
    AddPage(m_errors.get());
    AddPage(m_report.get());
}

std::intptr_t CErrLogConfigSheet::DoModal() {
    ui::CWaitCursor wait;
    ui::ResourceModuleScope resources(FrameworkModule());
    return CPropertySheet::DoModal();
}
