#include "platform/system/SharedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <iomanip>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::files {

namespace {

// Never waits for a writer (a FIFO in its place) and never follows a link (one pointing at a file of
// the user's elsewhere, laid by whoever may write the shared folder).
constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The permission bits after the folder's: the owner's always, the group's as the folder's where the
// group may write the folder, of the bits `possible`; the others' never.
mode_t bitsAfter(const std::filesystem::path& folder, mode_t owner, mode_t possible) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IWGRP) == 0)
        return owner;
    return owner | (status.st_mode & possible & S_IRWXG);
}

// Makes the file, shared as its folder; -1 with errno when it could not, EEXIST when another process
// made it first.
int makeLockFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
    if (fd >= 0)
        shareLikeFolder(fd, folderOf(file), sharedFileMode(folderOf(file)));
    return fd;
}

} // namespace

mode_t sharedFileMode(const std::filesystem::path& folder) {
    return bitsAfter(folder, S_IRUSR | S_IWUSR, S_IRGRP | S_IWGRP);
}

void shareLikeFolder(int fd, const std::filesystem::path& folder, mode_t mode) {
    struct stat folderStatus {};
    struct stat made {};
    if (::stat(folder.c_str(), &folderStatus) != 0 || ::fstat(fd, &made) != 0)
        return;
    // A folder without its set-group-ID bit gives new files the maker's own group, which the
    // folder's other users need not share. A group the maker is no member of is not given.
    if ((folderStatus.st_mode & S_IWGRP) && made.st_gid != folderStatus.st_gid)
        (void)::fchown(fd, uid_t(-1), folderStatus.st_gid);
    // After the group: a change of group may clear the set-group-ID bit a folder takes over.
    (void)::fchmod(fd, mode | (made.st_mode & S_ISGID));
}

bool makeSharedFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST)
            return false;
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) // a folder there, or a link to one, as before
            return false;
        errno = S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(status.st_mode);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::filesystem::path parent = folderOf(folder);
    shareLikeFolder(fd, parent, bitsAfter(parent, S_IRWXU, S_IRWXG));
    ::close(fd);
    return true;
}

LockFileDescriptor openLockFile(const std::filesystem::path& file) {
    LockFileDescriptor result;
    for (int attempt = 0; attempt < 8; ++attempt) {
        result.fd = ::open(file.c_str(), O_RDWR | kFlags);
        if (result.fd >= 0) {
            result.writable = true;
            break;
        }
        result.error = errno;
        if (result.error == ENOENT) {
            result.fd = makeLockFile(file);
            if (result.fd >= 0) {
                result.writable = true;
                break;
            }
            result.error = errno;
            if (result.error == EEXIST)
                continue; // made by another process in between: opened as it is
            return result;
        }
        if (result.error != EACCES && result.error != EPERM && result.error != EROFS)
            return result;
        // Another user's lock file the user may only read, or one on a read-only disk.
        result.fd = ::open(file.c_str(), O_RDONLY | kFlags);
        if (result.fd < 0)
            return result; // with the error of the open for writing: why the file cannot be had
        break;
    }
    if (result.fd < 0)
        return result;
    // A folder opens for reading: it is no lock file.
    struct stat status {};
    if (::fstat(result.fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(result.fd);
        return LockFileDescriptor{-1, false, EISDIR};
    }
    result.error = 0;
    return result;
}

std::string ownerName(uid_t user) {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && entry.pw_name &&
        *entry.pw_name)
        return entry.pw_name;
    return std::to_string(user);
}

std::string modeText(mode_t mode) {
    std::ostringstream text;
    text << std::oct << std::setw(4) << std::setfill('0') << (mode & 07777);
    return text.str();
}

} // namespace platform::files
