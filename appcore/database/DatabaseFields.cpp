#include "appcore/database/DatabaseFields.h"

#include "platform/system/Clock.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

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
    const long milliseconds = static_cast<long>(clock.total_milliseconds() % 1000);
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(day.year()),
                               int(day.month()), int(day.day()), int(clock.hours()), int(clock.minutes()),
                               int(clock.seconds()));
    if (milliseconds != 0)
        length += std::snprintf(text + length, sizeof text - std::size_t(length), ".%03ld", milliseconds);
    return std::string(text, std::size_t(length));
}

OleDateTime dateFromText(std::string_view text) {
    // "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MM[:SS[.fraction]]".
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    long microseconds = 0;
    const std::string copy(text);
    int consumed = 0;
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3)
        return OleDateTime();
    std::size_t pos = std::size_t(consumed);
    if (pos < copy.size() && (copy[pos] == ' ' || copy[pos] == 'T')) {
        int timeConsumed = 0;
        if (std::sscanf(copy.c_str() + pos + 1, "%2d:%2d%n", &hours, &minutes, &timeConsumed) != 2)
            return OleDateTime();
        pos += 1 + std::size_t(timeConsumed);
        if (pos < copy.size() && copy[pos] == ':') {
            int secondsConsumed = 0;
            if (std::sscanf(copy.c_str() + pos + 1, "%2d%n", &seconds, &secondsConsumed) != 1)
                return OleDateTime();
            pos += 1 + std::size_t(secondsConsumed);
            if (pos < copy.size() && copy[pos] == '.') {
                long scale = 100000;
                for (++pos; pos < copy.size() && copy[pos] >= '0' && copy[pos] <= '9'; ++pos) {
                    microseconds += (copy[pos] - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    if (pos != copy.size() || hours > 23 || minutes > 59 || seconds > 59)
        return OleDateTime();
    try {
        const boost::posix_time::ptime time(
            boost::gregorian::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                   static_cast<unsigned short>(day)),
            boost::posix_time::hours(hours) + boost::posix_time::minutes(minutes) +
                boost::posix_time::seconds(seconds) + boost::posix_time::microseconds(microseconds));
        return OleDateTime(platform::clock::toOleDate(time));
    } catch (const std::exception&) {
        return OleDateTime();
    }
}

std::wstring cutText(const std::wstring& text, std::size_t maxLength) {
    return text.size() <= maxLength ? text : text.substr(0, maxLength);
}

namespace {

template <class Number>
Number numberFromText(const std::wstring& text) {
    wchar_t* end = nullptr;
    if constexpr (std::is_floating_point_v<Number>)
        return static_cast<Number>(std::wcstod(text.c_str(), &end));
    else
        return static_cast<Number>(std::wcstoll(text.c_str(), &end, 10));
}

} // namespace

std::wstring textAt(const Statement& statement, int column) {
    switch (statement.columnType(column)) {
    case Statement::ColumnType::Null:
        return {};
    case Statement::ColumnType::Integer:
        return std::to_wstring(statement.columnInt64(column));
    case Statement::ColumnType::Real:
        return std::to_wstring(statement.columnDouble(column));
    default:
        return statement.columnWideText(column);
    }
}

double doubleAt(const Statement& statement, int column) {
    switch (statement.columnType(column)) {
    case Statement::ColumnType::Integer:
    case Statement::ColumnType::Real:
        return statement.columnDouble(column);
    case Statement::ColumnType::Text:
        return numberFromText<double>(statement.columnWideText(column));
    default:
        return 0;
    }
}

std::int64_t integerAt(const Statement& statement, int column) {
    switch (statement.columnType(column)) {
    case Statement::ColumnType::Integer:
        return statement.columnInt64(column);
    case Statement::ColumnType::Real:
        return static_cast<std::int64_t>(statement.columnDouble(column));
    case Statement::ColumnType::Text:
        return numberFromText<std::int64_t>(statement.columnWideText(column));
    default:
        return 0;
    }
}

OleDateTime dateAt(const Statement& statement, int column) {
    switch (statement.columnType(column)) {
    case Statement::ColumnType::Text:
        return dateFromText(statement.columnText(column));
    case Statement::ColumnType::Integer:
    case Statement::ColumnType::Real:
        return OleDateTime(statement.columnDouble(column));
    default:
        return OleDateTime();
    }
}

std::optional<Guid> guidAt(const Statement& statement, int column) {
    if (statement.columnType(column) != Statement::ColumnType::Text)
        return std::nullopt;
    return Guid::parse(statement.columnWideText(column));
}

} // namespace APPCORE
