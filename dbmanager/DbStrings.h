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
constexpr unsigned kReadyString = 57345;

std::wstring programString(unsigned id);

} // namespace DBMANAGER
