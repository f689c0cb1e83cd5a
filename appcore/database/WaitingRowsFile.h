#pragma once

// Rows that wait for the database, kept in a file beside samples.mdb so that the program's end, a
// crash or a power loss does not lose them: the sample rows ("samples.mdb.waiting") and the Errors
// records ("samples.mdb.waiting-errors"), each stored once the database takes rows again.
//
// One line per row: a CRC-32 of the rest, the time the row began to wait, the line's own number
// ("#" and 16 hexadecimal digits: drawn at random, so that no other line ever has it; the lines of
// older files have none), then its values, each marked with its type. Numbers are written and read
// without the locale, so that a start under another language reads what this one wrote; the
// hexadecimal reals of older files are read too.
//
// The file is kept allocated ahead: room for a few thousand rows past the last one, zero bytes that
// a reader takes for room, not rows. A row is written in place into that room and synced, so a disk
// that fills up still takes as many rows as the room holds. A row once stored is marked so in place
// (its check overwritten by dashes), which takes no new room: a reader leaves a marked line out, so
// no later start stores it again. Once every row is marked, the rows' bytes become room again; the
// next take writes the file anew without the marked lines, and sets its room aside after that, as
// far as the disk has it. Room past the reserve (a large backlog's) is given back to the disk once
// every row is marked, and as the file is taken. A line cut short (a crash while it was written)
// fails its check, and the next row begins a line of its own. Lines that fail their check are kept
// byte for byte beside the file ("<file>.damaged-<UTC time>") before the file is written anew
// without them; while no copy can be made, they stay in the file.
//
// Only a regular file of the program's own user is taken, or one another user shares with the users
// of its folder (of the folder's group, which may write both: a lab's shared data folder, where the
// file is made and written anew with the folder's group permissions, platform/system/SharedFolder.h):
// it is opened without following a symbolic link and without waiting for a writer (a FIFO); whatever
// else stands at the path is left as it is. Database thread only.

#include "platform/database/Value.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace APPCORE {

class WaitingRowsFile {
public:
    struct Entry {
        std::string since; // the stored date text of the moment the row began to wait
        std::vector<platform::database::Value> values;
        // The line's number: a row the database stored can be recorded there by it (0: a line of an
        // older file, which has none).
        std::int64_t id = newLineId();
    };
    // A number no other line has (positive; random).
    static std::int64_t newLineId();

    // What stands at the path when it is not taken.
    enum class Refusal { None, SymbolicLink, Fifo, Folder, Socket, Device, OtherKind, OtherUsers, Unreadable };

    struct Taken {
        std::vector<Entry> entries; // in the file's order
        std::vector<off_t> lines;   // where each entry's line begins, for markStored
        Refusal refusal = Refusal::None;
        std::string error; // the system's words, for an unreadable file
        std::size_t damagedLines = 0;
        std::filesystem::path damagedKeptAs; // empty when none was damaged, or no copy could be made
    };

    // The file at path, keeping room for reserve bytes of rows ahead of the last one.
    WaitingRowsFile(std::filesystem::path path, std::size_t reserve);
    ~WaitingRowsFile();
    WaitingRowsFile(const WaitingRowsFile&) = delete;
    WaitingRowsFile& operator=(const WaitingRowsFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }

    // Opens the file (made when missing), reads its rows and sets room aside; a file that is refused
    // is left closed and untouched.
    Taken take();
    // Writes the row after the others and syncs it; where its line begins, or -1 when that failed
    // (the file is not open, or the disk is full beyond the room set aside): nothing of the row stays
    // then.
    off_t append(const Entry& entry) noexcept;
    // Marks the rows whose lines begin there stored, in place, and syncs; each row once. False when
    // that failed (the file is not open, a write error): a line not marked is taken again.
    bool markStored(const std::vector<off_t>& lines) noexcept;
    // Rows in the file not marked stored.
    std::size_t unmarkedRows() const { return m_unmarked; }
    void close() noexcept;

    // One row as a line of the file, and back; false for a line that fails its check.
    static std::string line(const Entry& entry);
    static bool parse(std::string_view line, Entry& entry);

private:
    // Sets room for the reserve aside past the rows while the disk has it; room beyond that (a
    // backlog's) goes back to the disk.
    void allocateAhead() noexcept;
    // Replaces the file by one with these rows, atomically, and then sets room aside as far as the
    // disk has it; lines gets where each row's line begins. False when that failed, the old file
    // staying open with its rows and lines left as they were.
    bool rewrite(const std::vector<Entry>& entries, std::vector<off_t>& lines) noexcept;
    // Turns the rows' bytes into room again, last first: a crash part way leaves marked lines. What
    // lies past the reserve is cut off first.
    void clearRows() noexcept;

    std::filesystem::path m_path;
    std::size_t m_reserve;
    int m_fd = -1;
    off_t m_end = 0;  // the end of the rows; room follows up to the file's size
    off_t m_size = 0;
    bool m_endsLine = true;     // the last byte before m_end ends a line
    std::size_t m_unmarked = 0; // rows in the file not marked stored
    std::string m_unkeptDamage; // damaged lines no copy took: written again with the rows
};

} // namespace APPCORE
