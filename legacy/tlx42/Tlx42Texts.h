#pragma once

// The TLX-42's texts for its status flags, tube states and error bytes, from the library's string
// table (English and Russian).

#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace LX_42 {

ORVANTA_EXPORT std::wstring LoadTlx42String(unsigned id);
// Empty for 0; the invalid-code text with the byte in lower-case hex for a byte outside the tables,
// and for a system error whose entry has no text.
ORVANTA_EXPORT std::wstring GetErrorText(std::uint8_t code);
// Codes 0-22 in order, 23 "Tray is delayed", any other "Invalid Status".
ORVANTA_EXPORT std::wstring GetTubeStateText(unsigned code);
// "Sleeping\n" alone when sleeping; else "Not Ready\n" when bit 1 is clear, then the texts of bits
// 0 to 6 that are set. Bit 7 (parameters changed at the instrument) has no text.
ORVANTA_EXPORT std::wstring FormatBitNames(std::uint8_t flags, bool sleeping);

} // namespace LX_42
