#pragma once

// User texts inside the records that the kinematic archives keep in the state storage. Those records
// separate their fields with "[", U+0009, U+000A, U+000B and U+0011; a user text holding one of them
// would split its record differently on reading. Such characters (and the escape character U+001B
// itself) are written as U+001B followed by two upper-case hex digits of the character, so the text
// reads back unchanged; every other text is stored as it is. Internal to the library.

#include <string>

namespace KV_COMMON {

std::wstring EscapeStoredText(const std::wstring& text);
// Reverses EscapeStoredText; an escape character not followed by two hex digits is kept as it is.
std::wstring UnescapeStoredText(const std::wstring& text);

} // namespace KV_COMMON
