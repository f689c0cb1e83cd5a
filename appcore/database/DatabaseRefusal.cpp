#include "appcore/database/DatabaseRefusal.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/CArchiveWindow.h"
#include "platform/system/Format.h"

#include <sqlite3.h>

#include <iomanip>
#include <locale>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace APPCORE {

namespace {

// The user's name, or the number where the system knows no name for it.
std::string userName(uid_t user) {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && entry.pw_name &&
        *entry.pw_name)
        return entry.pw_name;
    return std::to_string(user);
}

// A read-only file while this program was refused the hold: what it changes nothing for.
std::optional<std::wstring> unheldRefusal() {
    ArchiveManager* archives = GetArchiveManager();
    if (!archives || !archives->holdRefused())
        return std::nullopt;
    const std::wstring why = archives->holdRefusal();
    if (why.empty()) // another program holds it
        return loadCoreText(kWaitsLocked);
    return platform::format::formatW(std::locale::classic(), loadCoreText(kWaitsUnheld),
                                     archives->getArchiveDirectory() + L"samples.mdb.lock", why);
}

} // namespace

std::wstring lockFileRefusal(const std::filesystem::path& lockFile, int error) {
    const std::wstring reason = platform::format::utf8ToWide(std::generic_category().message(error));
    struct stat status {};
    if (::lstat(lockFile.c_str(), &status) != 0)
        return reason;
    std::ostringstream mode;
    mode << std::oct << std::setw(4) << std::setfill('0') << (status.st_mode & 07777);
    return platform::format::formatW(std::locale::classic(), loadCoreText(kLockFileOwnerAndMode), reason,
                                     platform::format::utf8ToWide(userName(status.st_uid)),
                                     platform::format::utf8ToWide(mode.str()));
}

std::optional<std::wstring> knownRefusal(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_FULL:
        return loadCoreText(kWaitsDiskFull);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return loadCoreText(kWaitsLocked);
    case SQLITE_READONLY:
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
