#pragma once

// Integers packed into and read from bytes in a chosen byte order.

#include "platform/system/Export.h"

#include <cstdint>
#include <vector>

namespace HVXCMN::ByteUtilities {

enum HVXEndianness : std::uint32_t {
    BigEndian = 0,    // first byte most significant
    LittleEndian = 1, // first byte least significant
};

ORVANTA_EXPORT std::int32_t BytesToLong(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                        HVXEndianness order);
ORVANTA_EXPORT std::uint32_t BytesToULong(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                          HVXEndianness order);
ORVANTA_EXPORT std::int16_t BytesToShort(std::uint8_t b0, std::uint8_t b1, HVXEndianness order);
ORVANTA_EXPORT std::uint16_t BytesToUShort(std::uint8_t b0, std::uint8_t b1, HVXEndianness order);

// Each replaces the vector's content with the value's bytes in the given order.
ORVANTA_EXPORT void LongToBytes(std::int32_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order);
ORVANTA_EXPORT void ULongToBytes(std::uint32_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order);
ORVANTA_EXPORT void ShortToBytes(std::int16_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order);
ORVANTA_EXPORT void UShortToBytes(std::uint16_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order);

} // namespace HVXCMN::ByteUtilities
