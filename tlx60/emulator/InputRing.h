#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace E_TLX62 {

// The bytes the host has sent and the emulator has not taken yet. A 65,536-byte ring with 16-bit
// indices, so that the indices wrap with the ring; it holds at most 65,535 bytes, and a full ring
// drops its oldest byte for each new one. No lock: its owner guards it.
class ORVANTA_EXPORT InputRing {
public:
    static constexpr std::size_t kSize = 65536;

    InputRing();

    void write(const std::string& bytes);
    // The oldest byte; '?' and false when the ring is empty.
    bool next(std::uint8_t& byte);
    bool empty() const { return m_readIndex == m_writeIndex; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::uint16_t m_readIndex = 0;
    std::uint16_t m_writeIndex = 0;
};

} // namespace E_TLX62
