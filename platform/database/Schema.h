#pragma once

#include "platform/system/Export.h"

#include <filesystem>
#include <stop_token>
#include <string_view>

namespace platform::database {

class Connection;

// The text of schema.sql, built into the library: it creates the empty tables of samples.mdb.
ORVANTA_EXPORT std::string_view schemaSql();

// Runs schema text on the connection in one transaction: either every table is created or none.
ORVANTA_EXPORT void applySchema(Connection& connection, std::string_view sql);
// The same with the text read from a file (UTF-8).
ORVANTA_EXPORT void applySchemaFile(Connection& connection, const std::filesystem::path& sqlFile);

// Brings a database made by an earlier release up to the built-in schema's indexes and its log of
// the VI links (empty at first, with the triggers that keep it), drops the log's entries of rows
// the file no longer holds, and switches a file still in the rollback journal mode to WAL; the
// tables of the rows are left as they are. What is missing is looked for by reading first: a file
// that lacks nothing is neither written nor locked for writing, so another program's write does not
// make it fail. Throws DatabaseError (a file without a Samples table, for one).
ORVANTA_EXPORT void upgradeSchema(Connection& connection);

// Creates a new database file at an absolute path with the built-in schema. Refuses a path where a
// file exists already, so an existing database is never touched. Throws DatabaseError.
ORVANTA_EXPORT void createDatabase(const std::filesystem::path& file);

// What a look at a database file before use finds. Nothing is written to the file.
enum class DatabaseState {
    Sound,       // opens, and its integrity check (quick_check) passes
    Missing,     // no file there (or a folder) in a folder that is there
    Empty,       // a file of no bytes: not a database, and never made into an empty one
    Unreadable,  // not a database, or no file of its own (a device, a socket)
    Damaged,     // the integrity check finds faults
    DiskFull,    // sound, but its disk has no room for what opening it for work needs
    Unreachable, // cannot be read now for a cause of the system: its folder is not there or may not
                 // be entered, a read fails
    Busy,        // cannot be read now: another program keeps it locked past the busy time-out
};
// systemError, when given, is set to the system's error number behind DiskFull and Unreachable
// (ENOSPC, ENOENT for a folder that is not there, EACCES, EIO, ...), else to 0. It waits for another
// program's lock as a connection does (twice, at most): a caller that must not wait that long runs it
// on a thread of its own, whose stop ends the wait and the check at once (the answer then means
// nothing).
ORVANTA_EXPORT DatabaseState checkDatabase(const std::filesystem::path& file, int* systemError = nullptr,
                                           const std::stop_token& stop = {});

} // namespace platform::database
