#include "dbmanager/files/DatabaseHolder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace DBMANAGER {

namespace {

std::string programOf(pid_t process) {
    const fs::path folder = fs::path("/proc") / std::to_string(process);
    std::error_code error;
    const fs::path executable = fs::read_symlink(folder / "exe", error);
    if (!error && !executable.filename().empty())
        return executable.filename().string();
    std::string name;
    std::ifstream comm(folder / "comm");
    std::getline(comm, name);
    return name;
}

} // namespace

std::optional<DatabaseHolder> findDatabaseHolder(const fs::path& lockFile) {
    struct stat file {};
    if (::stat(lockFile.c_str(), &file) != 0)
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; a waiter's line has "->" after its number.
    // The device is that of the file system's own numbering, which a layered file system may not show
    // to stat: the inode alone is taken when no line matches both.
    std::ifstream locks("/proc/locks");
    std::optional<DatabaseHolder> sameInode;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        pid_t process = 0;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> process >> device))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != file.st_ino ||
            process <= 0)
            continue;
        // The locker may have ended while a process it started keeps the lock: no name to give then.
        DatabaseHolder holder{process, programOf(process)};
        if (holder.program.empty())
            continue;
        if (makedev(major, minor) == file.st_dev)
            return holder;
        if (!sameInode)
            sameInode = std::move(holder);
    }
    return sameInode;
}

} // namespace DBMANAGER
