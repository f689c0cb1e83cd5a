#pragma once

// Internal to the database layer: settings of every SQLite handle it opens.

struct sqlite3;

namespace platform::database {

// A double-quoted word becomes a name only, never a string: SQLite would otherwise read a quoted
// name that matches no column as the text between the quotes, and a statement over a table that
// lacks the column would store the name as a value instead of failing. Returns SQLite's code.
int useStrictQuoting(sqlite3* db);

} // namespace platform::database
