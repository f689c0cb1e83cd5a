/*
 * Stores bytes at the write index and takes them from the read index; both step from 65535 back to
 * 0 by themselves.
 */
#include "tlx60/emulator/InputRing.h"

namespace E_TLX62 {

InputRing::InputRing() : m_buffer(kSize) {}

void InputRing::write(const std::string& bytes) {
    for (char byte : bytes) {
        m_buffer[m_writeIndex] = std::uint8_t(byte);
        ++m_writeIndex;
        // Equal indices mean empty, so the reader must move on.
        if (m_writeIndex == m_readIndex)
            ++m_readIndex;
    }
}

bool InputRing::next(std::uint8_t& byte) {
    if (empty()) {
        byte = '?';
        return false;
    }
    byte = m_buffer[m_readIndex];
    ++m_readIndex;
    return true;
}

} // namespace E_TLX62
