#pragma once

// The error log's configuration sheet ("Error Log Configuration") on the report's live settings:
// its date filter page (CErrorTimeFilterPage), the error filter page of the error plug-ins and its
// report page of column check boxes. Every page is made when the sheet opens and stores its
// fields on OK; Cancel changes nothing. GUI thread.

#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/erranalysis/CErrLogConfig.h"
#include "plugins/export/errexport/CErrorsFilterPage.h"

#include "platform/ui/CPropertySheet.h"

#include <memory>

// Holds the report-form copy of the range before the report page that works on it is made.
struct ErrorRangeCopy {
    ReportFilter range;
};

// The reports' date filter page on the error log's range: its second mode is the fixed offset
// (the window ending now, flag bit 9), and it has no do-not-show-previous box.
class CErrorTimeFilterPage : private ErrorRangeCopy, public REPORT::CSampleTimeFilterPage {
public:
    static constexpr int kOffsetRadio = 1029;
    static constexpr int kHidePreviousBox = 1015;
    explicit CErrorTimeFilterPage(CErrLogConfig& settings);
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    CErrLogConfig& m_settings;
};

// The columns shown besides the error text.
class CErrLogReportPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 106;
    explicit CErrLogReportPage(CErrLogConfig& settings);
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    CErrLogConfig& m_settings;
};

class CErrLogConfigSheet : public platform::ui::CPropertySheet {
public:
    explicit CErrLogConfigSheet(CErrLogConfig& settings, platform::ui::CWnd* parent = nullptr,
                                ErrorListSource source = {});
    std::intptr_t DoModal() override;

    CErrorTimeFilterPage& datePage() { return *m_date; }
    CErrorsFilterPage& errorPage() { return *m_errors; }
    CErrLogReportPage& reportPage() { return *m_report; }

private:
    std::unique_ptr<CErrorTimeFilterPage> m_date;
    std::unique_ptr<CErrorsFilterPage> m_errors;
    std::unique_ptr<CErrLogReportPage> m_report;
};
