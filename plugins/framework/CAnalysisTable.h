#pragma once

// The report table of an analysis: a report list that shows the rows a plug-in hands it
// (AnalysisClient), sorts them by a clicked column when the report is static, drops rows older than
// the time window when it rolls (dynamic update), asks its analysis before its frame closes, and
// prints its rows as pages under the analysis type and the report header of the registry. When its
// window goes away it has the analysis closed. GUI thread.

#include "plugins/framework/ReportAnalysis.h"

#include "platform/ui/CFont.h"
#include "platform/ui/CListView.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class CDC;
struct CPrintInfo;
}

// A date and time in the user's form for a strftime-style format: the regional settings' "%x", "%X"
// and "%c", or, where those speak another language than the user interface, that language's digits.
std::wstring UserDateText(const std::tm& time, const std::wstring& format);

class CAnalysisTable : public platform::ui::CListView, public AnalysisClient {
public:
    static constexpr int kMaxColumns = 101;
    static constexpr int kTextMargin = 12;

    explicit CAnalysisTable(ReportAnalysis* analysis);
    ~CAnalysisTable() override;

    // Creates the list and builds its columns.
    bool Create(platform::ui::CWnd* parentFrame, int id = platform::ui::AFX_IDW_PANE_FIRST,
                platform::ui::DWORD style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE | platform::ui::LVS_REPORT,
                const platform::ui::CRect& rect = {}) override;

    void RebuildTable() override;
    // Empties the table for a fresh pass; the columns and their widths stay as they are.
    void ClearRows();
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime& time, const TimeWindow& window) override;
    // The line's row listed before, if any, is taken out, and the new one added at the end;
    // RestateLine changes the row where it is.
    void ListLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells, const OleDateTime& time,
                  const TimeWindow& window) override;
    void RestateLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells) override;

    // The analysis goes away before the view (it no longer answers nor is closed by the view).
    void detachAnalysis() { m_analysis = nullptr; }
    // Sorts the rows by the column, ascending; nothing in a rolling report.
    void SortByColumn(int column);
    bool sortable() const { return m_sortable; }

    static std::wstring FormatValue(const DataTypeInfo& cell);
    // -1, 0 or 1 for the texts of two cells of a column of that variant type.
    static int CompareItems(const std::wstring& a, const std::wstring& b, int columnType);
    // Rows per page for a page height and the heights of the lines; at least 1.
    static int RowsPerPage(int pageHeight, int topOffset, int headingHeight, int headerLines, int headerHeight,
                           int titleHeight, int rowHeight);

    // Who closes the analysis when the view goes away; the analysis manager unless a test says.
    static void setCloseAnalysis(std::function<void(Analysis*)> close);

    bool OnPreparePrinting(platform::ui::CPrintInfo* info) override;
    void OnBeginPrinting(platform::ui::CDC* dc, platform::ui::CPrintInfo* info) override;
    void OnPrint(platform::ui::CDC* dc, platform::ui::CPrintInfo* info) override;
    void OnEndPrinting(platform::ui::CDC* dc, platform::ui::CPrintInfo* info) override;

protected:
    void PostNcDestroy() override;

private:
    struct Row {
        std::vector<std::wstring> texts;
        std::vector<CellValue> values;
        std::wstring line; // empty: a line of its own
    };

    void widen(int column, const std::wstring& text);
    // Where the line's row is listed, if it is.
    std::optional<std::size_t> listedLine(const std::wstring& line) const;
    void readReportHeader();
    void scaleColumnsForPrinter(platform::ui::CDC& dc);
    void printCells(platform::ui::CDC& dc, const std::vector<int>& columns, const std::vector<std::wstring>& texts,
                    int x0, int top, int height);

    ReportAnalysis* m_analysis;
    int m_columnCount = 0;
    std::vector<int> m_fixedWidths;
    std::vector<int> m_widestTexts;
    std::vector<int> m_columnTypes;
    std::vector<std::wstring> m_headings;
    bool m_sortable = false;
    std::vector<Row> m_rows;
    std::vector<OleDateTime> m_timeStamps; // rolling reports only

    // The print job's state.
    std::vector<int> m_printRows;
    std::vector<int> m_printedWidths;
    // The columns each sheet of a row page holds: one set unless the table is wider than the page.
    std::vector<std::vector<int>> m_printBands;
    int m_rowsPerPage = 1;
    int m_titleHeight = 0, m_headerHeight = 0, m_headingHeight = 0, m_rowHeight = 0;
    std::wstring m_headerText;
    int m_headerLines = 0;
    int m_percent = 100;
    platform::ui::CFont m_titleFont, m_headerFont, m_headingFont, m_rowFont;
};
