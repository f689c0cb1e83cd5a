#pragma once

// Reading the fields of a serial option text ("9600,n,8,1,0": baud rate, parity, data bits, stop
// bits, half-duplex). Internal to the port library.

#include <optional>
#include <string>

namespace HVXCMN {

// The number at the start of the text, read under the global locale after leading white space, with
// the base taken from its prefix ("0x" hexadecimal, "0" octal, else decimal); text after the number
// is ignored. Empty when no number can be read or it does not fit.
std::optional<unsigned long> ConvertStringW(const std::wstring& text);

// The half-duplex field: 0 or 1; empty for anything else.
std::optional<bool> ConvertDuplexField(const std::wstring& text);

} // namespace HVXCMN
