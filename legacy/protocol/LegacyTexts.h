#pragma once

// The texts the driver shows for status flags, tube states and instrument error codes, from the
// library's string table (English and Russian).

#include "platform/system/Export.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace LX_41 {

// String ids of the driver's texts.
enum LegacyStringId : unsigned {
    kStrTrayFormat = 300, // "%s %ch": port name and address
    kStrTrayStartFailed = 301,
    kStrTrayInUse = 302,
    kStrCheckStandardNever = 307,
    kStrCheckStandardSamples = 308,
    kStrCheckStandardDate = 309,
    kStrSettingsUnread = 310, // "%s": port and address, "%s": the archive's text
    kStrSettingsRead = 311,
    kStrTraySettingsUnread = 312,
    kStrTrayRunEnded = 313, // after the error that ended a tray run, before what the run left
    kStrSettingsCommandUnread = 330, // "%s": port and address
    kStrNotReadyPaused = 318,
    kStrParamsNotRestored = 490,
    kStrParamsRestoring = 491,
    kStrRestoreAborts = 520,
    kStrNotChanged = 521,
    kStrInvalidErrorCode = 483,
    kStrCommunicationLoss = 2000,
};

ORVANTA_EXPORT std::wstring LoadLegacyString(unsigned id);

enum class ErrorClass { none, system, instrument, tube, unknown };
// The class of an instrument error code by its top three bits.
ORVANTA_EXPORT ErrorClass ClassifyError(std::uint8_t code);

// A build's error text: the string id its table gives the code's class and index (0 or past the
// table: none), loaded by `load`; a code without a text reads as `invalidId` with the code.
struct ErrorTextTables {
    std::span<const unsigned> system, instrument, tube;
    unsigned invalidId;
};
ORVANTA_EXPORT std::wstring ErrorTextOf(std::uint8_t code, const ErrorTextTables& tables,
                                        const std::function<std::wstring(unsigned)>& load);
ORVANTA_EXPORT bool IsSystemError(std::uint8_t code);
// The text of an error code; empty for 0; the fallback with the code in lower-case hex for codes
// without a text.
ORVANTA_EXPORT std::wstring GetErrorText(std::uint8_t code);
// The text of a tube-state code's low eight bits (some hold a "%d" for the caller to fill).
ORVANTA_EXPORT std::wstring GetTubeStateText(unsigned code);
// A tube-state text as shown: the "%d" that the bulb, fill, soak and drop texts end with
// ("Using Bulb 1 - (%d)") takes the determination number; where none is known (a number below 0:
// the status views, the monitor) the placeholder goes together with the " - " before it.
ORVANTA_EXPORT std::wstring ShownTubeStateText(std::wstring text, int determination = -1);
// "Sleeping\n" alone when sleeping; else "Not Ready\n" when bit 1 is clear, then the text of every
// set bit in bit order.
ORVANTA_EXPORT std::wstring FormatBitNames(std::uint8_t flags, bool sleeping);

} // namespace LX_41
