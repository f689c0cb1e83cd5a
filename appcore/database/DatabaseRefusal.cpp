#include "appcore/database/DatabaseRefusal.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/CArchiveWindow.h"

#include <sqlite3.h>

namespace APPCORE {

std::optional<std::wstring> knownRefusal(int primaryCode) {
    switch (primaryCode) {
    case SQLITE_FULL:
        return loadCoreText(kWaitsDiskFull);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return loadCoreText(kWaitsLocked);
    case SQLITE_READONLY:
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
