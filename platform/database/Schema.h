#pragma once

#include "platform/system/Export.h"

#include <filesystem>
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
// the VI links (empty at first, with the triggers that keep it), and drops the log's entries of rows
// the file no longer holds; the tables of the rows are left as they are. Safe to run on every open: what exists already is kept. Throws DatabaseError
// (a file without a Samples table, for one).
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
                 // be entered, a read fails, another program keeps it locked
};
// systemError, when given, is set to the system's error number behind DiskFull and Unreachable
// (ENOSPC, ENOENT for a folder that is not there, EACCES, EIO, ...), else to 0.
ORVANTA_EXPORT DatabaseState checkDatabase(const std::filesystem::path& file, int* systemError = nullptr);

} // namespace platform::database
