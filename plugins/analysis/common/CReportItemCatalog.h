#pragma once

// The names a report column can have, and for the numeric ones their units and format choices,
// default precision, format and units, and precision range. Built from one resource module's
// current-language strings, so stored names are recognised only in that language. Lookups outside
// the catalog throw a pointer to a new InvalidException, as the window-based code throws its
// exceptions.

#include "platform/system/Resources.h"

#include <span>
#include <string>
#include <utility>

// The choices of one numeric name. Units choices are consecutive strings from firstUnits; format
// choices are "Decimal Places" (1100) and, with two, "Significant Figures" (1101).
struct ReportItemChoices {
    unsigned firstUnits;
    int unitsCount;
    unsigned defaultUnits; // 0: none
    int formatCount;
    unsigned defaultFormat;
    int maxPrecision;
    int defaultPrecision;
};

class CReportItemCatalog {
public:
    static constexpr unsigned kFirstName = 2000;
    static constexpr unsigned kDecimalPlaces = 1100, kSignificantFigures = 1101;
    static constexpr int kServiceLevel = 100;

    // Names are strings 2000 to 2000 + nameCount - 1 of the module; the numeric ones follow each
    // other from firstNumeric, one entry of rows each.
    CReportItemCatalog(platform::resources::Module module, int nameCount, unsigned firstNumeric,
                       std::span<const ReportItemChoices> rows);
    // The sample-run report's catalog for a user of that security level (10, 50 or 100): the three
    // SUS-at-VI names are offered only at service level.
    explicit CReportItemCatalog(int userLevel);
    // The logged-in user's level, through the security manager; technician when there is none.
    static int CurrentUserLevel();

    int nameCount() const { return m_nameCount; }
    std::wstring name(int index) const;
    // The numeric row of a name, from 0.
    int row(const std::wstring& name) const;
    bool hasRow(const std::wstring& name) const;
    int defaultPrecision(const std::wstring& name) const;
    std::wstring defaultFormat(const std::wstring& name) const;
    std::wstring defaultUnits(const std::wstring& name) const;
    std::pair<int, int> precisionRange(const std::wstring& name) const;
    int formatCount(const std::wstring& name) const;
    int unitsCount(const std::wstring& name) const;
    std::wstring format(const std::wstring& name, int choice) const;
    std::wstring units(const std::wstring& name, int choice) const;

    // "{a,b}text" with a <= b: a, b and the text formatted with each number between.
    static bool IsRangeItem(const std::wstring& name, int* first = nullptr, int* last = nullptr,
                            std::wstring* text = nullptr);
    // The text of a range item formatted with n ("Efflux %d" with 3 gives "Efflux 3").
    static std::wstring RangeName(const std::wstring& text, int n);
    // How a name is shown for choosing: a range item as its first and last names ("Efflux 1 –
    // Efflux 10"), any other name as it is.
    static std::wstring DisplayName(const std::wstring& name);

private:
    std::wstring text(unsigned id) const;
    int findRow(const std::wstring& name) const;

    platform::resources::Module m_module;
    int m_nameCount;
    unsigned m_firstNumeric;
    std::span<const ReportItemChoices> m_rows;
};
