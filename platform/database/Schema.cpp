#include "platform/database/Schema.h"

#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Transaction.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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
        Connection connection(file);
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

} // namespace platform::database
