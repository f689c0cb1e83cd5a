#pragma once

// The columns, cells and query of the polymer report, headless. Column names are the current
// language's catalogue texts (strings 2000 to 2056); each column's tag keeps what it computes.

#include "plugins/analysis/common/CReportItemCatalog.h"
#include "plugins/analysis/polyanalysis/CPolySampleConfig.h"
#include "plugins/framework/ReportAnalysis.h"

#include "platform/database/BoundQuery.h"

#include <memory>
#include <stdexcept>
#include <string>

class Sample;

namespace POLYREPORT {

constexpr unsigned kFirstItem = 2000;
constexpr int kItemCount = 57;

// The names the report page offers, all 57, with the choices of the numeric ones.
CReportItemCatalog ItemCatalog();

// A report item whose name the catalogue does not hold.
class UnknownColumn : public std::runtime_error {
public:
    explicit UnknownColumn(const std::wstring& name);
    const std::wstring& name() const { return m_name; }

private:
    std::wstring m_name;
};

// The column of one report item's parts; throws UnknownColumn.
std::unique_ptr<DataTypeInfo> MakeColumn(const std::wstring& name, int precision, bool significant,
                                         const std::wstring& units);
// The columns of a report item list, in order; throws UnknownColumn.
void BuildColumns(const std::wstring& reportItems, ArrayOfDataTypeInfo& columns);

// The value of a column for a polymer row.
CellValue GetCellValue(const Sample& sample, const DataTypeInfo& column, const CPolySampleConfig& settings);
std::unique_ptr<CUpdateData> BuildRow(const Sample& sample, const ArrayOfDataTypeInfo& columns,
                                      const CPolySampleConfig& settings);

// The polymer rows of the window and lists (a query RetrieveSamples reads); every value bound.
platform::database::BoundQuery PolySamplesQuery(const CPolySampleConfig& settings);
// The same for the rows the terms choose in place of the window.
platform::database::BoundQuery PolySamplesQuery(const CPolySampleConfig& settings,
                                                const platform::database::BoundQuery& rows);
// The settings' time window as terms of a query.
platform::database::BoundQuery PolyWindowTerms(const CPolySampleConfig& settings);

} // namespace POLYREPORT
