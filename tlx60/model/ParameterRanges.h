#pragma once

// Acceptable-value ranges of numeric parameters: two texts, minimum then maximum.

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TLX60 {

// Fixed notation with the given number of decimals under the program's global locale, the locale in
// which the numeric items read their range back (2, 15, 150 gives "15.00" and "150.00").
ORVANTA_EXPORT std::vector<std::wstring> makeRealRange(unsigned decimals, double minimum, double maximum);
// The two numbers in decimal.
ORVANTA_EXPORT std::vector<std::wstring> makeUInt8Range(std::uint8_t minimum, std::uint8_t maximum);
// "0" and the maximum in decimal.
ORVANTA_EXPORT std::vector<std::wstring> makeUInt16Range(std::uint16_t maximum);

} // namespace TLX60
