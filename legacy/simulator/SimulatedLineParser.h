#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace LX_41 {

// The simulated firmware's command-line receiver: idle until "/", then the instrument's address,
// then three code letters and pairs of hex digits (high digit first), ended by a carriage return.
// A line that would store more than Capacity bytes is dropped. Strict receivers also drop a line
// with a character that is not 0-9 or A-F where a digit belongs; lax ones take any character from
// "A" up as a letter digit, as the TLX-41 firmware does. Simulator thread only.
template <std::size_t Capacity, bool Strict>
class SimulatedLineParser {
public:
    // Feeds one character; true when it completed a line (then Bytes and Length hold it).
    template <typename Address>
    bool Take(char c, Address&& address) {
        switch (m_state) {
        case 0:
            if (c == '/')
                m_state = 1;
            return false;
        case 1:
            m_state = c == address() ? 2 : 0;
            m_count = 0;
            m_half = false;
            return false;
        default:
            break;
        }
        if (c == '\r') {
            m_state = 0;
            m_length = m_count;
            return true;
        }
        if (m_count == Capacity) {
            m_state = 0;
        } else if (m_count < 3) {
            m_bytes[m_count++] = std::uint8_t(c);
        } else {
            const int nibble = Digit(c);
            if (nibble < 0) {
                m_state = 0;
                return false;
            }
            if (!m_half)
                m_bytes[m_count] = std::uint8_t(nibble << 4);
            else
                m_bytes[m_count++] |= std::uint8_t(nibble);
            m_half = !m_half;
        }
        return false;
    }
    const std::array<std::uint8_t, Capacity>& Bytes() const { return m_bytes; }
    // Letters plus data bytes of the last completed line.
    std::size_t Length() const { return m_length; }

private:
    static int Digit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && (!Strict || c <= 'F'))
            return (c - 55) & 0x0F;
        return Strict ? -1 : (c - 48) & 0x0F;
    }

    std::array<std::uint8_t, Capacity> m_bytes{};
    std::size_t m_count = 0;
    std::size_t m_length = 0;
    int m_state = 0; // 0 wait for "/", 1 expect the address, 2 collect
    bool m_half = false;
};

} // namespace LX_41
