/*
 * Runs the report settings dialog on copies, in two stages. Each filter page loads its
 * framework-form copy from the filter record when it is initialised and writes it back when its
 * own apply succeeds. For the sample-run report that record is the sheet's working copy, which
 * reaches the live settings only after the dialog returns IDOK. Help requests go from the sheet to
 * the active page.
 */
#include "plugins/analysis/common/ReportConfigSheet.h"

#include "plugins/analysis/common/ReportCommonResources.h"
#include "plugins/framework/ReportView.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/SampleArchive.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/ShowHelp.h"

#include <filesystem>

namespace ui = platform::ui;

// The error_code overload does not throw; if the current directory can't be read, the folder is
// empty and the path starts at the slash.
void ShowReportHelp(const std::wstring& topic) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    ui::showHelp(folder.wstring() + L"/" + topic);
}

// Applies to a fixed range only; with dynamic update on, the empty times stay empty.
void FillUnsetSampleRange(ReportFilter& filter) {
    if (!filter.dynamicUpdate() && filter.StartTime.empty() && filter.EndTime.empty())
        FillUnsetRange(filter.StartTime, filter.EndTime, FirstStoredSampleTime(*GetSampleArchive()),
                       filter.TimeWindow.days);
}

namespace REPORT {

namespace {

// The framework record's flag bits for those of a report.
std::uint32_t frameworkFlags(const ReportFilter& filter) {
    // The bits are mapped one by one, so the two records need not use the same flag values.
    return (filter.dynamicUpdate() ? CPortOutputConfig::kDynamicUpdate : 0u) |
           (filter.hidePreviousSamples() ? CPortOutputConfig::kHidePreviousSamples : 0u);
}

} // namespace

// The constructor only binds the filter; its values are first read in OnInitDialog, so the record
// may still change until then.
CSampleTimeFilterPage::CSampleTimeFilterPage(ReportFilter& filter)
    : ::CSampleTimeFilterPage(copy), m_filter(filter) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"Orvanta.chm::/ORVANTA/Date_filter.htm");
        return 1;
    });
}

bool CSampleTimeFilterPage::OnInitDialog() {
    // The copy is filled before the framework's initialisation runs, because that page works on
    // the copy and not on the filter.
    copy.flags = frameworkFlags(m_filter);
    copy.start = m_filter.StartTime;
    copy.end = m_filter.EndTime;
    copy.window = m_filter.TimeWindow.days;
    copy.windowValid = m_filter.TimeWindow.valid;
    return ::CSampleTimeFilterPage::OnInitDialog();
}

bool CSampleTimeFilterPage::OnApply() {
    // A refusal returns before anything is written, so the filter keeps all its former values.
    if (!::CSampleTimeFilterPage::OnApply())
        return false;
    m_filter.setFlag(ReportFilter::kDynamicUpdate, copy.dynamicUpdate());
    m_filter.setFlag(ReportFilter::kHidePreviousSamples, copy.hidePreviousSamples());
    m_filter.StartTime = copy.start;
    m_filter.EndTime = copy.end;
    // setWindow works the validity out again from the number, so the copy's windowValid is not
    // carried back.
    m_filter.setWindow(copy.window);
    return true;
}

CSamplesFilterPage::CSamplesFilterPage(ReportFilter& filter, std::string instrumentCondition, ListSource source)
    : ::CSamplesFilterPage(copy, std::move(instrumentCondition), std::move(source)), m_filter(filter) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowReportHelp(L"orvanta.chm::/ORVANTA/Sample_filter.htm");
        return 1;
    });
}

