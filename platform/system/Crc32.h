#pragma once

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0x04C11DB7, initial value and final
// complement 0xFFFFFFFF): "123456789" gives 0xCBF43926, no bytes 0.

#include "platform/system/Export.h"

#include <cstdint>
#include <string_view>

namespace platform {

class ORVANTA_EXPORT Crc32 {
public:
    void add(std::uint8_t byte) { m_crc = table()[(m_crc ^ byte) & 0xFF] ^ (m_crc >> 8); }
    void add(std::string_view bytes);
    std::uint32_t value() const { return ~m_crc; }

private:
    static const std::uint32_t* table();
    std::uint32_t m_crc = 0xFFFFFFFF;
};

inline std::uint32_t crc32(std::string_view bytes) {
    Crc32 crc;
    crc.add(bytes);
    return crc.value();
}

} // namespace platform
