#include "platform/database/Schema.h"

#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/StrictQuoting.h"
#include "platform/database/Transaction.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::database {

void applySchema(Connection& connection, std::string_view sql) {
    Transaction transaction(connection);
    connection.execute(sql);
    transaction.commit();
}

void applySchemaFile(Connection& connection, const std::filesystem::path& sqlFile) {
    std::ifstream in(sqlFile, std::ios::binary);
    if (!in)
        throw DatabaseError(SQLITE_CANTOPEN, "cannot read schema file \"" + sqlFile.string() + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw DatabaseError(SQLITE_IOERR, "cannot read schema file \"" + sqlFile.string() + "\"");
    applySchema(connection, text.str());
}

namespace {

// One statement of the built-in schema that adds to a file what it lacks, and the object it makes.
struct UpgradeStatement {
    std::string name;
    std::string sql;
};

// The name after "IF NOT EXISTS ": a quoted one whole, else up to a space or a parenthesis.
std::string objectName(std::string_view rest) {
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        return std::string(
            rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find_first_of(" (\n")));
}

// The statements of the built-in schema that add to a file what it lacks (indexes, the link log and
// its triggers), so an upgrade adds exactly what new files have. A trigger's body holds statements
// of its own: it ends at its END.
std::vector<UpgradeStatement> upgradeStatements() {
    constexpr std::string_view kCreate = "CREATE ";
    constexpr std::string_view kIfNotExists = " IF NOT EXISTS ";
    constexpr std::string_view kTrigger = "CREATE TRIGGER ";
    constexpr std::string_view kTriggerEnd = "\nEND;";
    const std::string_view schema = schemaSql();
    std::vector<UpgradeStatement> statements;
    for (std::size_t at = schema.find(kCreate); at != std::string_view::npos; at = schema.find(kCreate, at + 1)) {
        if (at != 0 && schema[at - 1] != '\n')
            continue;
        const std::size_t lineEnd = schema.find('\n', at);
        const std::size_t condition = schema.substr(at, lineEnd - at).find(kIfNotExists);
        if (condition == std::string_view::npos)
            continue;
        const bool trigger = schema.substr(at, kTrigger.size()) == kTrigger;
        const std::size_t end = trigger ? schema.find(kTriggerEnd, at) : schema.find(';', at);
        if (end == std::string_view::npos)
            break;
        const std::size_t after = end + (trigger ? kTriggerEnd.size() : 1);
        statements.push_back({objectName(schema.substr(at + condition + kIfNotExists.size())),
                              std::string(schema.substr(at, after - at)) + "\n"});
        at = after - 1;
    }
    return statements;
}

// Files of before the log dropped its entries with their rows may hold entries of rows gone.
constexpr char kEntriesOfRowsGone[] =
    " FROM \"VI Links\" WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.s_GUID = \"VI Links\".s_GUID)";

// What the file lacks of the built-in schema, found by reading only: a file that lacks nothing is
// not written, nor locked for writing, at all.
std::string missingStatements(Connection& connection) {
    std::set<std::string, std::less<>> present;
    Statement names(connection, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index', 'trigger')");
    while (names.step())
        present.insert(names.columnText(0));
    names.reset();
    std::string missing;
    for (const UpgradeStatement& statement : upgradeStatements())
        if (!present.contains(statement.name))
            missing += statement.sql;
    return missing;
}

bool holdsEntriesOfRowsGone(Connection& connection) {
    Statement gone(connection, std::string("SELECT EXISTS (SELECT 1") + kEntriesOfRowsGone + ")");
    const bool any = gone.step() && gone.columnInt64(0) != 0;
    gone.reset();
    return any;
}

std::string journalMode(Connection& connection) {
    Statement mode(connection, "PRAGMA journal_mode");
    std::string text = mode.step() ? mode.columnText(0) : std::string();
    mode.reset();
    return text;
}

} // namespace

void upgradeSchema(Connection& connection) {
    const std::string missing = missingStatements(connection);
    if (!missing.empty())
        applySchema(connection, missing);
    if (holdsEntriesOfRowsGone(connection))
        applySchema(connection, std::string("DELETE") + kEntriesOfRowsGone);
    // Files of older releases may still be in the rollback journal mode. The switch needs the file to
    // itself; a file system without WAL support keeps the rollback journal SQLite falls back to,
    // and a file that cannot be switched now works as it is until a later upgrade switches it.
    if (journalMode(connection) != "wal") {
        try {
            connection.execute("PRAGMA journal_mode = WAL;");
        } catch (const DatabaseError&) {
        }
    }
}

void createDatabase(const std::filesystem::path& file) {
    if (!file.is_absolute())
        throw DatabaseError(SQLITE_CANTOPEN, "database path is not absolute: \"" + file.string() + "\"");
    // Claim the name exclusively first: an empty file is an empty database, and a file that exists
    // already, or appears meanwhile, is refused rather than written into. Only its owner may read it
    // (password hashes, results); SQLite gives its journal files the same mode.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int cause = errno;
        throw DatabaseError(SQLITE_CANTOPEN, "cannot create \"" + file.string() +
                                                 "\": " + std::generic_category().message(cause));
    }
    ::close(fd);

    try {
        Connection connection(file, Connection::OpenMode::ReadWriteCreate);
        // WAL lets readers go on while one connection writes; the mode is kept in the file.
        connection.execute("PRAGMA journal_mode = WAL;");
        applySchema(connection, schemaSql());
    } catch (...) {
        // Leave no half-made database behind; the file is the one created above.
        std::error_code ignored;
        std::filesystem::remove(file.string() + "-wal", ignored);
        std::filesystem::remove(file.string() + "-shm", ignored);
        std::filesystem::remove(file, ignored);
        throw;
    }
}

