#include "platform/system/Crc32.h"

#include <array>

namespace platform {

const std::uint32_t* Crc32::table() {
    static const std::array<std::uint32_t, 256> entries = [] {
        constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320; // 0x04C11DB7 bit-reversed
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return entries.data();
}

void Crc32::add(std::string_view bytes) {
    // The table looked up once: a file of rows checks megabytes at a time.
    const std::uint32_t* const entries = table();
    std::uint32_t crc = m_crc;
    for (const char c : bytes)
        crc = entries[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    m_crc = crc;
}

} // namespace platform
