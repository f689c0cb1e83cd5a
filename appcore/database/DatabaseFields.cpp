/*
 * Converts between database cells and the program's text, numbers, dates and GUIDs. On reading,
 * the functions ending in At fetch a cell from a statement and pass it to their Of counterparts,
 * which choose the conversion by the cell's type. Text dates go on to dateFromText, which tries a
 * quick fixed-width parser first and a scanner for looser forms second. On writing, dateValue
 * formats dates in the form the quick parser reads. NULL cells become zero, empty text, the empty
 * date or no GUID.
 */
#include "appcore/database/DatabaseFields.h"

#include "platform/database/Utf8.h"
#include "platform/system/Clock.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <type_traits>

namespace APPCORE {

namespace db = platform::database;
using db::Statement;

platform::database::Value dateValue(const OleDateTime& date) {
    const std::optional<boost::posix_time::ptime> time = date.toPtime();
    if (!time)
        return db::kNull;
    const boost::gregorian::date day = time->date();
    const boost::posix_time::time_duration clock = time->time_of_day();
    // The remainder is the part within the current second: 14:05:09.250 is 50,709,250 ms in all,
    // which leaves 250. Anything finer than a millisecond is dropped.
    const long milliseconds = static_cast<long>(clock.total_milliseconds() % 1000);
    char text[40];
    // Zero padding keeps every field at the width parseWrittenForm expects and makes the texts
    // sort in order of time. The longest result, with milliseconds, is 23 characters, well within
    // the buffer.
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(day.year()),
                               int(day.month()), int(day.day()), int(clock.hours()), int(clock.minutes()),
                               int(clock.seconds()));
    if (milliseconds != 0)
        length += std::snprintf(text + length, sizeof text - std::size_t(length), ".%03ld", milliseconds);
    return std::string(text, std::size_t(length));
}

namespace {

struct DateFields {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    long microseconds = 0;
};

// Digits at text[pos, pos + count) as a number, or -1 when any of them is not a digit.
int digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
    // Running past the end also gives -1, so a successful read proves to the caller that the text
    // is at least pos + count long.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Fractional digits from pos on, as microseconds; digits past the sixth are ignored.
long fractionAt(std::string_view text, std::size_t& pos) {
    long microseconds = 0;
    // The first digit is worth 100,000 microseconds, so "25" gives 200,000 + 50,000 = 250,000.
    // After six digits the scale is 0: more digits add nothing, but pos still moves past them so
    // that the caller can check for the end of the text.
    long scale = 100000;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        microseconds += (text[pos] - '0') * scale;
        scale /= 10;
    }
    return microseconds;
}

// The form the archives write, "YYYY-MM-DD[ HH:MM[:SS[.fraction]]]" with every field at full width,
// read without the scanner that the other forms need: every row read has two dates.
bool parseWrittenForm(std::string_view text, DateFields& f) {
    f.year = digitsAt(text, 0, 4);
    f.month = digitsAt(text, 5, 2);
    f.day = digitsAt(text, 8, 2);
    // The order matters: a day that is not negative proves ten characters, and only then may
    // text[4] and text[7] be read. The hour, minute and second checks below protect their
    // separators in the same way.
    if (f.year < 0 || f.month < 0 || f.day < 0 || text[4] != '-' || text[7] != '-')
        return false;
    if (text.size() == 10)
        return true;
    if (text[10] != ' ' && text[10] != 'T')
        return false;
    f.hours = digitsAt(text, 11, 2);
    f.minutes = digitsAt(text, 14, 2);
    if (f.hours < 0 || f.minutes < 0 || text[13] != ':')
        return false;
    if (text.size() == 16)
        return true;
    f.seconds = digitsAt(text, 17, 2);
    if (f.seconds < 0 || text[16] != ':')
        return false;
    // The seconds end at position 18. A point with no digits after it is accepted as a zero
    // fraction, but any other trailing character refuses the text.
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        f.microseconds = fractionAt(text, pos);
    }
    return pos == text.size();
}

