#pragma once

// The configuration sheet of the report plug-ins and its two filter pages. The filter pages are
// the framework's date and sample filter pages working on a copy of the report's filter fields in
// the framework's record form; a page hands its fields on only when it has accepted them. The
// sheet works on a copy of the report's settings and stores it into the live record only when the
// user confirms, so Cancel, or a page that refuses, leaves the record untouched. The sheet runs
// with the shared report resources current. GUI thread.

#include "plugins/analysis/common/CSampleRunConfig.h"
#include "plugins/analysis/common/CReportPage.h"

#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/PortOutputConfig.h"

#include "platform/ui/CPropertySheet.h"

#include <string>

// Opens a help topic of a help file in the current directory ("Orvanta.chm::/ORVANTA/...").
void ShowReportHelp(const std::wstring& topic);

// A report's fixed range never chosen, filled as FillUnsetRange does from the first stored sample:
// what the date page shows and the report reads. A range with a time set is left as it is.
void FillUnsetSampleRange(ReportFilter& filter);

namespace REPORT {

// Holds the framework-form copy before the framework page that works on it is made.
struct FilterCopy {
    CPortOutputConfig copy;
};

class CSampleTimeFilterPage : private FilterCopy, public ::CSampleTimeFilterPage {
public:
    explicit CSampleTimeFilterPage(ReportFilter& filter);
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    ReportFilter& m_filter;
};

class CSamplesFilterPage : private FilterCopy, public ::CSamplesFilterPage {
public:
    static constexpr int kShowUnsuccessfulId = 1028;
    // instrumentCondition narrows the lists to the report's rows ("[Known Viscosity] >= 0").
    CSamplesFilterPage(ReportFilter& filter, std::string instrumentCondition, ListSource source = {});
    // For a report that does not select by it: the check box goes and ShowUnsuccessful is left alone.
    void WithoutUnsuccessfulChoice() { m_unsuccessfulChoice = false; }
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    ReportFilter& m_filter;
    bool m_unsuccessfulChoice = true;
};

} // namespace REPORT

// The sheet of every report plug-in: the date filter and sample filter pages on the given filter
// fields, then the plug-in's own report page (AddReportPage).
class CReportConfigSheet : public platform::ui::CPropertySheet {
public:
    CReportConfigSheet(const std::wstring& caption, ReportFilter& filter, platform::ui::CWnd* parent,
                       std::string instrumentCondition, ListSource source = {});
    void AddReportPage(platform::ui::CPropertyPage& page);
    std::intptr_t DoModal() override;

    REPORT::CSampleTimeFilterPage& datePage() { return m_date; }
    REPORT::CSamplesFilterPage& samplePage() { return m_samples; }

protected:
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

private:
    REPORT::CSampleTimeFilterPage m_date;
    REPORT::CSamplesFilterPage m_samples;
};

// The sample-run report's sheet ("TLX Analysis Configuration") on its live settings.
class CSampleRunConfigSheet : public CReportConfigSheet {
public:
    CSampleRunConfigSheet(CSampleRunConfig& settings, platform::ui::CWnd* parent = nullptr, ListSource source = {},
                          int userLevel = CReportItemCatalog::CurrentUserLevel());
    // IDOK stores the edited settings into the live record.
    std::intptr_t DoModal() override;

    CReportPage& reportPage() { return m_report; }
    const CSampleRunConfig& edited() const { return m_working; }

private:
    CSampleRunConfig& m_settings;
    CSampleRunConfig m_working;
    CReportPage m_report;
};
