#pragma once

// The columns and rows of the VI report, headless: the column descriptors a CVIConfig asks for,
// and one row of cells for a linked pair of Samples rows. Column names come from the report's
// string table; each descriptor's tag names its column whatever the language.

#include "plugins/analysis/vianalysis/CVIConfig.h"
#include "plugins/framework/ReportAnalysis.h"
#include "plugins/framework/VIPairsLeftOut.h"

#include <memory>
#include <string>

class Sample;

namespace VIREPORT {

// The printf formats of the settings' groups.
std::wstring ViFormat(const CVIConfig& settings);
std::wstring KvFormat(const CVIConfig& settings);
std::wstring TempFormat(const CVIConfig& settings);
std::wstring SusFormat(const CVIConfig& settings);

// Appends the descriptors of the columns the settings show, in report order.
void BuildColumns(const CVIConfig& settings, ArrayOfDataTypeInfo& columns);

// The row of a pair: the rows as the query paired them (first: the row the second's "VI Low GUID"
// names). Orders them by temperature and viscosity; a pair that does not order, a KV100 below 2.0
// or a result that is no number throws VIPairLeftOut, with analysisType as the instrument type.
std::unique_ptr<CUpdateData> BuildRow(const Sample& first, const Sample& second, const CVIConfig& settings,
                                      const ArrayOfDataTypeInfo& columns, const std::wstring& analysisType);

} // namespace VIREPORT
