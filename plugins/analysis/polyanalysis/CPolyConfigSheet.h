#pragma once

// The polymer report's configuration sheet ("Polymer Analysis Configuration"): the report sheet's
// date and sample filter pages on the record's filter fields (instruments with polymer rows only),
// then the polymer report page. It works on a copy and stores it into the live record only on OK.
// GUI thread.

#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/polyanalysis/CPolySampleConfig.h"

#include "appcore/dialogs/CNumEdit.h"

namespace POLYANALYSIS {

// The report's columns over the polymer catalogue, the kinds of polymer row shown and the RV
// tolerance.
class CReportPage : public CReportColumnsPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 107;
    static constexpr int kRelativeId = 1038, kCheckId = 1039, kSolventId = 1040, kMaxLabelId = 8000,
                         kMaxEditId = 1029;

    explicit CReportPage(CPolySampleConfig& settings);
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    void showTolerance();

    CPolySampleConfig& m_settings;
    CNumEdit m_maxEdit{3, 2, -0.01, 1000.0};
};

} // namespace POLYANALYSIS

class CPolyConfigSheet : public CReportConfigSheet {
public:
    explicit CPolyConfigSheet(CPolySampleConfig& settings, platform::ui::CWnd* parent = nullptr, ListSource source = {});
    // IDOK stores the edited record into the live one.
    std::intptr_t DoModal() override;

    POLYANALYSIS::CReportPage& reportPage() { return m_report; }

private:
    CPolySampleConfig& m_settings;
    CPolySampleConfig m_working;
    POLYANALYSIS::CReportPage m_report;
};

// Runs the sheet modally; true on OK.
bool RunPolyConfigSheet(CPolySampleConfig& settings);
