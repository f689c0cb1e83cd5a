/*
 * Turns SQLite result codes and lock file errors into texts for the user, loaded from the core
 * strings. Most codes map straight to one text; for a read-only database, knownRefusal looks for a
 * closer cause first: a refused hold on the database, then a failed upgrade, then the plain text.
 * Nothing is kept here between calls, so the answer follows what the archive manager and
 * CArchiveWindow say at that moment.
 */
#include "appcore/database/DatabaseRefusal.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/CArchiveWindow.h"
#include "platform/system/Format.h"
#include "platform/system/SharedFolder.h"

#include <sqlite3.h>

#include <locale>
#include <sys/stat.h>
#include <system_error>

namespace APPCORE {

namespace {

// A read-only file while this program was refused the hold: what it changes nothing for.
std::optional<std::wstring> unheldRefusal() {
    ArchiveManager* archives = GetArchiveManager();
    if (!archives || !archives->holdRefused())
        return std::nullopt;
    const std::wstring why = archives->holdRefusal();
    if (why.empty()) // another program holds it
        return loadCoreText(kWaitsLocked);
    // The file name is appended as it is, so the path is right only if the archive directory ends
    // with a separator.
    return platform::format::formatW(std::locale::classic(), loadCoreText(kWaitsUnheld),
                                     archives->getArchiveDirectory() + L"samples.mdb.lock", why);
}

} // namespace

std::wstring lockFileRefusal(const std::filesystem::path& lockFile, int error) {
    const std::wstring reason = platform::format::utf8ToWide(std::generic_category().message(error));
    struct stat status {};
    // lstat does not follow a symbolic link, so the owner and mode told are those of the link
    // itself. If the file cannot be looked at, the system's reason stands alone.
    if (::lstat(lockFile.c_str(), &status) != 0)
        return reason;
    return platform::format::formatW(std::locale::classic(), loadCoreText(kLockFileOwnerAndMode), reason,
                                     platform::format::utf8ToWide(platform::files::ownerName(status.st_uid)),
                                     platform::format::utf8ToWide(platform::files::modeText(status.st_mode)));
}

// Expects the primary code: an extended one such as 517 (SQLITE_BUSY_SNAPSHOT, 5 + 2 * 256)
// matches no case and gives nothing.
std::optional<std::wstring> knownRefusal(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_FULL:
        return loadCoreText(kWaitsDiskFull);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return loadCoreText(kWaitsLocked);
    case SQLITE_READONLY:
        // The order matters: a refused hold is told before any upgrade failure. The upgrade's code
        // is then explained by calling this function again, and leaving out SQLITE_READONLY there
        // keeps that call from repeating without end.
        if (std::optional<std::wstring> unheld = unheldRefusal())
            return unheld;
        // This program refuses its own changes while the file's upgrade fails: that failure is why.
        if (const std::optional<int> upgrade = CArchiveWindow::upgradeFailure();
            upgrade && *upgrade != SQLITE_READONLY)
            return knownRefusal(*upgrade).value_or(loadCoreText(kWaitsCannotWrite));
        return loadCoreText(kWaitsReadOnly);
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_PERM:
        return loadCoreText(kWaitsCannotOpen);
    default:
        return std::nullopt;
    }
}

} // namespace APPCORE
