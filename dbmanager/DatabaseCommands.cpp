#include "dbmanager/DatabaseCommands.h"

#include "appcore/database/DatabaseLock.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/files/ArchiveOperations.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/files/DatabaseHolder.h"
#include "dbmanager/files/FileAccess.h"
#include "platform/system/Format.h"
#include "platform/system/SharedFolder.h"

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <locale>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace DBMANAGER {

namespace {

namespace format = platform::format;

std::wstring shown(const fs::path& file) {
    return format::utf8ToWide(file.string());
}

// Below this many free bytes a disk is full for the commands: the engine may tell a full disk as a
// file it cannot make or write (its shared-memory file, say) rather than as a full disk.
constexpr std::uintmax_t kFullDiskRoom = 1 << 20;

// The folders of the files a command writes.
using Folders = std::vector<fs::path>;

Folders foldersOf(std::initializer_list<fs::path> files) {
    Folders folders;
    for (const fs::path& file : files)
        folders.push_back(fs::absolute(file).parent_path());
    return folders;
}

// The user's words for a failure: what it comes to, or the program's general text for a failure of no
// known kind.
std::wstring failureText(const std::exception& error, const Folders& written) {
    FailureKind kind = failureKindOf(error);
    if (kind == FailureKind::CannotWrite || kind == FailureKind::Other)
        for (const fs::path& folder : written)
            if (isDiskSpaceShort(folder, kFullDiskRoom))
                kind = FailureKind::DiskFull;
    switch (kind) {
    case FailureKind::DiskFull:
        return programString(kDiskFullString);
    case FailureKind::InUse:
        return programString(kFileBusyString);
    case FailureKind::Damaged:
        return programString(kDamagedString);
    case FailureKind::CannotWrite:
        return programString(kCannotWriteString);
    case FailureKind::Other:
        break;
    }
    return programString(kDatabaseInUseString);
}

// Runs one step; a failure is shown and ends the command.
template <class Step> bool attempt(CommandReporter& reporter, const Folders& written, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        reporter.failure(failureText(error, written));
        return false;
    }
}

fs::path lockFileOf(const fs::path& working) {
    return working.string() + ".lock";
}

std::wstring heldElsewhereText(const fs::path& working) {
    const std::optional<DatabaseHolder> holder = findDatabaseHolder(lockFileOf(working));
    return holder ? format::formatPositional(std::locale::classic(), programString(kHeldByString),
                                             shown(working), format::utf8ToWide(holder->program),
                                             std::int64_t{holder->process})
                  : format::formatPositional(std::locale::classic(), programString(kHeldElsewhereString),
                                             shown(working));
}

// What the user may do about a lock file that cannot be had, by what stands at its place: a file
// the user may not read (taking the lock needs no more), something else (a folder, a link), or
// nothing, in a folder the user may not make files in.
std::wstring lockFileAdvice(const fs::path& lockFile) {
    struct stat status {};
    if (::lstat(lockFile.c_str(), &status) != 0)
        return format::formatPositional(std::locale::classic(), programString(kLockFolderAdvice),
                                        shown(fs::absolute(lockFile).parent_path()));
    return programString(S_ISREG(status.st_mode) ? kLockFileUnreadableAdvice : kLockFileReplacedAdvice);
}

// A lock file the manager cannot open or lock (another user's it may not read, a folder in its place)
// proves no other program, but excludes none either: one run by the lock file's owner may hold it.
// The main program changes nothing then; nor does the manager. The owner and mode say whose file it
// is.
std::wstring lockFileRefusedText(const DatabaseLock& hold, const fs::path& working) {
    const fs::path lockFile = lockFileOf(working);
    const std::wstring reason = format::utf8ToWide(std::generic_category().message(hold.error()));
    const std::wstring advice = lockFileAdvice(lockFile);
    // What stands there, a link too: the lock is never taken through one.
    if (struct stat status{}; ::lstat(lockFile.c_str(), &status) == 0)
        return format::formatPositional(
            std::locale::classic(), programString(kLockFileRefusedString), shown(lockFile), reason,
            format::utf8ToWide(platform::files::ownerName(status.st_uid)),
            format::utf8ToWide(platform::files::modeText(status.st_mode)), shown(working), advice);
    return format::formatPositional(std::locale::classic(), programString(kLockFileUnreachableString),
                                    shown(lockFile), reason, shown(working), advice);
}

// True, once the user has been told why, when the command may not work on the database: another
// program holds it, or its lock file cannot be had. A database whose folder does not exist has no
// lock file to take and nothing to guard: the command goes on and tells that the file is missing.
bool holdRefused(const DatabaseLock& hold, const fs::path& working, CommandReporter& reporter) {
    if (hold.held())
        return false;
    std::error_code ignored;
    if (!hold.inUseElsewhere() && hold.error() == ENOENT &&
        fs::status(fs::absolute(working).parent_path(), ignored).type() == fs::file_type::not_found)
        return false;
    reporter.failure(hold.inUseElsewhere() ? heldElsewhereText(working) : lockFileRefusedText(hold, working));
    reporter.status(kReadyString);
    return true;
}

// Said only where the working file's access was read at the start and could not be put back: a
// working database that is not there had none to keep.
void restoreAccess(FileAccessKeeper& access, CommandReporter& reporter) {
    if (access.saved() && !access.restore())
        reporter.message(kAccessNotRestoredString);
}

std::uintmax_t sizeOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

} // namespace

