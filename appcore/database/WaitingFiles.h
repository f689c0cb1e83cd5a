#pragma once

// The files of rows waiting beside the database (WaitingRowsFile), as the sample and error archives
// take them: once per start of the database thread, and only while this program holds the database.
// What taking a file found worth telling (a file left as it is, damaged lines) goes to the error
// monitor and the Errors table; traces for the developer go to the exception log.

#include "appcore/database/WaitingRowsFile.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace APPCORE {

// Takes the file of the database the archives work on (its path with suffix), keeping room for
// reserve bytes, into file, noting the database in takenFrom (both the archive's own); tells what it
// found. The rows it holds, in order; nothing when it is not to be taken now (the directory not
// known yet, no hold, taken already) or is left as it is. Database thread.
std::optional<std::vector<WaitingRowsFile::Entry>> takeWaitingFile(std::optional<WaitingRowsFile>& file,
                                                                   std::filesystem::path& takenFrom,
                                                                   std::string_view suffix, std::size_t reserve);

// For an archive's rows that wait, oldest first, each with its `entry` and whether it is `inFile`:

// Writes those not in the file into it, in order, while it takes them (none goes before an earlier
// one it did not take); onMoved(row) for each that went. How many went.
template <class Rows, class OnMoved>
std::size_t moveIntoTheFile(std::optional<WaitingRowsFile>& file, Rows& rows, OnMoved&& onMoved) {
    std::size_t moved = 0;
    for (auto& row : rows) {
        if (row.inFile)
            continue;
        if (!file || !file->append(row.entry))
            break;
        row.inFile = true;
        onMoved(row);
        ++moved;
    }
    return moved;
}

// Writes the file anew with all of them (once rows were stored); onMoved(row) for each that was not
// in it. False when the file is not open, or when the disk kept the old one for want of room: that
// one still holds the rows stored since, stored again, once, should the program end before the
// file is written anew.
template <class Rows, class OnMoved>
bool rewriteTheFile(std::optional<WaitingRowsFile>& file, Rows& rows, OnMoved&& onMoved) {
    if (!file || !file->isOpen())
        return false;
    std::vector<WaitingRowsFile::Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows)
        entries.push_back(row.entry);
    if (!file->replace(entries))
        return false;
    for (auto& row : rows) {
        if (!row.inFile)
            onMoved(row);
        row.inFile = true;
    }
    return true;
}

// A line in the exception log; never throws.
void logArchiveLine(const std::string& text) noexcept;

} // namespace APPCORE
