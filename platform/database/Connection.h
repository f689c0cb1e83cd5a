#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

struct sqlite3;

namespace platform::database {

// One open connection to a database file, closed by the destructor. A connection is used by one
// thread at a time.
//
// Every connection runs with foreign keys enforced and a busy time-out, so a writer that meets
// another connection's write transaction waits for it instead of failing. Opening writes nothing:
// the file keeps its journal mode (files this release makes, and files it upgrades, are in WAL mode,
// which lets readers go on while one connection writes).
class ORVANTA_EXPORT Connection {
public:
    enum class OpenMode {
        ReadWrite,       // the file must exist and hold a database: a file of no bytes is refused
        ReadWriteCreate, // an empty database is made when the file is missing or has no bytes
        // As ReadWrite, but the file stays locked to this connection for its whole life and the log's
        // index is kept in the connection's memory instead of the shared index file beside the
        // database: it opens a file whose disk has no room left for that index (reads go on; writes
        // fail as the disk does). Other connections wait for it, so it is kept open briefly.
        ReadWriteAlone,
    };

    static constexpr int kBusyTimeoutMs = 5000;

    // Opens the file at an absolute path; a relative path is refused, because it would depend on
    // whatever the process's current directory happens to be. Throws DatabaseError.
    explicit Connection(const std::filesystem::path& file, OpenMode mode = OpenMode::ReadWrite);
    ~Connection();

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs fixed SQL text, which may hold several statements (schema, pragmas, transaction control).
    // Takes no values: anything that carries outside data goes through Statement with bound values.
    void execute(std::string_view sql);

    // Rows changed by the most recent INSERT, UPDATE or DELETE, and the rowid of the last insert.
    std::int64_t changes() const;
    std::int64_t lastInsertRowId() const;
    // True while a transaction is open on this connection.
    bool inTransaction() const;

    const std::filesystem::path& path() const noexcept { return m_path; }

    // Closes a connection whose file was moved, deleted or replaced while it was open. What it
    // committed still goes into the file it opened, through its own handles, and nothing is deleted
    // by name: the files now at the path (another database's log among them) are not its own.
    // Without moveCommitted, as for a file emptied in place, the file is not written to at all.
    void closeDetached(bool moveCommitted) noexcept;

private:
    friend class Statement;

    void close() noexcept;

    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
};

} // namespace platform::database
