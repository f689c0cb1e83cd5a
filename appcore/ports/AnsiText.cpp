/*
 * Converts between wide text and bytes one for one, so the length stays the same both ways.
 */
#include "appcore/ports/AnsiText.h"

namespace APPCORE {

std::string toAnsi(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text)
        bytes.push_back(static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

std::wstring fromAnsi(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    // Through unsigned char first: where char is signed, byte 0xE9 would otherwise widen to a
    // negative value instead of U+00E9.
    for (char c : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

} // namespace APPCORE
