/*
 * Turns off SQLite's reading of double-quoted words as strings, for DML then DDL, stopping at a
 * failure.
 */
#include "platform/database/StrictQuoting.h"

#include <sqlite3.h>

namespace platform::database {

int useStrictQuoting(sqlite3* db) {
    const int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    return rc != SQLITE_OK ? rc : sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

} // namespace platform::database
