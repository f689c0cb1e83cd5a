#pragma once

// Texts of the module's own string table ("TLX60"), in the language of the loaded resources.

#include "platform/system/Export.h"

#include <string>

namespace TLX60 {

// The entry's text; empty when the entry or the module is missing. Any thread.
ORVANTA_EXPORT std::wstring LoadTLX60String(unsigned stringId);

// The captions of the parameter groups "Miscellaneous" and "Instrument".
constexpr unsigned kMiscellaneousCaption = 5005;
constexpr unsigned kInstrumentCaption = 5006;

} // namespace TLX60
