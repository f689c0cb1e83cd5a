#pragma once

// The file operations of the database manager on samples.mdb and its archives, all SQLite's own:
// an integrity check stands for the repair, and compaction is VACUUM INTO a new file in the
// destination's folder, checked and flushed, then renamed over the destination, so that the
// destination is at every moment either the old file or the whole new one.
// Failures throw DatabaseFileError; SQLite's own failures are nested in it.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace DBMANAGER {

class DatabaseFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws when the file is missing, not a database, or its integrity check finds faults.
void checkIntegrity(const std::filesystem::path& file);

// Writes a compacted copy of source to destination, replacing what is there. source may equal
// destination (compaction in place). Before a file is replaced, every change of its write-ahead
// log is written into it; a log that another program keeps busy stops the operation, since
// replacing the file under it could lose its changes.
void compactInto(const std::filesystem::path& source, const std::filesystem::path& destination);

// True when the file system of the folder has fewer bytes free for this user than needed; false
// when they suffice or the free space cannot be read.
bool isDiskSpaceShort(const std::filesystem::path& folder, std::uintmax_t bytesNeeded);

// A name that stays inside its folder: not empty, no separator of either kind, not "." or "..".
bool isPlainFileName(const std::wstring& name);

// Copies each named file that can be read from one folder to the other (created or replaced).
// Names that are not plain file names are skipped, and so is a file that cannot be read. With
// removeSources each file copied is then deleted from its first folder. Returns the names copied.
std::vector<std::wstring> copyCompanionFiles(const std::vector<std::wstring>& names,
                                             const std::filesystem::path& fromFolder,
                                             const std::filesystem::path& toFolder);
void removeCompanionFiles(const std::vector<std::wstring>& names, const std::filesystem::path& folder);

} // namespace DBMANAGER
