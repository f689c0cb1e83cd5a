#pragma once

// Parameter fields of TLX60 firmware lines: every value as whole bytes, two upper-case hexadecimal
// digits per byte, high nibble first, multi-byte values least significant byte first.
// The appenders check that the value fits the field; none of them cuts a value to the field's width.

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TLX60 {

ORVANTA_EXPORT void AppendHexByte(std::wstring& text, std::uint8_t value);
// Four digits, low byte first: 0x1234 gives "3412".
ORVANTA_EXPORT void AppendHexWord(std::wstring& text, std::uint16_t value);
// byteCount bytes (1 to 8), low byte first. Throws HVXCMN::HVXInvalidArgumentException when the value
// needs more bytes than that.
ORVANTA_EXPORT void AppendHexValue(std::wstring& text, std::uint64_t value, unsigned byteCount);
// The two's complement bytes of a signed value; throws HVXCMN::HVXInvalidArgumentException when the
// value is outside the signed range of byteCount bytes.
ORVANTA_EXPORT void AppendHexSignedValue(std::wstring& text, std::int64_t value, unsigned byteCount);
// The text as UTF-16 code units, high byte first, no byte-order mark and no terminator (4 digits
// per code unit). Throws HVXCMN::HVXConversionException for text that is not valid Unicode.
ORVANTA_EXPORT void AppendHexText(std::wstring& text, const std::wstring& value);

// Only "0"-"9" and "A"-"F" are digits of the protocol; lower case is not.
ORVANTA_EXPORT bool IsHexDigit(wchar_t c);
// True when the text is an even number of protocol digits (empty included).
ORVANTA_EXPORT bool IsHexByteText(std::wstring_view digits);
// The bytes of an even run of protocol digits. Throws HVXCMN::HVXConversionException naming the
// first offending position when the text is not IsHexByteText.
ORVANTA_EXPORT std::vector<std::uint8_t> DecodeHexBytes(std::wstring_view digits);

} // namespace TLX60
