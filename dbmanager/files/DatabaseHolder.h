#pragma once

// Who holds a database: the program whose process has the exclusive flock on its side file
// "<database>.lock" (the hold DatabaseLock takes), as the system's table of locks tells it.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace DBMANAGER {

struct DatabaseHolder {
    pid_t process = 0;
    std::string program; // the name of its executable file
};

// Nothing when no process holds a lock on the file, or the system does not say which one does (a
// process of another namespace, or one that has ended while a process it started keeps the lock).
std::optional<DatabaseHolder> findDatabaseHolder(const std::filesystem::path& lockFile);

} // namespace DBMANAGER
