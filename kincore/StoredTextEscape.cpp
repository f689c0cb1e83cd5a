/*
 * Turns the characters that would split a stored record into three-character escapes and back,
 * with no state between calls.
 */
#include "kincore/StoredTextEscape.h"

#include "utilities/StringUtilities.h"

namespace KV_COMMON {

namespace {

constexpr wchar_t kEscape = L'\x1B';

bool mustEscape(wchar_t c) {
    switch (c) {
    case L'[':
    case L'\t':
    case L'\n':
    case L'\v':
    case L'\x11':
    // The escape character must be escaped too, or a user text that already holds it before two
    // hex digits would be changed on reading.
    case kEscape:
        return true;
    default:
        return false;
    }
}

} // namespace

std::wstring EscapeStoredText(const std::wstring& text) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (mustEscape(c)) {
            escaped += kEscape;
            // Two digits are enough because each escaped character is below U+0100: "[" is U+005B
            // and becomes U+001B, "5", "B".
            escaped += kDigits[(c >> 4) & 0xF];
            escaped += kDigits[c & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::wstring UnescapeStoredText(const std::wstring& text) {
    std::wstring plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kEscape && i + 2 < text.size() && HVXCMN::HexDigitValue(text[i + 1]) >= 0 &&
            HVXCMN::HexDigitValue(text[i + 2]) >= 0) {
            plain += wchar_t(HVXCMN::HexDigitValue(text[i + 1]) * 16 + HVXCMN::HexDigitValue(text[i + 2]));
            // Skips the two digits; the loop's own increment passes the escape character.
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

} // namespace KV_COMMON
