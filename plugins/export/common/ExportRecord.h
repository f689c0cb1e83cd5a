#pragma once

// What the sample and polymer exports share in building a record from a Samples row: the walk over
// a template, in which each token's value comes from the export's field lookup, the blank that
// stands for a value the row does not have, and the fields both exports read from the row's columns
// alike.

#include "plugins/framework/OutputRecord.h"

#include <functional>
#include <optional>
#include <string>

class Sample;

// The value of an upper-case tag: a value, a blank (the field's width of spaces, so that columns
// stay aligned), or nothing for a tag that names no field (or a Datum column that does not exist).
struct ExportFieldValue {
    std::optional<FieldValue> value;
    bool blank = false;
};
using ExportFieldLookup = std::function<ExportFieldValue(const std::wstring& tag)>;

// The template with each "[TAG,format]" token replaced by its field: the tag is upper-cased and
// trimmed, the format trimmed; ASCII and DELAY tokens are the template expansion's. Text outside
// tokens is copied, a token without a comma or with an unknown tag gives nothing, a token still
// open at the end is dropped.
OutputRecord BuildExportRecord(const std::wstring& templateText, const ExportFieldLookup& lookup, bool useUSLocale);

// The blank of a numeric format: every "f" becomes "c" (every "g" when there is no "f") and a space
// is printed, so "%8.3f" gives eight spaces. Empty for a format with neither.
std::wstring BlankOfFormat(const std::wstring& format);

// The fields both exports take from a row's columns in the same way: ID, DATE, TIME, TECH, INSTR,
// ITYPE, TUBE, TRAY, CUP, BULB, TEMPC, TEMPF, AVGEFLX, the accepted flow times FT1 to FT4 (a blank
// for FT2 to FT4 whose position value is 0, nothing for a position outside Datum 1 to 20), their
// relative standard deviation RSD (a blank when it would divide by a zero average efflux time),
// METHOD and COMMENT. Nothing for any other tag.
ExportFieldValue SampleColumnField(const Sample& sample, const std::wstring& tag);
