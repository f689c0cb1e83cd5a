#pragma once

// The sample selection of the intrinsic viscosity report: a modal dialog that runs the analysis's
// query once, lists every candidate row in the analysis's columns and the reference it was measured
// against, and on "Analyze" hands copies of the two to eight chosen rows, in list order, to the
// analysis. GUI thread.

#include "appcore/database/ArrayOfSamples.h"
#include "platform/ui/CDialog.h"
#include "viscocommon/ListControl.h"

#include "plugins/framework/ReportAnalysis.h"

#include <memory>

class CIntrinsicSampleAnalysis;

class CSampleListCtrl : public HVXCMN::ListControl {};

class CSampleSelectVw : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 101;
    static constexpr int kListId = 1047;
    static constexpr int kMinimumSamples = 2;
    static constexpr int kMaximumSamples = 8;

    explicit CSampleSelectVw(CIntrinsicSampleAnalysis& analysis);
    ~CSampleSelectVw() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // A candidate's row: its cells in the report's columns, then the reference it was measured against.
    void AddRow(const ArrayOfDataTypeInfo& cells, const std::wstring& reference = {});

    CSampleListCtrl& list() { return *m_list; }
    const ArrayOfSamples& candidates() const { return m_candidates; }

private:
    void widen(int column, const std::wstring& text);

    CIntrinsicSampleAnalysis& m_analysis;
    ArrayOfSamples m_candidates;
    int m_referenceColumn = 0;
    std::unique_ptr<CSampleListCtrl> m_list;
};
