#pragma once

// Sample rows that wait for the database, kept in a file beside samples.mdb
// ("samples.mdb.waiting", 0600, like the other files of the data folder) so that a restart or a
// crash does not lose them. One line per row, appended and synced as the row is kept: a CRC-32, the
// time the row began to wait, then its values in the Samples table's column order, each marked with
// its type. A line cut short by a crash fails its check and is left out. Rows are stored by their
// sample GUID (the row is overwritten when it is there), so a row stored again after a crash between
// the store and the file's rewrite is stored once all the same.

#include "platform/database/Value.h"

#include <filesystem>
#include <string>
#include <vector>

namespace APPCORE {

class WaitingSamplesFile {
public:
    struct Entry {
        std::string since; // the stored date text of the moment the row began to wait
        std::vector<platform::database::Value> values;
    };

    // The file beside that database file.
    explicit WaitingSamplesFile(const std::filesystem::path& databaseFile);

    const std::filesystem::path& path() const { return m_path; }

    // Appends the row and syncs it to the disk; false when that failed (the disk is full too).
    bool append(const Entry& entry) const noexcept;
    // Replaces the file by one with these rows, atomically; no rows remove it. False when that failed.
    bool replace(const std::vector<Entry>& entries) const noexcept;
    // The rows the file holds, in order; lines that fail their check are counted in damaged.
    std::vector<Entry> read(std::size_t* damaged = nullptr) const;

    // One row as a line of the file, and back; false for a line that fails its check.
    static std::string line(const Entry& entry);
    static bool parse(const std::string& line, Entry& entry);

private:
    std::filesystem::path m_path;
};

} // namespace APPCORE
