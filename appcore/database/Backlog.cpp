#include "appcore/database/Backlog.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/DatabaseRefusal.h"
#include "platform/database/Transaction.h"

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <optional>

namespace APPCORE {

namespace db = platform::database;

bool refusedByTheFile(const db::DatabaseError& error) {
    switch (error.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

bool refusedTheRowItself(const db::DatabaseError& error) {
    switch (error.primaryCode()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

std::wstring whyTheFileRefused(int primaryCode) {
    return knownRefusal(primaryCode).value_or(loadCoreText(kWaitsCannotWrite));
}

namespace {

// Thrown out of the transaction when it can no longer go on: the file refused a row, or the
// engine ended the transaction itself (a full disk does) and later rows would each commit alone.
struct WholeFailure {
    std::string why;
    bool fileRefused;
    int code;
};

// Rows first to first + count - 1 in one transaction, those after its first only until `until`; the
// fates go into result.rows, which ends with the last row tried. False when the transaction failed
// as a whole: nothing of it was stored, and result says why.
bool attempt(std::size_t first, std::size_t count,
             const std::function<void(db::Connection&, std::size_t)>& writeRow, BacklogWrite& result,
             bool& fileRefused, std::chrono::steady_clock::time_point until) {
    std::vector<BacklogWrite::Row> rows(count);
    std::optional<WholeFailure> failure;
    try {
        db::Connection& connection = CArchiveWindow::openDatabase();
        db::Transaction transaction(connection);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && std::chrono::steady_clock::now() >= until) {
                rows.resize(i);
                break;
            }
            BacklogWrite::Row& row = rows[i];
            for (int tries = 0; tries < 2; ++tries) {
                try {
                    writeRow(connection, first + i);
                    row = {BacklogWrite::Fate::Stored, {}};
                    break;
                } catch (const db::DatabaseError& error) {
                    // Only the row's own refusal costs it its place: a failure of the statement,
                    // the connection or the file would cost every row alike.
                    if (!refusedTheRowItself(error))
                        throw WholeFailure{error.what(), refusedByTheFile(error), error.primaryCode()};
                    row = {BacklogWrite::Fate::Refused, error.what()};
                } catch (const std::exception& error) {
                    row = {BacklogWrite::Fate::Unwritten, error.what()};
                    break; // no database error: another try would meet the same
                }
                if (!connection.inTransaction())
                    throw WholeFailure{"the database ended the transaction: " + row.why, true, SQLITE_ABORT};
            }
        }
        transaction.commit();
    } catch (const WholeFailure& whole) {
        failure = whole;
    } catch (const db::DatabaseError& error) {
        failure = WholeFailure{error.what(), refusedByTheFile(error), error.primaryCode()};
    } catch (const std::exception& error) {
        failure = WholeFailure{error.what(), false, 0};
    }
    if (failure) {
        // Every row of it stays Unwritten, for the one reason the result holds.
        result.failed = std::move(failure->why);
        result.code = failure->code;
        fileRefused = failure->fileRefused;
        for (std::size_t i = 0; i < count; ++i)
            result.rows[first + i] = {};
        return false;
    }
    std::move(rows.begin(), rows.end(), result.rows.begin() + std::ptrdiff_t(first));
    result.rows.resize(first + rows.size());
    result.failed.reset();
    result.code = 0;
    return true;
}

bool attemptTwice(std::size_t first, std::size_t count,
                  const std::function<void(db::Connection&, std::size_t)>& writeRow, BacklogWrite& result,
                  std::chrono::steady_clock::time_point until) {
    bool fileRefused = false;
    if (attempt(first, count, writeRow, result, fileRefused, until) || fileRefused)
        return !result.failed;
    // A connection left in a bad state (a statement of an older schema, a handle of a file that
    // went) fails every request alike: open it anew once.
    CArchiveWindow::closeDatabase();
    result.rows.resize(first + count);
    return attempt(first, count, writeRow, result, fileRefused, until);
}

} // namespace

BacklogWrite writeBacklog(std::size_t count, const std::function<void(db::Connection&, std::size_t)>& writeRow,
                          std::chrono::steady_clock::time_point until) {
    BacklogWrite result;
    if (count == 0)
        return result;
    // The rows after the first are not tried while the database refuses it: nothing of them is
    // looked at, so that such a try costs one row whatever waits.
    result.rows.resize(1);
    if (attemptTwice(0, 1, writeRow, result, until) && count > 1) {
        result.rows.resize(count);
        attemptTwice(1, count - 1, writeRow, result, until);
    }
    return result;
}

} // namespace APPCORE
