#pragma once

// The files of rows waiting beside the database (WaitingRowsFile), as the sample and error archives
// take them: once per start of the database thread, and only while this program holds the database.
// What taking a file found worth telling (a file left as it is, damaged lines) goes to the error
// monitor and the Errors table; traces for the developer go to the exception log.

#include "appcore/database/WaitingRowsFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace APPCORE {

// Takes the file of the database the archives work on (its path with suffix), keeping room for
// reserve bytes, into file, noting the database in takenFrom (both the archive's own); tells what it
// found. The rows it holds, in order, with their lines; nothing when it is not to be taken now (the
// directory not known yet, no hold, taken already) or is left as it is. Database thread.
std::optional<WaitingRowsFile::Taken> takeWaitingFile(std::optional<WaitingRowsFile>& file,
                                                      std::filesystem::path& takenFrom,
                                                      std::string_view suffix, std::size_t reserve);
// The same in two steps, for a file of many rows read on another thread: fileToTake makes `file` the
// file to take now (false when none is to be taken), then file->take() may run on any thread while
// nothing else uses the file, and fileTaken, on the database thread, tells what it found.
bool fileToTake(std::optional<WaitingRowsFile>& file, std::filesystem::path& takenFrom, std::string_view suffix,
                std::size_t reserve);
std::optional<WaitingRowsFile::Taken> fileTaken(std::optional<WaitingRowsFile>& file, WaitingRowsFile::Taken taken);

// For an archive's rows that wait, oldest first, each with its `entry`, whether it is `inFile` and
// there its `line`:

// Writes those not in the file into it, in order, while it takes them (none goes before an earlier
// one it did not take); onMoved(row) for each that went. How many went.
template <class Rows, class OnMoved>
std::size_t moveIntoTheFile(std::optional<WaitingRowsFile>& file, Rows& rows, OnMoved&& onMoved) {
    std::size_t moved = 0;
    for (auto& row : rows) {
        if (row.inFile)
            continue;
        const off_t line = file ? file->append(row.entry) : -1;
        if (line < 0)
            break;
        row.inFile = true;
        row.line = line;
        onMoved(row);
        ++moved;
    }
    return moved;
}

// Marks in the file those of them it holds that no longer wait (stored, or refused by the table), in
// place: no room is needed for that, so a full disk cannot bring them back at the next start. Should
// it fail, the next start takes them again, where a row stored already is not written again.
template <class Rows> void markStoredInTheFile(std::optional<WaitingRowsFile>& file, const Rows& rows) {
    std::vector<off_t> lines;
    for (const auto& row : rows)
        if (row.inFile)
            lines.push_back(row.line);
    if (file && !lines.empty())
        file->markStored(lines);
}

// The database's own record of the waiting lines whose rows it stored (the table "Waiting Lines
// Stored"), by the lines' numbers (WaitingRowsFile::Entry::id), on the database thread's connection.
// A row of the file is stored with recordLineStored in its transaction, so that a run that ends
// between the commit and the file's mark leaves the next one knowing it stored. Both throw
// platform::database::DatabaseError.
bool lineStored(std::int64_t line);
void recordLineStored(std::int64_t line, std::string_view file);
// Whether the database may hold records of a file's lines: false only when a read found none.
bool anyLineStored(std::string_view file) noexcept;
// Drops the records of a file's lines (file: its suffix), once no line of it waits: a line marked is
// never taken again. False when that failed (they are harmless meanwhile: no other line has their
// numbers); never throws.
bool dropLinesStored(std::string_view file) noexcept;

// A line in the exception log; never throws.
void logArchiveLine(const std::string& text) noexcept;

} // namespace APPCORE
