#pragma once

// The stored window layouts ("Instrument Windows", "Analysis Windows"): one line per window, fields
// ended by commas, lines ended by "\n", kept as a string value of the 2.0 key (local machine).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace APPCORE {

// Reads the value into text when it is a string of at most maxLength characters; otherwise text
// keeps what it held. False when nothing was read.
bool readWindowLayout(std::wstring_view valueName, std::size_t maxLength, std::wstring& text);
// Writes the value; false when the key cannot be opened or written.
bool writeWindowLayout(std::wstring_view valueName, const std::wstring& text);
// The complete lines of the text, at most maxLines of them; text after the last "\n" is no line.
std::vector<std::wstring> windowLayoutLines(const std::wstring& text, int maxLines);
// The integer at the start of the text as the C library's atoi reads it (white space, a sign,
// digits; 0 when there are none), held within the range of int.
int leadingInt(std::wstring_view text);

} // namespace APPCORE
