#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace E_TLX62 {

// Fields of a procedure's parameter bytes. Every read is checked: bytes too short for a field raise
// std::out_of_range instead of reading past the command's argument.

inline std::uint8_t parameterByte(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes.at(offset);
}

inline std::uint16_t parameterWordLE(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint16_t(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

inline std::uint16_t parameterWordBE(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint16_t((bytes.at(offset) << 8) | bytes.at(offset + 1));
}

inline std::int32_t parameterInt32LE(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    const std::uint32_t value = std::uint32_t(bytes.at(offset)) | (std::uint32_t(bytes.at(offset + 1)) << 8) |
                                (std::uint32_t(bytes.at(offset + 2)) << 16) |
                                (std::uint32_t(bytes.at(offset + 3)) << 24);
    return std::int32_t(value);
}

// Raises std::out_of_range unless the bytes hold at least `minimum`.
inline void requireParameterBytes(const std::vector<std::uint8_t>& bytes, std::size_t minimum,
                                  const char* procedure) {
    if (bytes.size() < minimum)
        throw std::out_of_range(std::string(procedure) + ": " + std::to_string(bytes.size()) +
                                " parameter bytes, at least " + std::to_string(minimum) + " needed");
}

} // namespace E_TLX62
