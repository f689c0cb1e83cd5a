#pragma once

// The record of one polymer row: the port's template with each token replaced by a value of the
// row. Values that the row does not have (a further flow time not taken, a calculation that would
// divide by a zero efflux time) print as blanks of the field's width, so that columns stay aligned.

#include "plugins/framework/OutputRecord.h"

#include <optional>
#include <string>

class Sample;

// The record of the row; header and footer are built from a default row.
OutputRecord BuildPolyRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale);

// The value of an upper-case tag: a value, a blank, or nothing for a tag that names no field (or a
// Datum column that does not exist).
struct PolyFieldValue {
    std::optional<FieldValue> value;
    bool blank = false;
};
PolyFieldValue PolyField(const Sample& sample, const std::wstring& tag);

// The blank of a numeric format: every "f" becomes "c" (every "g" when there is no "f") and a space
// is printed, so "%8.3f" gives eight spaces. Empty for a format with neither.
std::wstring BlankOfFormat(const std::wstring& format);
