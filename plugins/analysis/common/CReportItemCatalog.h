#pragma once

// The names a report column can have, and for the numeric ones (rows 0 to 20) their units and
// format choices, default precision, format and units, and precision range. Built from the current
// language's strings, so stored names are recognised only in that language. The three SUS-at-VI
// names are offered only to a service-level user. Lookups outside the catalog throw a pointer to a
// new InvalidException, as the window-based code throws its exceptions.

#include <string>
#include <utility>

class CReportItemCatalog {
public:
    static constexpr unsigned kFirstName = 2000;
    static constexpr unsigned kFirstNumeric = 2014;
    static constexpr int kNumericRows = 21;
    static constexpr int kServiceLevel = 100;

    // userLevel: the security level of the logged-in user (10, 50 or 100).
    explicit CReportItemCatalog(int userLevel);
    // The logged-in user's level, through the security manager; technician when there is none.
    static int CurrentUserLevel();

    int nameCount() const { return m_nameCount; }
    std::wstring name(int index) const;
    // The numeric row of a name, 0 to 20.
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

private:
    int m_nameCount;
};
