#pragma once

// Number, date and identifier texts of the stored instrument records. Numbers never depend on the
// process locale: they read and write as the US locale writes them ("%d", "%.15f", "." as decimal
// point), so a record written on one machine reads back the same on any other. Dates are written in
// the US short form with a four-digit year ("05/10/1967", "05/10/1967 18:30:00").

#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <string>
#include <string_view>
#include <vector>

namespace LX_41 {

// "%.15f" of the C locale.
ORVANTA_EXPORT std::wstring FormatFixed15(double value);
// Like atoi: leading blanks, an optional sign, the digits that follow; 0 when none.
ORVANTA_EXPORT int ParseInt(std::wstring_view text);
// Like atof in the C locale: the longest leading decimal number; 0 when none.
ORVANTA_EXPORT double ParseDouble(std::wstring_view text);

ORVANTA_EXPORT std::wstring FormatDate(const OleDateTime& date);
ORVANTA_EXPORT std::wstring FormatDateTime(const OleDateTime& date);
// "M/D/Y" (a two-digit year is 1930-2029), optionally followed by "H:M[:S]". Invalid when the text
// does not hold such a date. A time alone is taken on 30 December 1899 when timeOnly is set, and the
// date part is then ignored.
ORVANTA_EXPORT OleDateTime ParseDateTime(std::wstring_view text, bool dateOnly, bool timeOnly);

// An identifier (instrument, settings or tube name) that the stored texts and the wire can carry:
// no control character (they separate the fields of the stored forms).
ORVANTA_EXPORT bool IsValidIdentifier(std::wstring_view text);

// The fields of a stored text: the pieces before each separator, at most maxFields; text after the
// last separator is not a field.
ORVANTA_EXPORT std::vector<std::wstring> SplitFields(std::wstring_view text, wchar_t separator,
                                                     std::size_t maxFields);

} // namespace LX_41
