#pragma once

#include "platform/system/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace E_TLX62 {

// The fixed-width fields of a command's argument: upper-case ASCII hexadecimal, two digits a byte,
// multi-byte numbers lowest byte first. Positions count characters from the start of the argument.
//
// A digit pair never fails to decode: a bad low digit gives 255, a bad high digit 0xF0 plus the low
// digit. A field that does not lie wholly inside the argument is never read: every accessor throws
// std::out_of_range instead, which the interpreter answers as an invalid command.
class ORVANTA_EXPORT ArgumentFields {
public:
    explicit ArgumentFields(std::string argument);

    std::size_t size() const { return m_argument.size(); }

    static std::uint8_t decodeByte(char high, char low);

    std::uint8_t byte(std::size_t position) const;
    std::uint16_t word(std::size_t position) const;
    std::uint32_t longWord(std::size_t position) const;
    // `count` bytes from the position on.
    std::vector<std::uint8_t> bytes(std::size_t position, std::size_t count) const;
    // Every whole byte from the position to the end; a lone last digit is refused.
    std::vector<std::uint8_t> bytesFrom(std::size_t position) const;

    // A record exactly as the host laid it out.
    template <class Record> Record record(std::size_t position) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        const std::vector<std::uint8_t> data = bytes(position, sizeof(Record));
        Record value;
        std::memcpy(&value, data.data(), sizeof(Record));
        return value;
    }
    template <std::size_t N> std::array<std::uint8_t, N> block(std::size_t position) const {
        return record<std::array<std::uint8_t, N>>(position);
    }

private:
    void require(std::size_t position, std::size_t characters) const;

    const std::string m_argument;
};

} // namespace E_TLX62
