#pragma once

// Acceptable-value lists of the parameter-block commands' integer parameters: two plain decimal
// texts, lowest first, read back the same way in every locale.

#include "platform/system/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TLX60 {

// Note the order of the arguments: highest first. Gives {lowest, highest}.
ORVANTA_EXPORT std::vector<std::wstring> MakeUINT8Range(std::uint8_t highest, std::uint8_t lowest);
// Gives {"0", highest}.
ORVANTA_EXPORT std::vector<std::wstring> MakeUINT16Range(std::uint16_t highest);

} // namespace TLX60
