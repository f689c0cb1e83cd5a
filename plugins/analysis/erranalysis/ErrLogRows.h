#pragma once

// What the error log shows: its query over the Errors table, its columns (chosen by the settings'
// flags) and the cells of one error.

#include "plugins/analysis/erranalysis/CErrLogConfig.h"
#include "plugins/framework/ReportAnalysis.h"

#include "appcore/database/ErrorArchiveFilter.h"
#include "platform/database/BoundQuery.h"

#include <functional>

// The errors in the settings' range, of the selected sources and technicians, as a query
// RetrieveAllErrors reads. The range texts and lists are bound values; a range text that is no date
// matches nothing.
platform::database::BoundQuery CErrLogSql(const CErrLogConfig& settings);

// The column names, in the labels' order (the report's strings), and the mark of a value the error
// does not have ("N/A" in the user's language).
enum ErrLogLabel {
    kTimeLabel, kIdleLabel, kReadingLabel, kErrorLabel, kSourceLabel, kInstrumentLabel, kSampleIdLabel,
    kTrayLabel, kCupLabel, kTechnicianLabel, kBulbLabel, kDateLabel, kNotAvailableLabel, kLabelCount
};
using ErrLogLabels = std::function<std::wstring(ErrLogLabel)>;

// The columns the flags select: Error, then Date, Time, Source, Instr ID, Sample ID, Technician,
// Tray, Cup and Bulb; each descriptor carries a blank record's value to set its column's type.
void BuildErrLogColumns(const CErrLogConfig& settings, const ErrLogLabels& labels, ArrayOfDataTypeInfo& columns);

// The row of one error: a copy of each column with its value.
ArrayOfDataTypeInfo ErrLogRow(const ExceptionInfo& error, const ArrayOfDataTypeInfo& columns,
                              const ErrLogLabels& labels);
