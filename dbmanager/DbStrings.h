#pragma once

// The program's string table (resources/strings.<lang>.txt).

#include <string>

namespace DBMANAGER {

constexpr unsigned kFrameTitleString = 128;
constexpr unsigned kFileFilterString = 130;
constexpr unsigned kImportTitleString = 131;
constexpr unsigned kDatabaseInUseString = 500;
constexpr unsigned kRepairingString = 501;
constexpr unsigned kCompactingString = 502;
constexpr unsigned kBackingUpString = 503;
constexpr unsigned kPreparingImportString = 504;
constexpr unsigned kImportingString = 505;
constexpr unsigned kCopyingString = 506;
constexpr unsigned kRemovingString = 507;
constexpr unsigned kDiskShortString = 508;
constexpr unsigned kSameFileString = 509;
constexpr unsigned kAccessNotRestoredString = 510;
constexpr unsigned kNoCoreString = 511;
constexpr unsigned kAboutVersionString = 512;
constexpr unsigned kBackupChosenString = 513;
constexpr unsigned kImportCountsString = 514; // %1%: rows restored, %2%: rows kept
constexpr unsigned kHeldByString = 515;       // %1%: the database, %2%: the program, %3%: its process
constexpr unsigned kHeldElsewhereString = 516; // %1%: the database
constexpr unsigned kArchivedString = 517;      // %1%: the cut-off, %2%: the archive
constexpr unsigned kArchivedAndRemovedString = 518;
constexpr unsigned kRepairedString = 519; // %1%: the database
constexpr unsigned kDiskFullString = 520;
constexpr unsigned kFileBusyString = 521;
constexpr unsigned kDamagedString = 522;
constexpr unsigned kCannotWriteString = 523;
// %1%: the lock file, %2%: the system's reason, %3%: its owner, %4%: its mode, %5%: the database,
// %6%: what to do (527-529)
constexpr unsigned kLockFileRefusedString = 524;
// %1%: the lock file, %2%: the system's reason, %3%: the database, %4%: what to do (527-529)
constexpr unsigned kLockFileUnreachableString = 525;
constexpr unsigned kNothingArchivedString = 526; // %1%: the cut-off, %2%: the archive
constexpr unsigned kLockFileUnreadableAdvice = 527;
constexpr unsigned kLockFileReplacedAdvice = 528;
constexpr unsigned kLockFolderAdvice = 529; // %1%: the folder
constexpr unsigned kReadyString = 57345;

std::wstring programString(unsigned id);

} // namespace DBMANAGER
