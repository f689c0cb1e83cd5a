#pragma once

// Rows an archive could not write because the database file refused them as a whole (a full disk, a
// lock held past the busy time-out, a file gone or read-only) wait in the archive's backlog and are
// written again, oldest first. The oldest goes alone first: while the database refuses rows, that one
// small attempt is all a try costs, whatever the backlog holds. Once it is taken the others follow in
// one transaction: a backlog of many rows then costs one journal on a disk that has just found room,
// not one per row. The error and sample archives keep theirs this way and try again on their
// window's retry timer (CArchiveWindow::retryLater). Database thread only.

#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace APPCORE {

// Whether the failure is the file's or the connection's rather than the one row's: every row would
// fail alike.
bool refusedByTheFile(const platform::database::DatabaseError& error);
// Whether the table refused the row itself (a constraint, a trigger's refusal, a value it cannot
// take): the only failure after which a row of a backlog is left out.
bool refusedTheRowItself(const platform::database::DatabaseError& error);
// Why the file refused a write, in the user's words, by the engine's primary code of the failure
// (the disk full, locked by another program, read-only, not to be opened, not to be written).
std::wstring whyTheFileRefused(int primaryCode);

// What became of each row of a backlog.
struct BacklogWrite {
    enum class Fate {
        Stored,
        Refused,  // the table refused the row itself (refusedTheRowItself): trying again is futile
        Unwritten // the row stays in the backlog: the database refused rows as a whole, or a failure
                  // that is no database error met the row
    };
    struct Row {
        Fate fate = Fate::Unwritten;
        std::string why;
    };
    // Set when the database refused rows as a whole: why, and the engine's primary code of that
    // failure (0 when it was no database error). The rows it met, and those it kept from being
    // tried, are Unwritten for that reason, which is held once: a try on a full disk costs the same
    // whatever the backlog holds.
    std::optional<std::string> failed;
    int code = 0;
    // The rows tried, from the first (row 0 always is); the others were not tried, and are Unwritten:
    // for the failure when there was one, else for a later slice.
    std::vector<Row> rows;

    Fate fate(std::size_t row) const { return row < rows.size() ? rows[row].fate : Fate::Unwritten; }
    // Why the row is where it is: the table's words for a row it refused, the failure's for a row
    // it kept (its own, or the one that kept the rows from going in).
    const std::string& why(std::size_t row) const {
        static const std::string none;
        if (row < rows.size() && !rows[row].why.empty())
            return rows[row].why;
        return fate(row) == Fate::Unwritten && failed ? *failed : none;
    }
    // Whether any row left the backlog (stored, or refused by the table): while none did, the
    // backlog stays as it is.
    bool anyLeft() const {
        return std::any_of(rows.begin(), rows.end(),
                           [](const Row& row) { return row.fate != Fate::Unwritten; });
    }
};

// Writes rows 0 to count - 1 with writeRow(connection, index), in that order, on the database
// thread's connection: row 0 in a transaction of its own, and once the database took it, the others in
// one transaction. A row the table refuses itself is tried once more and then left out; any other
// database failure (of the file, the connection, a statement that cannot be prepared) rolls its
// transaction back, and one that is not the file's refusal is tried once more on a connection opened
// anew. Rows after the second are begun only before `until`: the transaction then commits the rows
// written, and those not tried are Unwritten without a failure (`rows` ends before them), for a
// slice that comes later. Never throws.
BacklogWrite writeBacklog(std::size_t count,
                          const std::function<void(platform::database::Connection&, std::size_t)>& writeRow,
                          std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

} // namespace APPCORE
