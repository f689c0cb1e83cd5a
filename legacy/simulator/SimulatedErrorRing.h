#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace LX_41 {

// The simulated firmware's ring of pending error codes, which reach the host one per status reply.
// A zero code is never queued; a full ring overwrites its oldest entries. Simulator thread only.
class SimulatedErrorRing {
public:
    static constexpr std::size_t kSize = 10;

    void Push(std::uint8_t code) {
        if (code == 0)
            return;
        m_ring[m_write] = code;
        m_write = (m_write + 1) % kSize;
    }
    // 0 when nothing is pending.
    std::uint8_t Pop() {
        const std::uint8_t code = m_ring[m_read];
        if (code == 0)
            return 0;
        m_ring[m_read] = 0;
        m_read = (m_read + 1) % kSize;
        if (m_ring[m_read] == 0)
            m_read = m_write = 0;
        return code;
    }

private:
    std::array<std::uint8_t, kSize> m_ring{};
    std::size_t m_write = 0;
    std::size_t m_read = 0;
};

} // namespace LX_41
