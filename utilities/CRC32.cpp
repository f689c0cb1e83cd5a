#include "utilities/CRC32.h"

#include <array>

namespace HVXCMN {

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320; // 0x04C11DB7 bit-reversed

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

class Crc {
public:
    void add(std::uint8_t byte) { m_crc = m_table[(m_crc ^ byte) & 0xFF] ^ (m_crc >> 8); }
    std::uint32_t value() const { return ~m_crc; }

private:
    const std::array<std::uint32_t, 256>& m_table = crcTable();
    std::uint32_t m_crc = 0xFFFFFFFF;
};

} // namespace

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
