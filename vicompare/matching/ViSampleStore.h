#pragma once

// The matcher's work on the Samples table of a database file: reading the unpaired rows of a side
// and writing an accepted pair. Each operation opens its own connection by absolute path and closes
// it at its end. Tube names and dates are bound as values, never pasted into the text. Failures
// throw platform::database::DatabaseError.

#include "vicompare/matching/ViMatcher.h"

#include <filesystem>
#include <string>
#include <vector>

namespace VICOMPARE {

class ViSampleStore {
public:
    explicit ViSampleStore(std::filesystem::path databaseFile);
    virtual ~ViSampleStore() = default;

    // The ordinary runs with a result on the named tubes that are not paired yet, by description
    // and time.
    virtual std::vector<ViRow> unpairedRows(const std::vector<std::wstring>& tubes);
    // Marks both rows paired at the given time and links the high row to the low row's VI low GUID.
    // Only the two VI columns of the two rows change, in one transaction: when either row has gone,
    // nothing is written and DatabaseError is thrown.
    virtual void storePair(const ViRow& low, const ViRow& high, const OleDateTime& pairedAt);
    // Every distinct tube value of the Samples table.
    virtual std::vector<std::wstring> tubes();

    const std::filesystem::path& databaseFile() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// The stored text of a date ("YYYY-MM-DD HH:MM:SS", local time) and back; an unreadable text gives
// an invalid date.
std::string dateText(const OleDateTime& date);
OleDateTime dateFromStoredText(std::string_view text);

// VI Match Time of a row that was never paired.
constexpr char kNeverPaired[] = "1938-01-01 00:00:00";

} // namespace VICOMPARE
