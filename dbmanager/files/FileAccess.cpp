#include "dbmanager/files/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace DBMANAGER {

std::optional<FileAccess> readFileAccess(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileAccess{status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

bool writeFileAccess(const std::filesystem::path& file, const FileAccess& access) {
    bool ok = true;
    const std::optional<FileAccess> now = readFileAccess(file);
    if (!now)
        return false;
    // chown only when something differs: an ordinary user may not call it even to change nothing.
    if ((now->owner != access.owner || now->group != access.group) &&
        ::chown(file.c_str(), access.owner, access.group) != 0)
        ok = false;
    // Nor chmod, which only the owner may call: another user of a shared folder works on the file too.
    if (now->mode != access.mode && ::chmod(file.c_str(), access.mode) != 0)
        ok = false;
    return ok;
}

FileAccessKeeper::FileAccessKeeper(std::filesystem::path file)
    : m_file(std::move(file)), m_saved(readFileAccess(m_file)) {}

FileAccessKeeper::~FileAccessKeeper() {
    restore();
}

bool FileAccessKeeper::restore() {
    if (!m_restored)
        m_restored = m_saved && writeFileAccess(m_file, *m_saved);
    return *m_restored;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

} // namespace DBMANAGER