bool archiveOldData(const fs::path& working, const ArchiveChoice& choice, CommandReporter& reporter) {
    if (sameFile(working, choice.archive)) {
        reporter.message(kSameFileString);
        return false;
    }
    const DatabaseLock hold(working);
    if (holdRefused(hold, working, reporter))
        return false;
    const Folders written = foldersOf({working, choice.archive});
    FileAccessKeeper access(working);
    reporter.status(kRepairingString);
    bool done = attempt(reporter, written, [&] { checkIntegrity(working); });
    std::int64_t archived = 0;
    if (done) {
        reporter.status(kCopyingString);
        done = attempt(reporter, written, [&] {
            archived = archiveOldRows({working, choice.archive, choice.cutoff, choice.removeFromWorking});
        });
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
    if (done)
        reporter.information(
            format::formatPositional(std::locale::classic(),
                                     programString(archived == 0              ? kNothingArchivedString
                                                   : choice.removeFromWorking ? kArchivedAndRemovedString
                                                                              : kArchivedString),
                                     format::utf8ToWide(choice.cutoff), shown(choice.archive)));
    return done;
}

bool importArchive(const fs::path& working, const fs::path& archive, CommandReporter& reporter) {
    if (sameFile(working, archive)) {
        reporter.message(kSameFileString);
        return false;
    }
    const fs::path backup = backupFileOf(working);
    if (sameFile(archive, backup)) {
        reporter.message(kBackupChosenString);
        return false;
    }
    const DatabaseLock hold(working);
    if (holdRefused(hold, working, reporter))
        return false;
    const fs::path folder = backup.parent_path();
    if (isDiskSpaceShort(folder, sizeOf(working) + sizeOf(archive))) {
        reporter.message(kDiskShortString);
        reporter.status(kReadyString);
        return false;
    }
    FileAccessKeeper access(working);
    reporter.status(kBackingUpString);
    const Folders written = foldersOf({working});
    bool done = attempt(reporter, written, [&] { checkIntegrity(working); }) &&
                attempt(reporter, written, [&] { compactInto(working, backup); });
    ImportCounts counts;
    if (done) {
        reporter.status(kImportingString);
        try {
            counts = importArchiveRows(working, archive);
        } catch (const std::exception& error) {
            // The working database is as it was; REPAIR.MDB stays as its backup.
            reporter.failure(failureText(error, written));
            done = false;
        }
    }
    if (done) {
        reporter.status(kCompactingString);
        // A failed final compaction leaves the imported rows in an uncompacted file: not a failure
        // of the import.
        attempt(reporter, written, [&] { compactInto(working, working); });
        std::error_code ignored;
        fs::remove(backup, ignored);
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
    if (done)
        reporter.information(format::formatPositional(
            std::locale::classic(), programString(kImportCountsString), counts.restored, counts.kept));
    return done;
}

bool repairAndCompact(const fs::path& working, CommandReporter& reporter) {
    const DatabaseLock hold(working);
    if (holdRefused(hold, working, reporter))
        return false;
    const Folders written = foldersOf({working});
    FileAccessKeeper access(working);
    reporter.status(kRepairingString);
    bool done = attempt(reporter, written, [&] { checkIntegrity(working); });
    if (done) {
        reporter.status(kCompactingString);
        done = attempt(reporter, written, [&] { compactInto(working, working); });
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
    if (done)
        reporter.information(
            format::formatPositional(std::locale::classic(), programString(kRepairedString), shown(working)));
    return done;
}

bool workingDatabaseFree(const fs::path& working, CommandReporter& reporter) {
    const DatabaseLock hold(working);
    return !holdRefused(hold, working, reporter);
}

} // namespace DBMANAGER
