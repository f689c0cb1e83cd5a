/*
 * Converts 16- and 32-bit integers to and from bytes by shifting, so the result does not depend on
 * the host's byte order. Signed variants go through their unsigned counterparts, and the writers
 * share putBytes.
 */
#include "utilities/ByteUtilities.h"

namespace HVXCMN::ByteUtilities {

namespace {

// For count 4 the big-endian shifts are 24, 16, 8, 0 and the little-endian ones 0, 8, 16, 24. So
// 0x1234 with count 2 gives 12 34 or 34 12.
void putBytes(std::uint32_t value, unsigned count, std::vector<std::uint8_t>& bytes, HVXEndianness order) {
    bytes.clear();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned shift = order == BigEndian ? 8 * (count - 1 - i) : 8 * i;
        bytes.push_back(std::uint8_t(value >> shift));
    }
}

} // namespace

std::uint32_t BytesToULong(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                           HVXEndianness order) {
    // Any order other than BigEndian is read as little-endian, as in putBytes.
    if (order == BigEndian)
        return std::uint32_t(b0) << 24 | std::uint32_t(b1) << 16 | std::uint32_t(b2) << 8 | b3;
    return std::uint32_t(b3) << 24 | std::uint32_t(b2) << 16 | std::uint32_t(b1) << 8 | b0;
}

std::int32_t BytesToLong(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                         HVXEndianness order) {
    // The cast keeps the bit pattern: 0xFFFFFFFE becomes -2.
    return static_cast<std::int32_t>(BytesToULong(b0, b1, b2, b3, order));
}

std::uint16_t BytesToUShort(std::uint8_t b0, std::uint8_t b1, HVXEndianness order) {
    if (order == BigEndian)
        return std::uint16_t(b0 << 8 | b1);
    return std::uint16_t(b1 << 8 | b0);
}

std::int16_t BytesToShort(std::uint8_t b0, std::uint8_t b1, HVXEndianness order) {
    return static_cast<std::int16_t>(BytesToUShort(b0, b1, order));
}

void LongToBytes(std::int32_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order) {
    putBytes(static_cast<std::uint32_t>(value), 4, bytes, order);
}

void ULongToBytes(std::uint32_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order) {
    putBytes(value, 4, bytes, order);
}

void ShortToBytes(std::int16_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order) {
    // -2 becomes 0xFFFE, stored big-endian as FF FE.
    putBytes(static_cast<std::uint16_t>(value), 2, bytes, order);
}

void UShortToBytes(std::uint16_t value, std::vector<std::uint8_t>& bytes, HVXEndianness order) {
    putBytes(value, 2, bytes, order);
}

} // namespace HVXCMN::ByteUtilities
