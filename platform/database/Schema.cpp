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
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <sstream>
#include <system_error>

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

// The statements of the built-in schema that add to a file what it lacks (indexes, the link log and
// its triggers), so an upgrade adds exactly what new files have. A trigger's body holds statements
// of its own: it ends at its END.
std::string upgradeStatements() {
    constexpr std::string_view kCreate = "CREATE ";
    constexpr std::string_view kIfNotExists = " IF NOT EXISTS ";
    constexpr std::string_view kTrigger = "CREATE TRIGGER ";
    constexpr std::string_view kTriggerEnd = "\nEND;";
    const std::string_view schema = schemaSql();
    std::string statements;
    for (std::size_t at = schema.find(kCreate); at != std::string_view::npos; at = schema.find(kCreate, at + 1)) {
        if (at != 0 && schema[at - 1] != '\n')
            continue;
        const std::size_t lineEnd = schema.find('\n', at);
        if (schema.substr(at, lineEnd - at).find(kIfNotExists) == std::string_view::npos)
            continue;
        const bool trigger = schema.substr(at, kTrigger.size()) == kTrigger;
        const std::size_t end = trigger ? schema.find(kTriggerEnd, at) : schema.find(';', at);
        if (end == std::string_view::npos)
            break;
        const std::size_t after = end + (trigger ? kTriggerEnd.size() : 1);
        statements += schema.substr(at, after - at);
        statements += '\n';
        at = after - 1;
    }
    return statements;
}

} // namespace

void upgradeSchema(Connection& connection) {
    applySchema(connection, upgradeStatements());
    // Files of before the log dropped its entries with their rows may hold entries of rows gone.
    // Looked for first: the deletion would take the file's write lock at every open.
    constexpr char kEntriesOfRowsGone[] =
        " FROM \"VI Links\" WHERE NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.s_GUID = \"VI Links\".s_GUID)";
    Statement gone(connection, std::string("SELECT EXISTS (SELECT 1") + kEntriesOfRowsGone + ")");
    const bool any = gone.step() && gone.columnInt64(0) != 0;
    gone.reset();
    if (any)
        applySchema(connection, std::string("DELETE") + kEntriesOfRowsGone);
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

DatabaseState checkDatabase(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::is_regular_file(status))
        return std::filesystem::exists(status) && !std::filesystem::is_directory(status) ? DatabaseState::Unreadable
                                                                                       : DatabaseState::Missing;
    if (std::filesystem::file_size(file, error) == 0 && !error)
        return DatabaseState::Empty;
    if (!file.is_absolute())
        return DatabaseState::Unreadable;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto closer = [](sqlite3* handle) { sqlite3_close_v2(handle); };
    const std::unique_ptr<sqlite3, decltype(closer)> owner(db, closer);
    if (rc != SQLITE_OK || useStrictQuoting(db) != SQLITE_OK)
        return DatabaseState::Unreadable;
    sqlite3_busy_timeout(db, Connection::kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
        return DatabaseState::Unreadable; // "file is not a database" shows here
    DatabaseState state = DatabaseState::Damaged;
    // One row "ok" when sound; otherwise one row per fault found.
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text && std::string_view(reinterpret_cast<const char*>(text)) == "ok" &&
            sqlite3_step(statement) == SQLITE_DONE)
            state = DatabaseState::Sound;
    } else if (step != SQLITE_CORRUPT && step != SQLITE_DONE) {
        state = DatabaseState::Unreadable;
    }
    sqlite3_finalize(statement);
    return state;
}

} // namespace platform::database
