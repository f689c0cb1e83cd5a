#pragma once

// Texts of this library's own string table ("kincore"), in the language of the loaded resources.
// Internal to the library.

#include <span>
#include <string>

namespace KV_COMMON {

// The entry's text; empty when the entry or the module is missing.
std::wstring LoadKincoreString(unsigned stringId);

// A value name as an item's text, and the reading of one (see HVXCMN::LoadValueNameW and
// FindValueNameW): names match exactly, in any language the suite ships.
std::wstring LoadKincoreValueName(unsigned stringId);
int FindKincoreValueName(const std::wstring& text, std::span<const unsigned> stringIds);

} // namespace KV_COMMON
