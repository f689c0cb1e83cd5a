#pragma once

// The record of one polymer row: the port's template with each token replaced by a value of the
// row. Values that the row does not have (a further flow time not taken, a calculation that would
// divide by a zero efflux time) print as blanks of the field's width, so that columns stay aligned.

#include "plugins/export/common/ExportRecord.h"

#include <optional>
#include <string>

class Sample;

// The record of the row; header and footer are built from a default row.
OutputRecord BuildPolyRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale);

// The value of an upper-case tag: the polymer values, then the columns the sample export reads
// alike.
using PolyFieldValue = ExportFieldValue;
PolyFieldValue PolyField(const Sample& sample, const std::wstring& tag);