namespace {

struct CheckResult {
    DatabaseState state;
    int primaryCode = SQLITE_OK; // of the failure that left the check undecided
    int systemError = 0;
};

// Opens the file and runs its integrity check. Alone: read-write but changing nothing, with the file
// locked to the connection and the log's index in its memory, which is how a file whose disk has no
// room for the shared index is read.
// The busy wait of a check, as long as a connection's, given up once its caller is stopped.
int waitUnlessStopped(void* context, int count) {
    constexpr int kStepMs = 10;
    if (static_cast<const std::stop_token*>(context)->stop_requested() ||
        count * kStepMs >= Connection::kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    return 1;
}

int interruptOnceStopped(void* context) {
    return static_cast<const std::stop_token*>(context)->stop_requested() ? 1 : 0;
}

CheckResult runCheck(const std::filesystem::path& file, bool alone, const std::stop_token& stop) {
    sqlite3* db = nullptr;
    const int flags = alone ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    const auto closer = [](sqlite3* handle) { sqlite3_close_v2(handle); };
    const std::unique_ptr<sqlite3, decltype(closer)> owner(db, closer);
    const auto undecided = [&](int code) {
        return CheckResult{DatabaseState::Unreadable, code & 0xff, db ? sqlite3_system_errno(db) : 0};
    };
    if (rc != SQLITE_OK)
        return undecided(rc);
    if (useStrictQuoting(db) != SQLITE_OK)
        return {DatabaseState::Unreadable};
    if (stop.stop_possible()) {
        // The token outlives the handle: both end with this call.
        sqlite3_busy_handler(db, waitUnlessStopped, const_cast<std::stop_token*>(&stop));
        constexpr int kStepsBetweenLooks = 1000;
        sqlite3_progress_handler(db, kStepsBetweenLooks, interruptOnceStopped,
                                 const_cast<std::stop_token*>(&stop));
    } else {
        sqlite3_busy_timeout(db, Connection::kBusyTimeoutMs);
    }
    if (alone) {
        // Nothing written, not even the close's checkpoint of the log into the file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; PRAGMA query_only = ON;", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            return undecided(sqlite3_errcode(db));
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
        return undecided(sqlite3_errcode(db)); // "file is not a database" shows here
    CheckResult result{DatabaseState::Damaged};
    // One row "ok" when sound; otherwise one row per fault found.
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text && std::string_view(reinterpret_cast<const char*>(text)) == "ok" &&
            sqlite3_step(statement) == SQLITE_DONE)
            result.state = DatabaseState::Sound;
    } else if (step != SQLITE_CORRUPT && step != SQLITE_DONE) {
        result = undecided(step);
    }
    sqlite3_finalize(statement);
    return result;
}

// A failure that says nothing about the file itself: the system's or another program's.
bool causedByTheSystem(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

bool noRoom(int systemError) {
    return systemError == ENOSPC || systemError == EDQUOT;
}

// Another connection's lock kept the check from reading the file.
bool lockedOut(const CheckResult& result) {
    return result.state == DatabaseState::Unreadable &&
           (result.primaryCode == SQLITE_BUSY || result.primaryCode == SQLITE_LOCKED);
}

} // namespace

DatabaseState checkDatabase(const std::filesystem::path& file, int* systemError,
                            const std::stop_token& stop) {
    int ignored = 0;
    int& cause = systemError ? *systemError : ignored;
    cause = 0;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error && error.value() != ENOENT) {
        // The folder may not be entered, or a network or removable disk does not answer.
        cause = error.value();
        return DatabaseState::Unreachable;
    }
    if (!std::filesystem::is_regular_file(status)) {
        if (std::filesystem::exists(status))
            return std::filesystem::is_directory(status) ? DatabaseState::Missing : DatabaseState::Unreadable;
        // A folder that is not there is a disk or share not there now, not a database never made.
        if (!std::filesystem::is_directory(file.parent_path(), error)) {
            cause = error && error.value() != ENOENT ? error.value() : ENOENT;
            return DatabaseState::Unreachable;
        }
        return DatabaseState::Missing;
    }
    if (std::filesystem::file_size(file, error) == 0 && !error)
        return DatabaseState::Empty;
    if (!file.is_absolute())
        return DatabaseState::Unreadable;
    CheckResult result = runCheck(file, false, stop);
    if (result.state != DatabaseState::Unreadable || !causedByTheSystem(result.primaryCode))
        return result.state;
    // Undecided: told apart only by a check that needs no room on the disk.
    const CheckResult alone = runCheck(file, true, stop);
    if (alone.state == DatabaseState::Damaged)
        return alone.state;
    if (alone.state == DatabaseState::Unreadable && !causedByTheSystem(alone.primaryCode))
        return alone.state;
    if (lockedOut(result) && (lockedOut(alone) || alone.state == DatabaseState::Sound))
        return DatabaseState::Busy;
    cause = result.systemError ? result.systemError : alone.systemError;
    if (noRoom(result.systemError) || result.primaryCode == SQLITE_FULL) {
        if (!noRoom(cause))
            cause = ENOSPC;
        return alone.state == DatabaseState::Sound ? DatabaseState::DiskFull : DatabaseState::Unreachable;
    }
    if (cause == 0)
        cause = EIO;
    return DatabaseState::Unreachable;
}

} // namespace platform::database
