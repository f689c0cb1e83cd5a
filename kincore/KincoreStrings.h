#pragma once

// Texts of this library's own string table ("kincore"), in the language of the loaded resources.
// Internal to the library.

#include <string>

namespace KV_COMMON {

// The entry's text; empty when the entry or the module is missing.
std::wstring LoadKincoreString(unsigned stringId);

} // namespace KV_COMMON
