#pragma once

// Numbers of the application core's message texts (resources/strings.*.txt) used by the archives and
// the analysis manager and its dialogs.

#include <string>

namespace APPCORE {

inline constexpr char kCoreModuleName[] = "appcore";

inline constexpr unsigned kStateDeleteFailed = 245;       // "Unable to delete %s."
inline constexpr unsigned kStateLoadFailed = 246;         // "Unable to load %s."
inline constexpr unsigned kStateStoreFailed = 247;        // "Unable to store %s."
inline constexpr unsigned kStateStoreFailedBecause = 574; // ID, why the database refused it
inline constexpr unsigned kSamplesInitFailed = 248;
inline constexpr unsigned kSamplesQueryRefused = 249;
inline constexpr unsigned kSamplesReadFailed = 250;
inline constexpr unsigned kSamplesWriteFailed = 251;
inline constexpr unsigned kErrorsInitFailed = 252;
inline constexpr unsigned kErrorsQueryRefused = 253;
inline constexpr unsigned kErrorsReadFailed = 254;
inline constexpr unsigned kErrorsWriteFailed = 255;
inline constexpr unsigned kStateInitFailed = 265;
inline constexpr unsigned kTubeIdColumnFailed = 266;
// A sample row the database refuses for now waits to be stored (CSampleDatabase).
inline constexpr unsigned kSampleWaits = 560;         // sample, result, why
inline constexpr unsigned kSampleWaitsInMemory = 561; // sample, result, why
inline constexpr unsigned kSampleStoredLater = 562;   // sample, result, since
inline constexpr unsigned kSampleRefusedLater = 563;  // sample, result
inline constexpr unsigned kWaitsDiskFull = 564;
inline constexpr unsigned kWaitsLocked = 565;
inline constexpr unsigned kWaitsReadOnly = 566;
inline constexpr unsigned kWaitsCannotWrite = 567;
inline constexpr unsigned kWaitsCannotOpen = 573;
inline constexpr unsigned kWaitsUnheld = 575;          // the lock file, why (kLockFileOwnerAndMode)
inline constexpr unsigned kLockFileOwnerAndMode = 576; // the system's words, owner, mode
inline constexpr unsigned kWaitsFromEarlier = 568;
inline constexpr unsigned kWaitsToBeStored = 569; // why
// The result a waiting row holds, in those texts.
inline constexpr unsigned kRowKinematicViscosity = 570; // viscosity
inline constexpr unsigned kRowRelativeViscosity = 571;  // relative viscosity
inline constexpr unsigned kRowIsSolventBlank = 572;
// A file of waiting rows beside the database (WaitingFiles).
inline constexpr unsigned kWaitingFileLeft = 580; // file, what stands there
inline constexpr unsigned kWaitingFileIsLink = 581;
inline constexpr unsigned kWaitingFileIsFifo = 582;
inline constexpr unsigned kWaitingFileIsFolder = 583;
inline constexpr unsigned kWaitingFileIsSocket = 584;
inline constexpr unsigned kWaitingFileIsDevice = 585;
inline constexpr unsigned kWaitingFileIsOtherKind = 586;
inline constexpr unsigned kWaitingFileIsOtherUsers = 587;
inline constexpr unsigned kWaitingFileUnreadable = 588;    // the system's words
inline constexpr unsigned kWaitingFileDamaged = 589;       // lines, file, copy
inline constexpr unsigned kWaitingFileDamagedUnkept = 590; // lines, file
// The database could not be brought up to this release's schema (CArchiveWindow::openDatabase).
inline constexpr unsigned kUpgradeFailed = 600; // file, why
inline constexpr unsigned kUnableToOpenAnalysis = 501; // "Unable to open selected analysis."

// The text in the user's language; empty when the number has none.
std::wstring loadCoreText(unsigned id);

} // namespace APPCORE
