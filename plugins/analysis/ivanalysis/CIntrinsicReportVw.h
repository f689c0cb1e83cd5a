#pragma once

// The one window of an open intrinsic viscosity analysis: a scrollable page with the report head,
// the table of the selected samples, the Kraemer and Huggins results and the plot of both fits,
// drawn by hand in the character cells of its fonts; it prints the same page. Destroying it closes
// the analysis. GUI thread.

#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"
#include "plugins/framework/ReportAnalysis.h"

#include "platform/ui/CFont.h"
#include "platform/ui/CScrollView.h"

#include <array>

class CIntrinsicSampleAnalysis;

class CIntrinsicReportVw : public platform::ui::CScrollView, public AnalysisClient {
public:
    static constexpr wchar_t kHelpTopic[] = L"ZURURIDI.chm::/html/Intrinsic_Viscosity_Report.htm";

    explicit CIntrinsicReportVw(CIntrinsicSampleAnalysis& analysis);
    ~CIntrinsicReportVw() override;

    bool Create(platform::ui::CWnd* parentFrame, int id = platform::ui::AFX_IDW_PANE_FIRST,
                platform::ui::DWORD style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE | platform::ui::WS_BORDER,
                const platform::ui::CRect& rect = {}) override;

    // Fills the series, computes the results and builds the plot from the analysis's samples.
    void PrepareData();
    void RebuildTable() override;
    void AddRows(const ArrayOfDataTypeInfo&, const OleDateTime&, const TimeWindow&) override {}

    void OnDraw(platform::ui::CDC* dc) override;
    bool OnPreparePrinting(platform::ui::CPrintInfo* info) override;
    void OnPrint(platform::ui::CDC* dc, platform::ui::CPrintInfo* info) override;
    // The page in device units of the target; on paper in type small enough for the sheet to hold it.
    void DrawReport(platform::ui::CDC& dc, int width, int height, bool printing);
    // The sheet's heading: the report's name and the report-title lines; returns its height.
    int PrintHeading(platform::ui::CDC& dc, int width);

    // The analysis goes before the view: nothing to close then.
    void detachAnalysis() { m_analysis = nullptr; }
    const CIntrinsicSeries& series() const { return m_series; }

protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void PostNcDestroy() override;

private:
    struct Metrics {
        int c1 = 8, c2 = 8, L = 16;
        int head = 16; // the table's head row: a line, or as many as its longest head wraps to
        int note = 0;  // the references' note, as high as it wraps to
        // How far the results and the plot move down to make room for the note.
        int shift() const;
    };
    // Fonts for a device of that many pixels per inch vertically.
    void makeFonts(int dpiY);
    Metrics measure(platform::ui::CDC& dc);
    // The scroll sizes from the fonts as the screen measures them.
    void updateScrollSizes();
    std::wstring numberFormat(bool blankSign) const;

    CIntrinsicSampleAnalysis* m_analysis;
    CIntrinsicSeries m_series;
    std::array<std::wstring, 5> m_headLabels;
    std::array<std::wstring, 6> m_tableHead;
    std::array<std::wstring, 8> m_resultLabels;
    platform::ui::CFont m_textFont, m_largeFont, m_numberFont, m_labelFont;
};
