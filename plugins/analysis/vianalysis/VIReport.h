#pragma once

// The columns and rows of the VI report, headless: the column descriptors a CVIConfig asks for,
// and one row of cells for a linked pair of Samples rows. Column names come from the report's
// string table; each descriptor's tag names its column whatever the language.

#include "plugins/analysis/vianalysis/CVIConfig.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/ReportAnalysis.h"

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

// A pair the report leaves out: the failure names the failing row, why() the reason's string
// (kViscosityOrderText, kTemperatureOrderText, kKv100BelowMinimumText or kNotFiniteText).
class PairLeftOut : public AnalysisException {
public:
    PairLeftOut(const ExceptionInfo& info, unsigned why) : AnalysisException(info), m_why(why) {}
    unsigned why() const { return m_why; }

private:
    unsigned m_why;
};

// The row of a pair: the rows as the query paired them (first: the row the second's "VI Low GUID"
// names). Orders them by temperature and viscosity; a pair that does not order, a KV100 below 2.0
// or a result that is no number throws PairLeftOut, with analysisType as the instrument type.
std::unique_ptr<CUpdateData> BuildRow(const Sample& first, const Sample& second, const CVIConfig& settings,
                                      const ArrayOfDataTypeInfo& columns, const std::wstring& analysisType);

} // namespace VIREPORT
