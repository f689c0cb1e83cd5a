/*
 * Answers what a report column may be called and, for numeric names, which units, formats and
 * precisions it can take. Each query by name goes through row(), which finds the name among the
 * module's strings and gives its index in a table of choices; the numbers in that table are then
 * turned into texts by loading further strings. The static methods at the end work on range items
 * alone and need no catalog. An object holds no texts, only the module, the two numbers and a view
 * of the rows, which must outlive it.
 */
#include "plugins/analysis/common/CReportItemCatalog.h"

#include "plugins/analysis/common/ReportCommonResources.h"

#include "appcore/security/SecurityManager.h"
#include "viscocommon/InvalidException.h"

#include <cwchar>

namespace {

constexpr unsigned kDecimal = CReportItemCatalog::kDecimalPlaces, kSignificant = CReportItemCatalog::kSignificantFigures;
// A row below reads: first units, units count, default units, format count, default format,
// highest precision, default precision. So {kCst, 2, kMm2s, 2, kSignificant, 6, 4} offers strings
// 2110 and 2111 as units and starts with 2111, offers both formats and starts with 1101, and
// allows precisions 0 to 6, starting with 4.
constexpr unsigned kCelsius = 2100, kCst = 2110, kMm2s = 2111, kMm2s2 = 2112, kMm2sE = 2113, kSeconds = 2120,
                   kPercent = 2121;

// The sample-run report's numeric names, strings 2014 to 2034: KV, % KE, Known KV, % Diff KV, Temp,
// T1-T4, % Diff, Abs. Diff, RSD, the two efflux ranges, Avg Efflux, C, E, SUS and the three
// SUS-at-VI columns.
constexpr ReportItemChoices kSampleRunRows[] = {
    {kCst, 2, kMm2s, 2, kSignificant, 6, 4},     {0, 0, 0, 1, kDecimal, 6, 2},
    {kCst, 2, kMm2s, 2, kSignificant, 6, 4},     {0, 0, 0, 1, kDecimal, 6, 2},
    {kCelsius, 2, kCelsius, 1, kDecimal, 3, 2},  {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},
    {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},  {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},
    {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},  {0, 0, 0, 1, kDecimal, 3, 2},
    {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},  {kPercent, 1, kPercent, 1, kDecimal, 3, 2},
    {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},  {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},
    {kSeconds, 1, kSeconds, 1, kDecimal, 3, 2},  {kMm2s2, 1, kMm2s2, 2, kDecimal, 6, 5},
    {kMm2sE, 1, kMm2sE, 2, kDecimal, 6, 5},      {kSeconds, 1, kSeconds, 2, kDecimal, 6, 1},
    {kSeconds, 1, kSeconds, 2, kDecimal, 6, 1},  {kSeconds, 1, kSeconds, 2, kDecimal, 6, 1},
    {kSeconds, 1, kSeconds, 2, kDecimal, 6, 1},
};
// Row r belongs to string 2014 + r, so the order of the rows must follow the strings. Level 100
// offers names 2000 to 2034, other levels stop at 2031; the rows for 2032 to 2034 stay, so those
// names are still recognised in stored columns.
constexpr unsigned kSampleRunFirstNumeric = 2014;

[[noreturn]] void invalid() {
    // Thrown as a pointer: whoever catches it has to delete it.
    throw new InvalidException();
}

} // namespace

CReportItemCatalog::CReportItemCatalog(platform::resources::Module module, int nameCount, unsigned firstNumeric,
                                       std::span<const ReportItemChoices> rows)
    : m_module(module), m_nameCount(nameCount), m_firstNumeric(firstNumeric), m_rows(rows) {}

CReportItemCatalog::CReportItemCatalog(int userLevel)
    : CReportItemCatalog(ReportCommonModule(), userLevel == kServiceLevel ? 35 : 32, kSampleRunFirstNumeric,
                         kSampleRunRows) {}

int CReportItemCatalog::CurrentUserLevel() {
    SecurityManager* security = nullptr;
    // A manager that cannot be had by reason of an exception counts like a missing one, and the
    // level is then 10.
    try {
        security = GetSecurityManager();
    } catch (...) {
        return 10;
    }
    return security ? security->getUserLevel() : 10;
}

std::wstring CReportItemCatalog::text(unsigned id) const {
    return platform::resources::loadString(m_module, id);
}

