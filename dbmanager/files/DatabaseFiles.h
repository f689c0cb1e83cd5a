#pragma once

// The file operations of the database manager on samples.mdb and its archives, all SQLite's own:
// an integrity check stands for the repair; a compacted copy is VACUUM INTO a new file in the
// destination's folder, checked and flushed, then renamed over the destination, so that the
// destination is at every moment either the old file or the whole new one; compaction in place is
// VACUUM, which keeps the file and waits for the other programs' locks on it.
// Failures throw DatabaseFileError; SQLite's own failures are nested in it.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace DBMANAGER {

// What a failure comes to for the user, who is told that and not the failure's own words.
enum class FailureKind {
    Other,
    DiskFull,
    InUse,      // another program keeps the file busy
    Damaged,    // not a database, or its integrity check finds faults
    CannotWrite // cannot be opened, read or written (missing, no permission, a read-only disk)
};

class DatabaseFileError : public std::runtime_error {
public:
    explicit DatabaseFileError(const std::string& what, FailureKind kind = FailureKind::Other)
        : std::runtime_error(what), m_kind(kind) {}
    FailureKind kind() const noexcept { return m_kind; }

private:
    FailureKind m_kind;
};

// The kind of a failure: its own, or the first known one of the failures nested in it (the engine's
// result codes and the system's error numbers included).
FailureKind failureKindOf(const std::exception& error);

// Throws when the file is missing, not a database, or its integrity check finds faults.
void checkIntegrity(const std::filesystem::path& file);

// The backup an import makes of the working database, in the working database's folder.
constexpr char kBackupFileName[] = "REPAIR.MDB";
std::filesystem::path backupFileOf(const std::filesystem::path& working);

// Writes a compacted copy of source to destination, replacing what is there; the copy gets the
// source's permission bits. Before a file is replaced, every change of its write-ahead log is
// written into it; a log that another program keeps busy stops the operation, since replacing the
// file under it could lose its changes. When source and destination are the same file it is
// compacted in place instead: the file stays, so that connections other programs keep open on it
// go on reading and writing the compacted database.
void compactInto(const std::filesystem::path& source, const std::filesystem::path& destination);

// True when the file system of the folder has fewer bytes free for this user than needed; false
// when they suffice or the free space cannot be read.
bool isDiskSpaceShort(const std::filesystem::path& folder, std::uintmax_t bytesNeeded);

// A name that stays inside its folder: not empty, no separator of either kind, not "." or "..".
bool isPlainFileName(const std::wstring& name);

// Database files and their logs (-wal, -shm, -journal), which no companion file may be: a row
// names its companion freely, and copying over, moving or deleting one of these would destroy a
// database. A file is one of them by its name (letter case aside) in the database's folder or as
// the same file under another path (a link).
class DatabaseFileSet {
public:
    explicit DatabaseFileSet(const std::vector<std::filesystem::path>& databases);
    bool holds(const std::filesystem::path& file) const;

private:
    std::vector<std::filesystem::path> m_files;
};

// Copies each named file that can be read from one folder to the other (created or replaced).
// Names that are not plain file names are skipped, and so are a file that cannot be read and a
// source or destination that is one of the database files. Returns the names copied.
std::vector<std::wstring> copyCompanionFiles(const std::vector<std::wstring>& names,
                                             const std::filesystem::path& fromFolder,
                                             const std::filesystem::path& toFolder,
                                             const DatabaseFileSet& databaseFiles);
// Deletes the named files from the folder, except any that is one of the database files.
void removeCompanionFiles(const std::vector<std::wstring>& names, const std::filesystem::path& folder,
                          const DatabaseFileSet& databaseFiles);

} // namespace DBMANAGER
