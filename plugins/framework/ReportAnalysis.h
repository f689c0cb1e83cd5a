#pragma once

// What the framework's plug-ins and their report table share besides the core's Analysis
// interface: the column descriptors and cells (DataTypeInfo), the rows handed from a plug-in's
// worker to its view (CUpdateData), the view side of a plug-in (AnalysisClient), and the
// operations the view asks of its plug-in (ReportAnalysis: GetDataTypes, GetPackageName,
// IsAutoUpdate, QueryClose). The core calls only the operations of Analysis.

#include "appcore/analysis/Analysis.h"
#include "plugins/framework/SampleFilters.h"
#include "viscocommon/OleDateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// A cell value or a column's type, with the variant type numbers the sorting and formatting go by:
// empty 0, 16-bit integer 2, 32-bit integer 3, single 4, double 5, date 7, text 8.
using CellValue = std::variant<std::monostate, std::int16_t, std::int32_t, float, double, OleDateTime, std::wstring>;
int VariantType(const CellValue& value);

// One column descriptor, or one cell of a row.
class DataTypeInfo {
public:
    DataTypeInfo() = default;
    DataTypeInfo(std::wstring name, std::wstring units, CellValue value = {}, std::wstring format = {})
        : name(std::move(name)), units(std::move(units)), format(std::move(format)), value(std::move(value)) {}
    virtual ~DataTypeInfo() = default;
    DataTypeInfo(const DataTypeInfo&) = default;
    DataTypeInfo& operator=(const DataTypeInfo&) = default;

    std::wstring name;
    std::wstring tag;   // set by the plug-in on cells, never shown
    std::wstring units; // appended to the name in the heading
    std::wstring format; // printf-style; empty: the default of the value's type
    CellValue value;
};

using ArrayOfDataTypeInfo = std::vector<std::unique_ptr<DataTypeInfo>>;

// The length of a time window in days, and whether it is valid.
struct TimeWindow {
    double days = 0;
    bool valid = true;
};

// One produced row: its cells in column order, the time it belongs to, and the time window of the
// settings it was produced with.
struct CUpdateData {
    ArrayOfDataTypeInfo cells;
    OleDateTime time;
    TimeWindow window;
    // The line of a row whose status may change (a row of an export on one port): a later row of the
    // same line takes the place of the one listed. Empty: a line of its own.
    std::wstring line;
};

class AnalysisClient {
public:
    virtual void RebuildTable() = 0;
    virtual void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime& time, const TimeWindow& window) = 0;
    // A row of a line (CUpdateData::line) that may have been listed: a list shows each line once.
    virtual void ListLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells, const OleDateTime& time,
                          const TimeWindow& window) {
        (void)line;
        AddRows(cells, time, window);
    }
    // The line's row, where it is still listed, says what the cells say now.
    virtual void RestateLine(const std::wstring& line, const ArrayOfDataTypeInfo& cells) {
        (void)line;
        (void)cells;
    }
    virtual ~AnalysisClient() = default;
};

class ReportAnalysis : public Analysis {
public:
    // Appends a new copy of each column descriptor, in order.
    virtual void GetDataTypes(ArrayOfDataTypeInfo& out) = 0;
    virtual std::wstring GetPackageName() = 0;
    // True when the plug-in keeps refreshing by itself (a rolling report).
    virtual bool IsAutoUpdate() = 0;
    // Asked before the view's frame closes; true keeps it open.
    virtual bool QueryClose() = 0;
    // The view, when its window goes away: the plug-in stops using it.
    virtual void viewDestroyed(AnalysisClient* /*view*/) {}
    // The window's title: the configuration ID with its type in the user's language.
    std::wstring WindowTitle();
    // The heading of its printouts: the kind of report, then the saved configuration printed.
    std::wstring PrintedTitle();
    // The rows one statement reads of the archive; a window with more is read page after page. A
    // test pages through a few rows with a small page; set before the plug-in's worker runs.
    void SetRowsPerPage(int rows) { m_rowsPerPage = rows; }

protected:
    int RowsPerPage() const { return m_rowsPerPage; }

private:
    int m_rowsPerPage = kSampleRowsPerPage;
};

// The lines the report-title dialog stores to head every printed report: the text (at most 250
// characters, lines separated by CR LF) and its number of lines; empty and 0 when none are stored.
struct ReportHeader {
    std::wstring text;
    int lines = 0;
};
ReportHeader ReadReportHeader();
