#include "appcore/database/DatabaseRefusal.h"

#include "appcore/common/CoreStrings.h"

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
