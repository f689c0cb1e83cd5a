#pragma once

// How the archives' values are kept in samples.mdb: dates and times as ISO 8601 text in local time
// ("YYYY-MM-DD HH:MM:SS", with ".mmm" when the time has milliseconds), GUIDs in registry form.
// Reads are lenient, since older files hold such values: NULL reads as zero or empty text, a number
// stored as text is converted.

#include "appcore/database/Guid.h"
#include "platform/database/Statement.h"
#include "platform/database/Value.h"
#include "viscocommon/OleDateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace APPCORE {

// The date's text whatever its status; NULL for a value that is no date of the years 1400 to 9999.
platform::database::Value dateValue(const OleDateTime& date);
// The stored text as a valid date; the empty date (30 December 1899) when it is no date.
OleDateTime dateFromText(std::string_view text);

// Text cut to at most maxLength characters.
std::wstring cutText(const std::wstring& text, std::size_t maxLength);

std::wstring textAt(const platform::database::Statement& statement, int column);
double doubleAt(const platform::database::Statement& statement, int column);
std::int64_t integerAt(const platform::database::Statement& statement, int column);
OleDateTime dateAt(const platform::database::Statement& statement, int column);
std::optional<Guid> guidAt(const platform::database::Statement& statement, int column);

// The same reads of a cell already read (Statement::rowCells). A blob holds no text: textAt reads
// (and refuses) it through its statement.
std::wstring textOf(const platform::database::Statement::Cell& cell);
double doubleOf(const platform::database::Statement::Cell& cell);
std::int64_t integerOf(const platform::database::Statement::Cell& cell);
OleDateTime dateOf(const platform::database::Statement::Cell& cell);
std::optional<Guid> guidOf(const platform::database::Statement::Cell& cell);

} // namespace APPCORE
