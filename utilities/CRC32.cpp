#include "utilities/CRC32.h"

#include "platform/system/Crc32.h"

namespace HVXCMN {

using Crc = platform::Crc32;

std::uint32_t calculate32BitCRC(const std::string& text) {
    Crc crc;
    for (char c : text)
        crc.add(static_cast<std::uint8_t>(c));
    return crc.value();
}

std::uint32_t calculate32BitCRC(const std::wstring& text) {
    Crc crc;
    const auto addUnit = [&crc](std::uint32_t unit) {
        crc.add(std::uint8_t(unit & 0xFF));
        crc.add(std::uint8_t(unit >> 8));
    };
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x10000 || c > 0x10FFFF) {
            // Beyond Unicode there is no UTF-16 form; hash the low unit as a 16-bit store would keep it.
            addUnit(c & 0xFFFF);
        } else {
            addUnit(0xD800 + ((c - 0x10000) >> 10));
            addUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return crc.value();
}

std::uint32_t calculate32BitCRC(const std::vector<std::uint8_t>& bytes) {
    Crc crc;
    for (std::uint8_t b : bytes)
        crc.add(b);
    return crc.value();
}

} // namespace HVXCMN
