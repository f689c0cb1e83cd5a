#pragma once

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0x04C11DB7, initial value and final
// complement 0xFFFFFFFF): "123456789" gives 0xCBF43926, an empty input 0.

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HVXCMN {

ORVANTA_EXPORT std::uint32_t calculate32BitCRC(const std::string& text);
// Over the text's UTF-16 code units, each as a little-endian byte pair (characters above U+FFFF as
// surrogate pairs), so a text hashes the same as in a 16-bit wide-character build.
ORVANTA_EXPORT std::uint32_t calculate32BitCRC(const std::wstring& text);
ORVANTA_EXPORT std::uint32_t calculate32BitCRC(const std::vector<std::uint8_t>& bytes);

} // namespace HVXCMN