std::wstring CReportItemCatalog::name(int index) const {
    if (index < 0 || index >= m_nameCount)
        invalid();
    return text(kFirstName + unsigned(index));
}

// Loads and compares the strings row by row at each call, so a lookup costs up to one string load
// per row. An empty name never matches, whatever a string loads as.
int CReportItemCatalog::findRow(const std::wstring& name) const {
    for (std::size_t r = 0; r < m_rows.size() && !name.empty(); ++r)
        if (text(m_firstNumeric + unsigned(r)) == name)
            return int(r);
    return -1;
}

bool CReportItemCatalog::hasRow(const std::wstring& name) const {
    return findRow(name) >= 0;
}

int CReportItemCatalog::row(const std::wstring& name) const {
    const int found = findRow(name);
    if (found < 0)
        invalid();
    return found;
}

int CReportItemCatalog::defaultPrecision(const std::wstring& name) const {
    return m_rows[std::size_t(row(name))].defaultPrecision;
}

std::wstring CReportItemCatalog::defaultFormat(const std::wstring& name) const {
    return text(m_rows[std::size_t(row(name))].defaultFormat);
}

std::wstring CReportItemCatalog::defaultUnits(const std::wstring& name) const {
    const ReportItemChoices& r = m_rows[std::size_t(row(name))];
    // 0 marks a name without units, so no string is loaded for it.
    return r.defaultUnits ? text(r.defaultUnits) : std::wstring();
}

std::pair<int, int> CReportItemCatalog::precisionRange(const std::wstring& name) const {
    return {0, m_rows[std::size_t(row(name))].maxPrecision};
}

int CReportItemCatalog::formatCount(const std::wstring& name) const {
    return m_rows[std::size_t(row(name))].formatCount;
}

int CReportItemCatalog::unitsCount(const std::wstring& name) const {
    return m_rows[std::size_t(row(name))].unitsCount;
}

std::wstring CReportItemCatalog::format(const std::wstring& name, int choice) const {
    const ReportItemChoices& r = m_rows[std::size_t(row(name))];
    if (choice < 0 || choice >= r.formatCount)
        invalid();
    return text(kDecimal + unsigned(choice));
}

std::wstring CReportItemCatalog::units(const std::wstring& name, int choice) const {
    const ReportItemChoices& r = m_rows[std::size_t(row(name))];
    // With a units count of 0 every choice is refused, so a firstUnits of 0 is never used as a
    // string number.
    if (choice < 0 || choice >= r.unitsCount)
        invalid();
    return text(r.firstUnits + unsigned(choice));
}

bool CReportItemCatalog::IsRangeItem(const std::wstring& name, int* first, int* last, std::wstring* text) {
    int a = 0, b = 0, consumed = 0;
    // swscanf does not count %n, so it returns 2 even when the closing brace is missing; consumed
    // then stays 0 and gives that case away. "{1,10}Efflux %d" sets a = 1, b = 10 and consumed =
    // 6, which leaves "Efflux %d". A range spans at most 101 numbers, and the outputs stay
    // untouched when the result is false.
    if (name.empty() || name[0] != L'{' || std::swscanf(name.c_str(), L"{%d,%d}%n", &a, &b, &consumed) != 2 ||
        consumed <= 0 || a > b || b - a > 100)
        return false;
    if (first)
        *first = a;
    if (last)
        *last = b;
    if (text)
        *text = name.substr(std::size_t(consumed));
    return true;
}

std::wstring CReportItemCatalog::DisplayName(const std::wstring& name) {
    int first = 0, last = 0;
    std::wstring text;
    if (!IsRangeItem(name, &first, &last, &text))
        return name;
    // "Efflux 1–10": the name once, so that it fits its cell in every language.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"%d") == 0)
        return RangeName(text, first) + L"\u2013" + std::to_wstring(last);
    return RangeName(text, first) + L" \u2013 " + RangeName(text, last);
}

std::wstring CReportItemCatalog::RangeName(const std::wstring& text, int n) {
    // Only "%d" is a conversion here: the text comes from the catalog or a stored settings text.
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'd') {
            result += std::to_wstring(n);
            // Skips the d as well. Any other percent sign is copied as text, so "%%d" with 3 gives
            // "%3".
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}
