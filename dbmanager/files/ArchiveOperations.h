#pragma once

// Moving old rows of the working database into an archive file, and reading an archive back.
//
// Both work in transactions on the working database with the archive ATTACHed (its path bound as a
// value): rows leave the working database only after a check in the same transaction has found
// every one of them in the archive, and any failure rolls the whole step back, so that no row is
// ever in neither file. The Errors table has no row identity and may hold equal rows: an import
// adds each archive row unless the working database holds as many rows equal to it already.
// Companion files are never one of the database files (the working database, its backup, the
// archive, and their logs).
//
// Failures throw DatabaseFileError (file operations) or platform::database::DatabaseError.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace DBMANAGER {

struct ArchiveRequest {
    std::filesystem::path working;
    std::filesystem::path archive;
    // The newest time stamp that is archived, "YYYY-MM-DD HH:MM:SS" (four-digit year), local time.
    std::string cutoff;
    bool removeFromWorking = false;
};

// The companion files the rows name (Spare String 2 of the rows whose Known Viscosity is -3),
// distinct, empty ones left out, at most 10,000. With a cut-off only rows up to it.
std::vector<std::wstring> companionFileNames(const std::filesystem::path& database, const std::string* cutoff);

// Makes the archive: a compacted copy of the working database pruned to the rows up to the cut-off
// (also the rows without a time stamp go) and without the users. With removeFromWorking those
// rows then leave the working database. The working database must not be the archive (checked by the caller).
// Returns how many rows the archive holds (Samples and Errors together): none when nothing was as old.
std::int64_t archiveOldRows(const ArchiveRequest& request);

// What an import did with the archive's rows (Samples and Errors together).
struct ImportCounts {
    std::int64_t restored = 0; // missing from the working database, added
    std::int64_t kept = 0;     // held by the working database already, left as it has them
};

// Puts back the archive's rows that the working database lacks: a Samples row whose GUID the working
// database holds stays as it is there (it may have been edited or matched since the archive was
// made), and error rows the working database already holds are not added again. Restored rows make
// no entries in the log of the VI links: their pairs were linked before they were archived. An
// archive whose tables lack a column of the working database's is refused.
ImportCounts importArchiveRows(const std::filesystem::path& working, const std::filesystem::path& archive);

} // namespace DBMANAGER