// Any other form the scanner accepts ("YYYY-MM-DD", optionally followed by ' ' or 'T' and
// "HH:MM[:SS[.fraction]]", with fields of fewer digits).
bool parseScanned(std::string_view text, DateFields& f) {
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    int consumed = 0;
    // %n stores how many characters were read and is not counted in the result, hence 3. For
    // "2024-3-7 9:05" it gives 8; the time part then adds 1 for the space and 4 for "9:05",
    // reaching 13, the full length. %d also accepts a sign, so fields can be negative here.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &f.year, &f.month, &f.day, &consumed) != 3)
        return false;
    std::size_t pos = std::size_t(consumed);
    if (pos < copy.size() && (copy[pos] == ' ' || copy[pos] == 'T')) {
        int timeConsumed = 0;
        if (std::sscanf(copy.c_str() + pos + 1, "%2d:%2d%n", &f.hours, &f.minutes, &timeConsumed) != 2)
            return false;
        pos += 1 + std::size_t(timeConsumed);
        if (pos < copy.size() && copy[pos] == ':') {
            int secondsConsumed = 0;
            if (std::sscanf(copy.c_str() + pos + 1, "%2d%n", &f.seconds, &secondsConsumed) != 1)
                return false;
            pos += 1 + std::size_t(secondsConsumed);
            if (pos < copy.size() && copy[pos] == '.') {
                ++pos;
                f.microseconds = fractionAt(copy, pos);
            }
        }
    }
    return pos == copy.size();
}

using Calendar = boost::gregorian::gregorian_calendar;

constexpr double kMicrosecondsPerDay = 86'400'000'000.0;

// The written form's fields (none negative, the time within its day) as the OLE date the calendar
// conversion gives, from the calendar's day numbers alone: every row read has two dates, and the
// full conversion costs more than the rest of the row. The empty date for a day that does not exist
// or a year outside 1400 to 9999.
OleDateTime oleDateOfWrittenFields(const DateFields& f) {
    // The month is checked before end_of_month_day is asked about it. 29 February 2023 fails here,
    // as that month ends on the 28th.
    if (f.year < 1400 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > Calendar::end_of_month_day(static_cast<unsigned short>(f.year), static_cast<unsigned short>(f.month)))
        return OleDateTime();
    static const auto kOleEpochDay = Calendar::day_number(Calendar::ymd_type(1899, 12, 30));
    const auto day = Calendar::day_number(Calendar::ymd_type(static_cast<unsigned short>(f.year),
                                                             static_cast<unsigned short>(f.month),
                                                             static_cast<unsigned short>(f.day)));
    // Day numbers are unsigned, so they are made signed before subtracting; otherwise a date
    // before the epoch would wrap to a huge number.
    const double days = static_cast<double>(static_cast<long>(day) - static_cast<long>(kOleEpochDay));
    const std::int64_t microseconds =
        ((std::int64_t{f.hours} * 60 + f.minutes) * 60 + f.seconds) * 1'000'000 + f.microseconds;
    const double fraction = static_cast<double>(microseconds) / kMicrosecondsPerDay;
    // In an OLE date the fraction is the time of day whatever the sign of the day, so before the
    // epoch it is subtracted: 06:00 on 29 December 1899 is -1.25, and 06:00 on 1 January 1900 is
    // 2.25.
    return OleDateTime(days < 0 ? days - fraction : days + fraction);
}

} // namespace

OleDateTime dateFromText(std::string_view text) {
    DateFields f;
    const bool written = parseWrittenForm(text, f);
    if (!written) {
        // The failed attempt may have left -1 or half the fields behind, and the scanner sets only
        // those it finds, so it must start from zeros.
        f = DateFields{};
        if (!parseScanned(text, f))
            return OleDateTime();
    }
    // Times such as 24:00 or a 60th second give the empty date. Only upper bounds are needed: the
    // written form has no negative fields, and scanned ones are handled below.
    if (f.hours > 23 || f.minutes > 59 || f.seconds > 59)
        return OleDateTime();
    if (written)
        return oleDateOfWrittenFields(f);
    // Other forms may hold negative fields, which the calendar's own arithmetic carries.
    try {
        // The date constructor throws for a day that does not exist or a year out of range, which
        // ends as the empty date. A negative year becomes a large unsigned one in the cast and is
        // refused too. An hour of -1 with 30 minutes lands on 23:30 of the day before.
        const boost::posix_time::ptime time(
            boost::gregorian::date(static_cast<unsigned short>(f.year), static_cast<unsigned short>(f.month),
                                   static_cast<unsigned short>(f.day)),
            boost::posix_time::hours(f.hours) + boost::posix_time::minutes(f.minutes) +
                boost::posix_time::seconds(f.seconds) + boost::posix_time::microseconds(f.microseconds));
        return OleDateTime(platform::clock::toOleDate(time));
    } catch (const std::exception&) {
        return OleDateTime();
    }
}

