#pragma once

// Texts that address parameters of a bath's test methods, and the option words of a method listing.

#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace TLX60 {

// Separates a test method's name from one of its parameter keys: "BaseOils" U+000B "Preheat Type".
// A control character, so that no name or key can contain it.
inline constexpr wchar_t kParameterPathSeparator = L'\x0B';
// Separates the option words of a method listing from "Method" and from each other.
inline constexpr wchar_t kMethodListSeparator = L'\t';

// Clears parts; without a separator appends the whole path and answers false; otherwise appends the
// text before the first separator and the rest (which may hold further separators), and answers true.
ORVANTA_EXPORT bool splitParameterPath(const std::wstring& path, std::vector<std::wstring>& parts);

// False unless the classification starts with "Method". Then clears tokens and appends every piece
// after a TAB (possibly empty); the text before the first TAB is no token.
ORVANTA_EXPORT bool splitMethodList(const std::wstring& classification, std::vector<std::wstring>& tokens);

} // namespace TLX60
