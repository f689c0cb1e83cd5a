#include "appcore/database/CArchiveWindow.h"

#include "appcore/common/CoreErrorReport.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/Backlog.h"
#include "platform/database/DatabaseError.h"
#include "platform/system/Format.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "viscocommon/ArchiveException.h"

#include "platform/database/Schema.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <list>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace messages = platform::messages;

namespace {

namespace db = platform::database;

// The database thread's connection and the identity of the file it was opened on. Kept per thread:
// only the database thread makes requests, and a connection is used by one thread at a time.
struct HeldConnection {
    std::optional<db::Connection> connection;
    dev_t device = 0;
    ino_t inode = 0;
    // Prepared statements of the connection, valid while the schema version they were made for holds.
    std::map<std::string, db::Statement, std::less<>> statements;
    // The queries, the one used last first.
    std::list<std::pair<std::string, db::Statement>> queries;
    std::optional<db::Statement> schemaVersion;
    std::int64_t statementsVersion = 0;
    // Opened alone (Connection::OpenMode::ReadWriteAlone) while the disk has no room for the shared
    // index: closed after each request, so that other programs wait for it no longer than that.
    bool alone = false;
    // Changes refused on it (PRAGMA query_only) while another program holds the database, this one
    // could not take its hold, or the file is not yet brought up to this release's schema.
    bool queryOnly = false;
    // Whether the connection's file is brought up to this release's schema; and the file (by
    // identity) whose upgrade failed, which the user was told of once.
    bool upgraded = false;
    std::optional<std::pair<dev_t, ino_t>> upgradeFailed;
    // Of the failed upgrade: the engine's code, and when it is tried again. Not at every request: on a
    // full disk each try builds an index of the whole table before the disk refuses it.
    int upgradeFailureCode = 0;
    std::chrono::steady_clock::time_point nextUpgradeTry;
};

// As the archives' retry of their backlogs.
constexpr std::chrono::seconds kUpgradeRetryPeriod{3};

thread_local HeldConnection t_held;

constexpr int kCannotOpen = 14; // the engine's code for a file it cannot open

void refuseChanges(bool refuse) {
    if (refuse != t_held.queryOnly) {
        t_held.connection->execute(refuse ? "PRAGMA query_only = ON;" : "PRAGMA query_only = OFF;");
        t_held.queryOnly = refuse;
    }
}

// Brings the held file up to this release's schema. A failure (no room for the new index, another
// program writing past the busy time-out) is told once, in the user's words on the error monitor and
// with the engine's own in the exception log; a later try does not wait for another program's
// write, so that a request meets no more than its own wait while that program keeps the file.
void upgradeHeldFile(const std::filesystem::path& file) {
    const std::pair identity{t_held.device, t_held.inode};
    const bool triedBefore = t_held.upgradeFailed == identity;
    db::Connection& connection = *t_held.connection;
    refuseChanges(false);
    const auto waitForOthers = [&](int milliseconds) {
        if (triedBefore)
            connection.execute("PRAGMA busy_timeout = " + std::to_string(milliseconds) + ";");
    };
    waitForOthers(0);
    std::optional<db::DatabaseError> failure;
    try {
        db::upgradeSchema(connection);
    } catch (const db::DatabaseError& error) {
        failure = error;
    } catch (...) {
        waitForOthers(db::Connection::kBusyTimeoutMs);
        throw;
    }
    waitForOthers(db::Connection::kBusyTimeoutMs);
    if (!failure) {
        t_held.upgraded = true;
        t_held.upgradeFailed.reset();
        return;
    }
    t_held.upgradeFailureCode = failure->primaryCode();
    t_held.nextUpgradeTry = std::chrono::steady_clock::now() + kUpgradeRetryPeriod;
    if (triedBefore)
        return;
    t_held.upgradeFailed = identity;
    try {
        HVXCMN::GetExceptionLogger().logException(HVXCMN::HVXArchiveException(
            "The database " + file.string() + " could not be brought up to this release's schema, and is changed "
            "in no other way until it is (tried again at each request): " + failure->what()));
    } catch (...) {
        // The notice on the monitor still goes out.
    }
    ExceptionInfo info;
    info.archived = true;
    info.reason = platform::format::formatW(std::locale::classic(), APPCORE::loadCoreText(APPCORE::kUpgradeFailed),
                                            file.wstring(), APPCORE::whyTheFileRefused(failure->primaryCode()));
    ArchiveException notice(info);
    APPCORE::reportCoreError(notice);
}

} // namespace

