/*
 * Works out where the data folder lies, creates it on demand and reports free disk space. The
 * environment variable comes first, then HOME, then the user database; the resulting path is
 * normalised before createdFolder() makes it. Nothing is cached, so a changed environment takes
 * effect at the next call.
 */
#include "platform/system/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform::paths {

namespace {

constexpr const char* kHomeVariable = "ORVANTA_HOME";
constexpr const char* kDefaultRelative = ".local/share/orvanta";

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // A user with no entry yields error 0 and a null result, which is reported as ENOENT.
    if (!found || !entry.pw_dir || !*entry.pw_dir)
        fail("no home folder for the data folder", {}, error ? error : ENOENT);
    // pw_dir points into buffer; the conversion to a path copies the text before the buffer goes.
    return entry.pw_dir;
}

// Parents are made as usual; the folder itself only for its owner, since it holds password hashes,
// results and logs.
std::filesystem::path createdFolder(std::filesystem::path folder) {
    if (std::filesystem::is_directory(folder))
        return folder;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path());
    // EEXIST is accepted because another process may create the folder after the check above; the
    // check below still refuses a plain file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create the folder", folder, errno);
    if (!std::filesystem::is_directory(folder))
        fail("not a folder", folder, ENOTDIR);
    return folder;
}

} // namespace

std::filesystem::path dataFolderPlace() {
    const char* override = std::getenv(kHomeVariable);
    std::filesystem::path folder =
        override && *override ? std::filesystem::absolute(override) : homeFolder() / kDefaultRelative;
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path(); // "/tmp/home/" names the same folder as "/tmp/home"
    return folder;
}

std::filesystem::path dataFolder() {
    return createdFolder(dataFolderPlace());
}

std::filesystem::path commonAppDataFolder() {
    // dataFolder() goes first so that the data folder gets its owner-only mode; as a mere parent
    // it would be made with the usual one.
    return createdFolder(dataFolder() / "common");
}

std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::uint64_t freeDiskSpace(const std::filesystem::path& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        fail("cannot read the free disk space", path, errno);
    // Both factors are widened before multiplying: 1000 blocks of 4096 bytes give 4096000.
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

} // namespace platform::paths
