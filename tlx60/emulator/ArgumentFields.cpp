/*
 * Turns hexadecimal text into bytes, words and long words. The wider readers are built from
 * byte(), which decodes two characters through nibble(), and require() checks the range before
 * characters are indexed. The text is held as a constant copy, so reads may come in any order.
 */
#include "tlx60/emulator/ArgumentFields.h"

#include <stdexcept>

namespace E_TLX62 {

namespace {

std::uint8_t nibble(char digit) {
    if (digit >= '0' && digit <= '9')
        return std::uint8_t(digit - '0');
    if (digit >= 'A' && digit <= 'F')
        return std::uint8_t(digit - 'A' + 10);
    // Lower-case letters end here too. In decodeByte the pair "G5" becomes 0xF5 and "5G" becomes
    // 0xFF.
    return 0xFF;
}

} // namespace

ArgumentFields::ArgumentFields(std::string argument) : m_argument(std::move(argument)) {}

std::uint8_t ArgumentFields::decodeByte(char high, char low) {
    return std::uint8_t((nibble(high) << 4) | nibble(low));
}

void ArgumentFields::require(std::size_t position, std::size_t characters) const {
    // Subtracts rather than adding position and characters, whose sum could wrap around; the first
    // test keeps the subtraction from going below zero.
    if (position > m_argument.size() || characters > m_argument.size() - position)
        throw std::out_of_range("command argument too short");
}

std::uint8_t ArgumentFields::byte(std::size_t position) const {
    require(position, 2);
    return decodeByte(m_argument[position], m_argument[position + 1]);
}

std::uint16_t ArgumentFields::word(std::size_t position) const {
    require(position, 4);
    // The text "3412" gives 0x34 | (0x12 << 8) = 0x1234.
    return std::uint16_t(byte(position) | (byte(position + 2) << 8));
}

std::uint32_t ArgumentFields::longWord(std::size_t position) const {
    require(position, 8);
    return std::uint32_t(word(position)) | (std::uint32_t(word(position + 4)) << 16);
}

std::vector<std::uint8_t> ArgumentFields::bytes(std::size_t position, std::size_t count) const {
    // Tested before doubling, since a huge count * 2 could wrap to a small number and pass
    // require().
    if (count > m_argument.size() / 2)
        throw std::out_of_range("command argument too short");
    require(position, count * 2);
    std::vector<std::uint8_t> data;
    data.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        data.push_back(byte(position + 2 * i));
    return data;
}

std::vector<std::uint8_t> ArgumentFields::bytesFrom(std::size_t position) const {
    require(position, 0);
    const std::size_t characters = m_argument.size() - position;
    if (characters % 2 != 0)
        throw std::out_of_range("command argument ends inside a byte");
    return bytes(position, characters / 2);
}

} // namespace E_TLX62
