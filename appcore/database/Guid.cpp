/*
 * Creates, reads and writes 16-byte identifiers. Text and bytes run in the same order, two
 * hexadecimal digits a byte, and hyphenAfter gives parseText and toString the same grouping, so
 * what toString writes parses back to an equal Guid. Both parse overloads share one template and
 * differ only in character type.
 */
#include "appcore/database/Guid.h"

#include <random>

namespace {

// Hyphens follow these byte positions in the text.
bool hyphenAfter(std::size_t byte) {
    return byte == 3 || byte == 5 || byte == 7 || byte == 9;
}

// Gives -1 for anything but a hexadecimal digit, which parseText tests before it combines two
// digits.
int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

} // namespace

Guid Guid::create() {
    // Each thread seeds a generator of its own on its first call, so create needs no lock.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Guid guid;
    for (std::size_t i = 0; i < guid.m_bytes.size(); i += 8) {
        const std::uint64_t random = generator();
        // Each 64-bit draw fills eight bytes, lowest bits first, so two draws fill the array.
        for (std::size_t j = 0; j < 8; ++j)
            guid.m_bytes[i + j] = static_cast<std::uint8_t>(random >> (8 * j));
    }
    // These masks replace only the marker bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
    // becomes 0xBF.
    guid.m_bytes[6] = static_cast<std::uint8_t>((guid.m_bytes[6] & 0x0F) | 0x40); // version 4
    guid.m_bytes[8] = static_cast<std::uint8_t>((guid.m_bytes[8] & 0x3F) | 0x80); // variant 1
    return guid;
}

template <class Char>
std::optional<Guid> Guid::parseText(std::basic_string_view<Char> text) {
    // Braces come off only as a pair; with just one of them the length test below refuses the
    // text.
    if (text.size() == 38 && text.front() == Char('{') && text.back() == Char('}'))
        text = text.substr(1, 36);
    // 32 digits and 4 hyphens make 36, so the unchecked indexing in the loop stays inside the
    // text.
    if (text.size() != 36)
        return std::nullopt;
    Guid guid;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < guid.m_bytes.size(); ++i) {
        const int high = hexValue(static_cast<wchar_t>(text[pos]));
        const int low = hexValue(static_cast<wchar_t>(text[pos + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        guid.m_bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        pos += 2;
        if (hyphenAfter(i)) {
            if (text[pos] != Char('-'))
                return std::nullopt;
            ++pos;
        }
    }
    return guid;
}

std::optional<Guid> Guid::parse(std::wstring_view text) {
    return parseText(text);
}

std::optional<Guid> Guid::parse(std::string_view text) {
    return parseText(text);
}

std::wstring Guid::toString() const {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text = L"{";
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 0x0F];
        if (hyphenAfter(i))
            text += L'-';
    }
    text += L'}';
    return text;
}
