#include "platform/database/Connection.h"

#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/StrictQuoting.h"

#include <sqlite3.h>

#include <utility>

namespace platform::database {

Connection::Connection(const std::filesystem::path& file, OpenMode mode) : m_path(file) {
    if (!file.is_absolute())
        throw DatabaseError(SQLITE_CANTOPEN, "database path is not absolute: \"" + file.string() + "\"");

    // SQLite takes a file of no bytes for an empty database and writes one into it: a truncated
    // samples.mdb would silently become an empty database.
    std::error_code sizeError;
    if (mode != OpenMode::ReadWriteCreate && std::filesystem::is_regular_file(file, sizeError) &&
        std::filesystem::file_size(file, sizeError) == 0 && !sizeError)
        throw DatabaseError(SQLITE_NOTADB, "the file is empty, not a database: \"" + file.string() + "\"");

    // A connection is used by one thread at a time: the engine's own lock around every call (several
    // per column read) would guard nothing.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    // The handle is allocated even when opening fails; it carries the reason and must be closed.
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message =
            (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)) + std::string(": \"") + file.string() + "\"";
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        close();
        throw DatabaseError(code, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (const int quoting = useStrictQuoting(m_db); quoting != SQLITE_OK) {
        close();
        throw DatabaseError(quoting, "cannot switch off double-quoted strings: \"" + file.string() + "\"");
    }

    try {
        // The time-out comes first so that the first read waits for other connections' writes.
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // Before the file is first read: only then does the engine keep the log's index in memory.
        if (mode == OpenMode::ReadWriteAlone)
            execute("PRAGMA locking_mode = EXCLUSIVE;");
        execute("PRAGMA foreign_keys = ON;");
        // The journal mode is left as the file has it: switching it writes the file's header, which
        // only the program that holds the database may do (createDatabase and upgradeSchema do). The
        // file is read once now all the same, so that one that cannot be read as opened (a disk
        // without room for the log's shared index, a file that is no database) fails the open.
        execute("SELECT count(*) FROM sqlite_master;");
    } catch (...) {
        close();
        throw;
    }
}

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void Connection::close() noexcept {
    // close_v2 defers the real close until every statement of the connection is finalized, so a
    // statement that outlives its connection stays valid until it is destroyed.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

void Connection::closeDetached(bool moveCommitted) noexcept {
    if (!m_db)
        return;
    // A checkpoint that empties the log leaves no committed page behind that a later opener of the
    // path could replay onto another database.
    if (moveCommitted)
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // A normal close checkpoints and then deletes the log and index files by their names.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
}

void Connection::execute(std::string_view sql) {
    while (true) {
        Statement statement(*this, sql, Statement::Tail::Allow);
        if (statement.empty())
            return;
        while (statement.step()) {
        }
        sql = statement.tail();
    }
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(m_db);
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

bool Connection::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

} // namespace platform::database
