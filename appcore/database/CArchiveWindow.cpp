#include "appcore/database/CArchiveWindow.h"

#include "appcore/common/TextConversion.h"
#include "appcore/database/ArchiveManager.h"
#include "platform/database/DatabaseError.h"

#include "platform/database/Schema.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <optional>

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
    // Changes refused on it (PRAGMA query_only) while another program holds the database or this
    // one could not take its hold.
    bool queryOnly = false;
};

thread_local HeldConnection t_held;

constexpr int kCannotOpen = 14; // the engine's code for a file it cannot open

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
            if (message < kRequest0 || message > kRequest3)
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
        // Files made before the filters had their indexes, or before the log of the VI links, get
        // them once, on the first open.
        try {
            db::upgradeSchema(connection);
        } catch (const db::DatabaseError&) {
            // Not fatal: the queries run without the indexes, only slower; a moving VI window
            // reports each pass that it cannot read the log, until the file is opened again.
        }
        t_held.connection.emplace(std::move(connection));
        t_held.device = identity.st_dev;
        t_held.inode = identity.st_ino;
        t_held.alone = alone;
        t_held.queryOnly = false;
    }
    // Only the program that holds the database changes it.
    const bool refused = GetArchiveManager()->holdRefused();
    if (refused != t_held.queryOnly) {
        t_held.connection->execute(refused ? "PRAGMA query_only = ON;" : "PRAGMA query_only = OFF;");
        t_held.queryOnly = refused;
    }
    return *t_held.connection;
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
