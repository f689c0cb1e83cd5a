#pragma once

// The MiniLX driver's texts: status-bit names, tube states and instrument error codes, from the
// library's string table (English and Russian).

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace MINI_LX {

enum MiniLXStringId : unsigned {
    kStrDisplayFormat = 300, // "%s %ch": port name and address
    kStrTrayStartFailed = 301,
    kStrTrayInUse = 302,
    kStrCheckStandardNever = 307,
    kStrCheckStandardSamples = 308,
    kStrCheckStandardDate = 309,
    kStrNotReadyPaused = 318,
    kStrInvalidErrorCode = 465,
    kStrEmptyWaste = 500,
    kStrRestoreAborts = 520,
    kStrNotChanged = 521,
    kStrCommunicationLoss = 2000,
    kStrTrayRunEnded = 3186, // after the error that ended a tray run, before what the run left
};

// Tube states the driver itself shows.
constexpr unsigned kTubeStatePaused = 34, kTubeStateInvalid = 35;

ORVANTA_EXPORT std::wstring LoadMiniLXString(unsigned id);
// A name the driver stores as a value: its English text, whatever the display language.
ORVANTA_EXPORT std::wstring LoadMiniLXStoredName(unsigned id);
// Whether text is that name in any language the suite ships, so a name stored or typed under
// another language still reads.
ORVANTA_EXPORT bool IsMiniLXName(std::wstring_view text, unsigned id);
// System faults: the top three bits set.
constexpr bool IsSystemFault(std::uint8_t code) { return (code & 0xE0) == 0xE0; }
// Empty for 0; the invalid-code text with the code in hex for codes without a text.
ORVANTA_EXPORT std::wstring GetErrorText(std::uint8_t code);
// 0-33 the instrument's states, 34 "Tray is paused", anything else "Invalid Status".
ORVANTA_EXPORT std::wstring GetTubeStateText(unsigned code);
// "Not Ready" when bit 1 is clear, then the name of every set bit 0-6 in bit order.
ORVANTA_EXPORT std::wstring FormatBitNames(std::uint8_t flags);

} // namespace MINI_LX
