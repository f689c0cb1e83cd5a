/*
 * Converts numbers, dates and field lists between values and the texts of stored records. The
 * number parsers first reduce the wide text to plain ASCII and then let std::from_chars read the
 * longest valid start, so trailing text does no harm. The date parser walks one position through
 * the text, date first and then time. Bad input raises no exception here: it gives 0, an invalid
 * date or an empty text.
 */
#include "legacy/record/RecordText.h"

#include "platform/system/Format.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <charconv>
#include <cmath>
#include <locale>

namespace LX_41 {

namespace {

// Prepares text for std::from_chars, which skips no blanks and rejects a leading plus: " +12"
// becomes "12". Copying ends at the first non-ASCII character, so the narrowing cast loses
// nothing.
std::string narrowNumber(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    std::string narrow;
    for (; i < text.size() && text[i] < 0x80; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    if (!narrow.empty() && narrow.front() == '+')
        narrow.erase(0, 1);
    return narrow;
}

// Reads unsigned decimal digits from text[pos]; false when there are none.
bool readNumber(std::wstring_view text, std::size_t& pos, int& value) {
    const std::size_t start = pos;
    value = 0;
    // Six digits at most keep the value within an int. A seventh digit stays unread, so in
    // "1234567:00" the check for the colon fails.
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9' && pos - start < 6)
        value = value * 10 + (text[pos++] - L'0');
    return pos > start;
}

bool readTime(std::wstring_view text, std::size_t& pos, int& h, int& m, int& s) {
    while (pos < text.size() && text[pos] == L' ')
        ++pos;
    s = 0;
    if (!readNumber(text, pos, h) || pos >= text.size() || text[pos] != L':')
        return false;
    ++pos;
    if (!readNumber(text, pos, m))
        return false;
    if (pos < text.size() && text[pos] == L':') {
        ++pos;
        if (!readNumber(text, pos, s))
            return false;
    }
    return h < 24 && m < 60 && s < 60;
}

} // namespace

std::wstring FormatFixed15(double value) {
    return platform::format::formatW(std::locale::classic(), L"%.15f", value);
}

// "12abc" gives 12. A number outside the 32-bit range gives 0 and is not clamped, so "3000000000"
// reads as 0.
int ParseInt(std::wstring_view text) {
    const std::string narrow = narrowNumber(text);
    long long value = 0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<int>(value);
}

// from_chars leaves the value untouched when it fails, so the initial 0.0 is the result for text
// without a number.
double ParseDouble(std::wstring_view text) {
    const std::string narrow = narrowNumber(text);
    double value = 0.0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::general);
    return value;
}

std::wstring FormatDate(const OleDateTime& date) {
    const auto time = date.toPtime();
    if (!date.isValid() || !time)
        return {};
    const auto ymd = time->date().year_month_day();
    return platform::format::formatW(std::locale::classic(), L"%02d/%02d/%04d", int(ymd.month),
                                     int(ymd.day), int(ymd.year));
}

std::wstring FormatDateTime(const OleDateTime& date) {
    const auto time = date.toPtime();
    if (!date.isValid() || !time)
        return {};
    const auto clock = time->time_of_day();
    return FormatDate(date) + platform::format::formatW(std::locale::classic(), L" %02d:%02d:%02d",
                                                        int(clock.hours()), int(clock.minutes()),
                                                        int(clock.seconds()));
}

OleDateTime ParseDateTime(std::wstring_view text, bool dateOnly, bool timeOnly) {
    const OleDateTime invalid(0.0, OleDateTime::Status::invalid);
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == L' ')
        ++pos;
    // Day zero of the OLE date scale, used when the text holds a time alone.
    int month = 12, day = 30, year = 1899;
    if (text.find(L'/') != std::wstring_view::npos) {
        if (!readNumber(text, pos, month) || pos >= text.size() || text[pos++] != L'/' ||
            !readNumber(text, pos, day) || pos >= text.size() || text[pos++] != L'/' ||
            !readNumber(text, pos, year))
            return invalid;
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
        if (timeOnly)
            month = 12, day = 30, year = 1899;
    } else if (!timeOnly) {
        return invalid;
    }
    int h = 0, m = 0, s = 0;
    std::size_t timePos = pos;
    // A missing or malformed time does not reject the text: the date stands and the time becomes
    // midnight, so "05/10/1967 25:00" reads as 05/10/1967 00:00:00.
    if (!dateOnly && !readTime(text, timePos, h, m, s))
        h = m = s = 0;
    try {
        // The Boost date constructor checks the calendar and throws for a date such as 02/30/2000;
        // the handler turns that into an invalid date.
        const boost::gregorian::date d(year, month, day);
        return OleDateTime::fromPtime(boost::posix_time::ptime(d, boost::posix_time::time_duration(h, m, s)));
    } catch (const std::exception&) {
        return invalid;
    }
}

bool IsValidIdentifier(std::wstring_view text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Each field must end with its separator: "a;b;c" split at ';' gives "a" and "b". Empty pieces
// count as fields, which keeps later field numbers in place.
std::vector<std::wstring> SplitFields(std::wstring_view text, wchar_t separator, std::size_t maxFields) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t end; fields.size() < maxFields && (end = text.find(separator, start)) != text.npos;
         start = end + 1)
        fields.emplace_back(text.substr(start, end - start));
    return fields;
}

} // namespace LX_41
