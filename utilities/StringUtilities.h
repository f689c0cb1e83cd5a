#pragma once

// Text conversions of the newer libraries: printf-style formatting under a named locale, string-table
// texts by module, splitting, narrow/wide text, UTF-16 big-endian bytes and ASCII hexadecimal.
// None of them keeps state; all may be called from any thread.

#include "platform/system/Export.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"

#include <cstdint>
#include <locale>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace HVXCMN {

// ---- Formatting ----
// Each appends its result to the destination. In a wide format %s takes a wide text and %S an 8-bit
// one; in an 8-bit format the other way round. The locale decides the decimal separator; it must not
// be null. Technical texts use the classic locale, user messages the program's global one.
// A conversion that does not fit its argument throws platform::format::FormatError.

ORVANTA_EXPORT void FormatStringA(std::string& destination, std::string_view format,
                                  const std::locale* locale, platform::format::ArgList args);
ORVANTA_EXPORT void FormatStringW(std::wstring& destination, std::wstring_view format,
                                  const std::locale* locale, platform::format::ArgList args);

template <class... Args>
void FormatStringA(std::string& destination, std::string_view format, const std::locale* locale,
                   const Args&... args) {
    const platform::format::Arg packed[] = {platform::format::Arg(args)..., platform::format::Arg(0)};
    FormatStringA(destination, format, locale, platform::format::ArgList(packed, sizeof...(Args)));
}

template <class... Args>
void FormatStringW(std::wstring& destination, std::wstring_view format, const std::locale* locale,
                   const Args&... args) {
    const platform::format::Arg packed[] = {platform::format::Arg(args)..., platform::format::Arg(0)};
    FormatStringW(destination, format, locale, platform::format::ArgList(packed, sizeof...(Args)));
}

// The format is the string-table entry stringId of the named module (see LoadResourceStringA/W); a
// missing entry appends nothing.
ORVANTA_EXPORT void FormatStringA(std::string& destination, unsigned stringId, const std::string& moduleName,
                                  const std::locale* locale, platform::format::ArgList args);
ORVANTA_EXPORT void FormatStringW(std::wstring& destination, unsigned stringId, const std::string& moduleName,
                                  const std::locale* locale, platform::format::ArgList args);

template <class... Args>
void FormatStringA(std::string& destination, unsigned stringId, const std::string& moduleName,
                   const std::locale* locale, const Args&... args) {
    const platform::format::Arg packed[] = {platform::format::Arg(args)..., platform::format::Arg(0)};
    FormatStringA(destination, stringId, moduleName, locale,
                  platform::format::ArgList(packed, sizeof...(Args)));
}

template <class... Args>
void FormatStringW(std::wstring& destination, unsigned stringId, const std::string& moduleName,
                   const std::locale* locale, const Args&... args) {
    const platform::format::Arg packed[] = {platform::format::Arg(args)..., platform::format::Arg(0)};
    FormatStringW(destination, stringId, moduleName, locale,
                  platform::format::ArgList(packed, sizeof...(Args)));
}

// ---- String tables ----

// The already loaded module of that name (its file name without extension); null when there is none.
ORVANTA_EXPORT platform::resources::Module GetStringResourceHandle(const std::string& moduleName);

// The entry in the user interface language; empty when missing. A null module reads the program's
// own table. The 8-bit form is UTF-8 of at most the first 1023 characters.
ORVANTA_EXPORT std::string LoadResourceStringA(unsigned stringId, platform::resources::Module module);
ORVANTA_EXPORT std::wstring LoadResourceStringW(unsigned stringId, platform::resources::Module module);

// A value name a parameter shows (a truth value, a mode, a unit): the entry in the user interface
// language, but in English inside a platform::numbers::StoredTextScope, so stored texts read back
// under any language.
ORVANTA_EXPORT std::wstring LoadValueNameW(unsigned stringId, platform::resources::Module module);

// The position in ids of the entry equal to text in any language the suite ships, the current one
// searched first (a text stored or typed under another language still reads); -1 when none is. With
// ignoreLatinCase, the letters A-Z match either case. An empty text matches nothing.
ORVANTA_EXPORT int FindValueNameW(std::wstring_view text, std::span<const unsigned> ids,
                                  platform::resources::Module module, bool ignoreLatinCase);

// ---- Splitting ----

// Appends the pieces between delimiters, empty ones included ("a,,b" gives a, "" and b; "a," gives
// a and ""). An empty text appends nothing.
ORVANTA_EXPORT void ParseStringA(const std::string& text, char delimiter, std::vector<std::string>& pieces);
ORVANTA_EXPORT void ParseStringW(const std::wstring& text, wchar_t delimiter,
                                 std::vector<std::wstring>& pieces);

// ---- Narrow and wide text, one character per byte, no code page ----

// Each byte becomes the character of the same value (0xB0 gives U+00B0).
ORVANTA_EXPORT std::wstring StringToWString(const std::string& text);
// Each character becomes its low 8 bits; reverses StringToWString for every 8-bit text.
ORVANTA_EXPORT std::string WStringToString(const std::wstring& text);
// The bytes of WStringToString(text).
ORVANTA_EXPORT std::vector<std::uint8_t> SingleByteWStringToBytes(const std::wstring& text);

// ---- UTF-16 big-endian bytes, no byte-order mark ----
// Both throw std::range_error("bad conversion") for text that is not valid Unicode (a lone surrogate,
// a character above U+10FFFF, an odd number of bytes).

ORVANTA_EXPORT std::vector<std::uint8_t> WStringToBytes(const std::wstring& text);
ORVANTA_EXPORT std::wstring BytesToWString(const std::vector<std::uint8_t>& bytes);

// ---- ASCII hexadecimal ----

// The value of an upper-case hex digit ("0"-"9", "A"-"F"); -1 for any other character, lower case
// included, as the instruments' lines never carry it.
ORVANTA_EXPORT int HexDigitValue(wchar_t c);

// Appends two upper-case digits per byte, high nibble first.
ORVANTA_EXPORT void StringToASCIIHex(const std::string& text, std::string& hex);
// Appends one byte per pair of characters. Only "0"-"9" and "A"-"F" are digits; any other character
// counts as nibble 0xFF, so a bad low digit gives 0xFF and a bad high digit 0xF0 | low. A missing last
// digit of an odd-length text counts as bad.
ORVANTA_EXPORT void ASCIIHexToString(const std::string& hex, std::string& text);

} // namespace HVXCMN