std::wstring cutText(const std::wstring& text, std::size_t maxLength) {
    return text.size() <= maxLength ? text : text.substr(0, maxLength);
}

namespace {

// Takes the leading number and ignores what follows: "12abc" gives 12, "3.7" read as an integer
// gives 3, and text without a number gives 0. An integer too large stops at the 64-bit limit. The
// decimal point for wcstod follows the C locale.
template <class Number>
Number numberFromText(const std::wstring& text) {
    wchar_t* end = nullptr;
    if constexpr (std::is_floating_point_v<Number>)
        return static_cast<Number>(std::wcstod(text.c_str(), &end));
    else
        return static_cast<Number>(std::wcstoll(text.c_str(), &end, 10));
}

} // namespace

// Each reads the cell once (every cell of every row read goes through one of these) and takes what
// its type holds.

std::wstring textOf(const Statement::Cell& cell) {
    switch (cell.type) {
    case Statement::ColumnType::Integer:
        return std::to_wstring(cell.integer);
    case Statement::ColumnType::Real:
        // Always six decimals: 1.5 becomes "1.500000".
        return std::to_wstring(cell.number);
    case Statement::ColumnType::Text:
        return db::utf8::toWide(cell.text);
    default:
        return {};
    }
}

double doubleOf(const Statement::Cell& cell) {
    switch (cell.type) {
    case Statement::ColumnType::Integer:
    case Statement::ColumnType::Real:
        // Relies on the cell carrying an integer's value in number as well.
        return cell.number;
    case Statement::ColumnType::Text:
        return numberFromText<double>(db::utf8::toWide(cell.text));
    default:
        return 0;
    }
}

std::int64_t integerOf(const Statement::Cell& cell) {
    switch (cell.type) {
    case Statement::ColumnType::Integer:
        return cell.integer;
    case Statement::ColumnType::Real:
        // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(cell.number);
    case Statement::ColumnType::Text:
        return numberFromText<std::int64_t>(db::utf8::toWide(cell.text));
    default:
        return 0;
    }
}

OleDateTime dateOf(const Statement::Cell& cell) {
    switch (cell.type) {
    case Statement::ColumnType::Text:
        return dateFromText(cell.text);
    case Statement::ColumnType::Integer:
    case Statement::ColumnType::Real:
        // A numeric cell is taken as an OLE date, days since 30 December 1899 with the time as the
        // fraction, so 2.25 is 06:00 on 1 January 1900.
        return OleDateTime(cell.number);
    default:
        return OleDateTime();
    }
}

std::optional<Guid> guidOf(const Statement::Cell& cell) {
    if (cell.type != Statement::ColumnType::Text)
        return std::nullopt;
    return Guid::parse(cell.text);
}

std::wstring textAt(const Statement& statement, int column) {
    const Statement::Cell cell = statement.columnCell(column);
    // textOf would turn a blob into empty text, so blobs go through the statement instead.
    return cell.type == Statement::ColumnType::Blob ? statement.columnWideText(column) : textOf(cell);
}

double doubleAt(const Statement& statement, int column) {
    return doubleOf(statement.columnCell(column));
}

std::int64_t integerAt(const Statement& statement, int column) {
    return integerOf(statement.columnCell(column));
}

OleDateTime dateAt(const Statement& statement, int column) {
    return dateOf(statement.columnCell(column));
}

std::optional<Guid> guidAt(const Statement& statement, int column) {
    return guidOf(statement.columnCell(column));
}

} // namespace APPCORE
