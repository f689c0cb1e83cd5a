#include "platform/database/Utf8.h"

#include <cstdint>

namespace platform::database::utf8 {

static_assert(sizeof(wchar_t) == 4, "wide text is expected to be UTF-32");

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void append(std::string& out, char32_t c) {
    if (!isScalarValue(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string fromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        append(out, static_cast<char32_t>(static_cast<std::uint32_t>(c)));
    return out;
}

std::wstring toWide(std::string_view text) {
    // Never more characters than bytes: written in place and cut to length at the end, where
    // appending checked the room for every character (every text of every row read goes through here).
    std::wstring out(text.size(), L'\0');
    wchar_t* next = out.data();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t minimum = 0; // smallest code point of this length; anything below is overlong
        if (lead < 0x80) {
            *next++ = static_cast<wchar_t>(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead byte that no valid sequence starts with.
            *next++ = static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // A truncated sequence is replaced once and the byte that broke it is read afresh.
        if (taken < length || c < minimum || !isScalarValue(c))
            c = kReplacement;
        *next++ = static_cast<wchar_t>(c);
        i += taken;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

} // namespace platform::database::utf8
