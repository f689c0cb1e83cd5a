#pragma once

// A database file's owner, group and mode, saved before a command works on the working database
// and put back after it; a command that cannot put them back says so.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace DBMANAGER {

struct FileAccess {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0; // permission bits only
};

// Nothing when the file cannot be looked at.
std::optional<FileAccess> readFileAccess(const std::filesystem::path& file);
// Gives the file that owner, group and mode; false when either could not be set.
bool writeFileAccess(const std::filesystem::path& file, const FileAccess& access);

// Saves a file's access when made and puts it back when restore() is called or, at the latest, when
// it goes, so that every way out of an operation (a failure or an exception included) restores it.
class FileAccessKeeper {
public:
    explicit FileAccessKeeper(std::filesystem::path file);
    ~FileAccessKeeper();
    FileAccessKeeper(const FileAccessKeeper&) = delete;
    FileAccessKeeper& operator=(const FileAccessKeeper&) = delete;

    bool saved() const { return m_saved.has_value(); }
    // False when nothing was saved or it could not be written back. Only the first call acts.
    bool restore();

private:
    std::filesystem::path m_file;
    std::optional<FileAccess> m_saved;
    std::optional<bool> m_restored;
};

// The same file: the same device and inode, whatever the spelling of the two paths. False when
// either does not exist.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace DBMANAGER
