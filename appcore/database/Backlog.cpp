#include "appcore/database/Backlog.h"

#include "appcore/database/CArchiveWindow.h"
#include "platform/database/Transaction.h"

#include <sqlite3.h>

#include <exception>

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

namespace {

// Thrown out of the transaction when it can no longer go on: the file refused a row, or the
// engine ended the transaction itself (a full disk does) and later rows would each commit alone.
struct WholeFailure {
    std::string why;
    bool fileRefused;
    int code;
};

BacklogWrite attempt(std::size_t count, const std::function<void(db::Connection&, std::size_t)>& writeRow) {
    BacklogWrite result;
    try {
        db::Connection& connection = CArchiveWindow::openDatabase();
        db::Transaction transaction(connection);
        result.rows.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            BacklogWrite::Row& row = result.rows[i];
            for (int tries = 0; tries < 2; ++tries) {
                try {
                    writeRow(connection, i);
                    row = {};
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
    } catch (const WholeFailure& failure) {
        result = {};
        result.failed = failure.why;
        result.fileRefused = failure.fileRefused;
        result.code = failure.code;
    } catch (const db::DatabaseError& error) {
        result = {};
        result.failed = error.what();
        result.fileRefused = refusedByTheFile(error);
        result.code = error.primaryCode();
    } catch (const std::exception& error) {
        result = {};
        result.failed = error.what();
    }
    return result;
}

} // namespace

BacklogWrite writeBacklog(std::size_t count, const std::function<void(db::Connection&, std::size_t)>& writeRow) {
    BacklogWrite result = attempt(count, writeRow);
    if (result.failed && !result.fileRefused) {
        // A connection left in a bad state (a statement of an older schema, a handle of a file that
        // went) fails every request alike: open it anew once.
        CArchiveWindow::closeDatabase();
        result = attempt(count, writeRow);
    }
    return result;
}

} // namespace APPCORE