void CArchiveWindow::OpenArchive() {
    loadTexts();
    if (messages::isWindow(m_window.load()))
        return;
    m_retrying = false; // the timer went with the old window
    m_window = messages::createWindow(
        [this](messages::Window, UINT message, messages::WPARAM, LPARAM lParam) -> LRESULT {
            if (message == messages::WM_TIMER) {
                try {
                    retryKept();
                } catch (...) {
                    // The backlog stays for the next tick.
                }
                if (t_held.alone)
                    closeDatabase();
                return 0;
            }
            if (message != kAskTakesChanges && (message < kRequest0 || message > kRequest3))
                return 0;
            // Whatever the handler throws is its failure: answered 0, it never reaches the loop
            // (which a posted request's exception would end).
            const struct LetGoOfAFileOpenedAlone {
                ~LetGoOfAFileOpenedAlone() {
                    if (t_held.alone)
                        closeDatabase();
                }
            } letGo;
            try {
                if (message == kAskTakesChanges) {
                    const db::Connection& connection = openDatabase();
                    return !t_held.queryOnly && GetArchiveManager()->holdsDatabase() &&
                                   connection.path() == APPCORE::ArchiveDatabaseFile(
                                                            GetArchiveManager()->getArchiveDirectory())
                               ? 1
                               : 0;
                }
                return handleRequest(message, lParam);
            } catch (...) {
                // A transaction left open by a failure would hold every later request in it.
                if (t_held.connection && t_held.connection->inTransaction())
                    closeDatabase();
                return 0;
            }
        });
}

CArchiveWindow::LRESULT CArchiveWindow::send(UINT message, const void* request) const {
    return messages::sendMessage(m_window.load(), message, 0, reinterpret_cast<LPARAM>(request));
}

bool CArchiveWindow::databaseTakesChanges() const {
    return send(kAskTakesChanges, nullptr) != 0;
}

bool CArchiveWindow::post(UINT message) const {
    return messages::postMessage(m_window.load(), message, 0, 0);
}

void CArchiveWindow::retryLater(bool on) {
    if (on == m_retrying)
        return;
    const messages::Window window = m_window.load();
    if (on)
        m_retrying = messages::setTimer(window, 1, kRetryPeriod) != 0;
    else {
        messages::killTimer(window, 1);
        m_retrying = false;
    }
}

platform::database::Connection& CArchiveWindow::openDatabase() {
    const std::filesystem::path file = APPCORE::ArchiveDatabaseFile(GetArchiveManager()->getArchiveDirectory());
    // One stat per request instead of an open: a file deleted, emptied or put in its place since the
    // last request is not the one the connection holds.
    if (t_held.connection) {
        struct stat now {};
        if (::stat(file.c_str(), &now) != 0 || t_held.connection->path() != file || now.st_dev != t_held.device ||
            now.st_ino != t_held.inode || now.st_size == 0)
            closeDatabase();
    }
    if (!t_held.connection) {
        std::optional<db::Connection> opened;
        bool alone = false;
        try {
            opened.emplace(file); // refuses a missing or empty file
        } catch (const db::DatabaseError& error) {
            // A disk without room for the shared index the log needs: the file is still read, and
            // the changes fail as the disk does, until it has room.
            if (error.primaryCode() != SQLITE_IOERR && error.primaryCode() != SQLITE_FULL)
                throw;
            try {
                opened.emplace(file, db::Connection::OpenMode::ReadWriteAlone);
            } catch (const db::DatabaseError&) {
                throw error;
            }
            alone = true;
        }
        db::Connection& connection = *opened;
        struct stat identity {};
        if (::stat(file.c_str(), &identity) != 0)
            throw db::DatabaseError(kCannotOpen, "the database file went away: \"" + file.string() + "\"");
        t_held.connection.emplace(std::move(connection));
        t_held.device = identity.st_dev;
        t_held.inode = identity.st_ino;
        t_held.alone = alone;
        t_held.queryOnly = false;
        t_held.upgraded = false;
    }
    // Only the program that holds the database changes it. Files made before the filters had their
    // indexes, or before the log of the VI links and the freed rowids, get them once it holds the
    // file, before anything else is written: a row stored without the triggers could take the rowid
    // of a deleted one, which the windows that follow rows by rowid would never see. Until that is
    // done the file is not changed at all, and a request tries again once the retry period has passed.
    const bool refused = GetArchiveManager()->holdRefused();
    const bool held = GetArchiveManager()->holdsDatabase();
    const bool failedBefore = t_held.upgradeFailed == std::pair{t_held.device, t_held.inode};
    if (held && !t_held.upgraded && !t_held.connection->inTransaction() &&
        (!failedBefore || std::chrono::steady_clock::now() >= t_held.nextUpgradeTry))
        upgradeHeldFile(file);
    refuseChanges(refused || (held && !t_held.upgraded));
    return *t_held.connection;
}

