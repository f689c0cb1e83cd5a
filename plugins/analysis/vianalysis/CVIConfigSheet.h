#pragma once

// The VI report's configuration sheet ("VI Configuration"): the report sheet's date and sample
// filter pages on the record's filter fields, then the VI report page. It works on a copy and
// stores it into the live record only on OK. GUI thread.

#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/vianalysis/CVIConfig.h"
#include "plugins/analysis/vianalysis/CVIReportPage.h"

class CVIConfigSheet : public CReportConfigSheet {
public:
    explicit CVIConfigSheet(CVIConfig& settings, platform::ui::CWnd* parent = nullptr, ListSource source = {});
    // IDOK stores the edited record into the live one.
    std::intptr_t DoModal() override;

    VIANALYSIS::CReportPage& reportPage() { return m_report; }

private:
    CVIConfig& m_settings;
    CVIConfig m_working;
    VIANALYSIS::CReportPage m_report;
};

// Runs the sheet modally; true on OK.
bool RunVIConfigSheet(CVIConfig& settings);
