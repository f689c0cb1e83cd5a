#pragma once

// Value names of the name-showing parameters (truth values, units), from this library's string
// table in the user's language. Internal to orvantacmn.

#include <span>
#include <string>

namespace ORVANTA_CMN::ParameterNames {

// String ids of the names.
constexpr unsigned kFalse = 300;
constexpr unsigned kTrue = 301;
constexpr unsigned kSeconds = 312;
constexpr unsigned kMinutes = 313;
constexpr unsigned kHours = 314;
constexpr unsigned kCelsius = 315;
constexpr unsigned kFahrenheit = 316;

// Loaded anew on each call, so a change of language shows at once.
std::wstring load(unsigned id);
// The name as an item's text: as load, but in English inside a platform::numbers::StoredTextScope.
std::wstring text(unsigned id);

// Only the Latin letters A-Z change case; other characters stay as they are.
std::wstring toLowerLatin(std::wstring text);
std::wstring toUpperLatin(std::wstring text);

// A format starting with "L" asks for the name in lower case, "U" in upper case.
std::wstring applyCase(std::wstring name, const std::wstring& format);

// The position in ids of the first name equal to text in any language the suite ships, Latin letter
// case ignored; -1 when none is.
int find(const std::wstring& text, std::span<const unsigned> ids);

} // namespace ORVANTA_CMN::ParameterNames