bool CSamplesFilterPage::OnInitDialog() {
    copy.flags = frameworkFlags(m_filter);
    copy.instruments = m_filter.Instruments;
    // The framework record keeps the tube selection in its trays field; OnApply maps it back the
    // same way.
    copy.trays = m_filter.Tubes;
    copy.technicians = m_filter.Technicians;
    copy.sampleIds = m_filter.SampleIds;
    const bool shown = ::CSamplesFilterPage::OnInitDialog();
    // ShowUnsuccessful is not passed through the copy: the check box is set straight from the
    // filter, after the framework's initialisation so that this setting comes last.
    CheckDlgButton(kShowUnsuccessfulId, m_filter.ShowUnsuccessful ? 1 : 0);
    if (!m_unsuccessfulChoice)
        GetDlgItem(kShowUnsuccessfulId)->ShowWindow(ui::SW_HIDE);
    return shown;
}

bool CSamplesFilterPage::OnApply() {
    if (!::CSamplesFilterPage::OnApply())
        return false;
    m_filter.Instruments = copy.instruments;
    m_filter.Tubes = copy.trays;
    m_filter.Technicians = copy.technicians;
    m_filter.SampleIds = copy.sampleIds;
    // With the choice withdrawn the hidden box is not read, and the filter's value stays as it
    // was.
    if (m_unsuccessfulChoice)
        m_filter.ShowUnsuccessful = IsDlgButtonChecked(kShowUnsuccessfulId) != 0;
    return true;
}

} // namespace REPORT

// Both pages share the one filter reference, which has to outlive the sheet. The order of AddPage
// calls fixes the page indexes, 0 for dates and 1 for samples, that the keyboard shortcuts rely
// on; a report page added next gets 2.
CReportConfigSheet::CReportConfigSheet(const std::wstring& caption, ReportFilter& filter, ui::CWnd* parent,
                                       std::string instrumentCondition, ListSource source)
    : CPropertySheet(caption, parent), m_date(filter), m_samples(filter, std::move(instrumentCondition),
                                                                  std::move(source)) {
    AddPage(&m_date);
    AddPage(&m_samples);
    // F1 reaches the sheet; the page shown answers it.
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        ui::CPropertyPage* page = GetActivePage();
        return page ? page->SendMessage(ui::WM_COMMANDHELP, wParam, lParam) : 0;
    });
}

void CReportConfigSheet::AddReportPage(ui::CPropertyPage& page) {
    AddPage(&page);
}

std::intptr_t CReportConfigSheet::DoModal() {
    // The scope object lives until the modal loop returns, so the shared module stays current
    // while pages are created, including those first opened later.
    ui::ResourceModuleScope resources(ReportCommonModule());
    ui::CWaitCursor wait;
    return CPropertySheet::DoModal();
}

bool CReportConfigSheet::PreTranslateMessage(ui::MSG& msg) {
    // Alt+D, Alt+S and Alt+R go to the date, sample and report pages.
    if (msg.message == ui::WM_SYSKEYDOWN) {
        // Alt+R on a sheet without a report page gives index 2 with a count of 2, fails the range
        // test and goes on to the base class.
        const int page = msg.wParam == 'D' ? 0 : msg.wParam == 'S' ? 1 : msg.wParam == 'R' ? 2 : -1;
        if (page >= 0 && page < GetPageCount()) {
            SetActivePage(page);
            return true;
        }
    }
    return CPropertySheet::PreTranslateMessage(msg);
}

// The base sheet is constructed before m_working, so it may only keep the reference passed to it
// and not read it. m_report is declared after m_working and so receives a finished copy.
CSampleRunConfigSheet::CSampleRunConfigSheet(CSampleRunConfig& settings, ui::CWnd* parent, ListSource source,
                                             int userLevel)
    : CReportConfigSheet(ReportCommonString(103), m_working, parent, "[Known Viscosity] >= 0", std::move(source)),
      m_settings(settings), m_working(settings), m_report(m_working, userLevel) {
    AddReportPage(m_report);
}

std::intptr_t CSampleRunConfigSheet::DoModal() {
    // Copied afresh on each run, so edits from a cancelled run don't reappear. Assigning into the
    // same object keeps the references held by the pages valid.
    m_working = m_settings;
    const std::intptr_t result = CReportConfigSheet::DoModal();
    // With any other result the edits stay in m_working and the live record is not touched.
    if (result == ui::IDOK)
        m_settings = m_working;
    return result;
}