std::optional<int> CArchiveWindow::upgradeFailure() {
    if (!t_held.connection || t_held.upgraded ||
        t_held.upgradeFailed != std::pair{t_held.device, t_held.inode} ||
        !GetArchiveManager()->holdsDatabase())
        return std::nullopt;
    return t_held.upgradeFailureCode;
}

namespace {

// Drops the kept statements when the file's schema changed since they were prepared: a table changed
// by another connection (an older layout put in, a column added) would make a kept statement fail,
// or a "SELECT *" give other columns, where a new one is prepared against the table as it is.
void dropStatementsOfAnOlderSchema(db::Connection& connection) {
    if (!t_held.schemaVersion)
        t_held.schemaVersion.emplace(connection, "PRAGMA schema_version");
    t_held.schemaVersion->reset();
    const std::int64_t version = t_held.schemaVersion->step() ? t_held.schemaVersion->columnInt64(0) : -1;
    t_held.schemaVersion->reset();
    if (version != t_held.statementsVersion) {
        t_held.statements.clear();
        t_held.queries.clear();
        t_held.statementsVersion = version;
    }
}

} // namespace

db::Statement& CArchiveWindow::cachedStatement(const std::string& sql) {
    db::Connection& connection = *t_held.connection;
    dropStatementsOfAnOlderSchema(connection);
    auto found = t_held.statements.find(sql);
    if (found == t_held.statements.end())
        found = t_held.statements.emplace(sql, db::Statement(connection, sql)).first;
    return found->second;
}

db::Statement& CArchiveWindow::cachedQuery(const std::string& sql) {
    db::Connection& connection = *t_held.connection;
    // No look at the schema here: a query fails or reads as the table is once SQLite has prepared it
    // again, which a read would otherwise pay for with a read of its own every time.
    auto& queries = t_held.queries;
    const auto found =
        std::find_if(queries.begin(), queries.end(), [&](const auto& query) { return query.first == sql; });
    if (found != queries.end()) {
        queries.splice(queries.begin(), queries, found);
        return queries.front().second;
    }
    // Prepared before the list changes: a text that is refused leaves the kept ones as they were.
    db::Statement prepared(connection, sql);
    if (queries.size() >= kKeptQueries)
        queries.pop_back();
    queries.emplace_front(sql, std::move(prepared));
    return queries.front().second;
}

void CArchiveWindow::closeDatabase() noexcept {
    // The statements first: a statement left over keeps the engine's handles of the file open.
    t_held.statements.clear();
    t_held.queries.clear();
    t_held.schemaVersion.reset();
    t_held.alone = false;
    if (!t_held.connection)
        return;
    struct stat now {};
    if (::stat(t_held.connection->path().c_str(), &now) != 0 || now.st_dev != t_held.device ||
        now.st_ino != t_held.inode)
        t_held.connection->closeDetached(true);
    else if (now.st_size == 0)
        t_held.connection->closeDetached(false);
    t_held.connection.reset();
}
