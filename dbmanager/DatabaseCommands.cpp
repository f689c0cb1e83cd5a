#include "dbmanager/DatabaseCommands.h"

#include "dbmanager/DbStrings.h"
#include "dbmanager/files/ArchiveOperations.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/files/FileAccess.h"
#include "platform/database/DatabaseError.h"
#include "platform/system/Format.h"

#include <locale>

namespace fs = std::filesystem;

namespace DBMANAGER {

namespace {

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The failure's text and those of the failures nested in it.
std::wstring describe(const std::exception& error) {
    std::wstring text = widen(error.what());
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        const std::wstring inner = describe(cause);
        if (text.find(inner) == std::wstring::npos)
            text += L"\n" + inner;
    } catch (...) {
    }
    return text;
}

// Runs one step; a failure is shown and ends the command.
template <class Step> bool attempt(CommandReporter& reporter, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        reporter.failure(describe(error));
        return false;
    }
}

void restoreAccess(FileAccessKeeper& access, CommandReporter& reporter) {
    if (!access.restore())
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
    FileAccessKeeper access(working);
    reporter.status(kRepairingString);
    bool done = attempt(reporter, [&] { checkIntegrity(working); });
    if (done) {
        reporter.status(kCopyingString);
        done = attempt(reporter, [&] {
            archiveOldRows({working, choice.archive, choice.cutoff, choice.removeFromWorking});
        });
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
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
    const fs::path folder = backup.parent_path();
    if (isDiskSpaceShort(folder, sizeOf(working) + sizeOf(archive))) {
        reporter.message(kDiskShortString);
        reporter.status(kReadyString);
        return false;
    }
    FileAccessKeeper access(working);
    reporter.status(kBackingUpString);
    bool done = attempt(reporter, [&] { checkIntegrity(working); }) &&
                attempt(reporter, [&] { compactInto(working, backup); });
    ImportCounts counts;
    if (done) {
        reporter.status(kImportingString);
        try {
            counts = importArchiveRows(working, archive);
        } catch (const std::exception& error) {
            // The working database is as it was; REPAIR.MDB stays as its backup.
            reporter.message(kDatabaseInUseString);
            reporter.failure(describe(error));
            done = false;
        }
    }
    if (done) {
        reporter.status(kCompactingString);
        // A failed final compaction leaves the imported rows in an uncompacted file: not a failure
        // of the import.
        attempt(reporter, [&] { compactInto(working, working); });
        std::error_code ignored;
        fs::remove(backup, ignored);
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
    if (done)
        reporter.information(platform::format::formatPositional(std::locale::classic(),
                                                                programString(kImportCountsString), counts.restored,
                                                                counts.kept));
    return done;
}

bool repairAndCompact(const fs::path& working, CommandReporter& reporter) {
    FileAccessKeeper access(working);
    reporter.status(kRepairingString);
    bool done = attempt(reporter, [&] { checkIntegrity(working); });
    if (done) {
        reporter.status(kCompactingString);
        done = attempt(reporter, [&] { compactInto(working, working); });
    }
    restoreAccess(access, reporter);
    reporter.status(kReadyString);
    return done;
}

} // namespace DBMANAGER
