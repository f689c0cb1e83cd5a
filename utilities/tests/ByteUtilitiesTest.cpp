/*
 * Checks that integers split into bytes and joined from bytes follow the requested byte order, for
 * signed and unsigned values of two and four bytes.
 */
#include "utilities/ByteUtilities.h"

#include <gtest/gtest.h>

namespace {

using namespace HVXCMN::ByteUtilities;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteUtilitiesTest, ValuesToBytesReplaceTheVector) {
    // Six old elements are more than a result has, so appended or left-over bytes would show up in
    // the comparison.
    Bytes bytes{9, 9, 9, 9, 9, 9};
    LongToBytes(0x01020304, bytes, BigEndian);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4}));
    LongToBytes(0x01020304, bytes, LittleEndian);
    EXPECT_EQ(bytes, (Bytes{4, 3, 2, 1}));
    // -2 is 0xFFFFFFFE in two's complement, which puts 0xFE last in big-endian order.
    LongToBytes(-2, bytes, BigEndian);
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    ULongToBytes(0xA1B2C3D4, bytes, LittleEndian);
    EXPECT_EQ(bytes, (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    ShortToBytes(-2, bytes, LittleEndian);
    EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF}));
    UShortToBytes(0x0102, bytes, BigEndian);
    EXPECT_EQ(bytes, (Bytes{1, 2}));
}

TEST(ByteUtilitiesTest, BytesToValues) {
    EXPECT_EQ(BytesToULong(1, 2, 3, 4, BigEndian), 0x01020304u);
    EXPECT_EQ(BytesToULong(1, 2, 3, 4, LittleEndian), 0x04030201u);
    EXPECT_EQ(BytesToLong(0xFF, 0xFF, 0xFF, 0xFE, BigEndian), -2);
    EXPECT_EQ(BytesToLong(0xFE, 0xFF, 0xFF, 0xFF, LittleEndian), -2);
    EXPECT_EQ(BytesToULong(0xFE, 0xFF, 0xFF, 0xFF, LittleEndian), 0xFFFFFFFEu);
    EXPECT_EQ(BytesToUShort(0x12, 0x34, BigEndian), 0x1234);
    EXPECT_EQ(BytesToUShort(0x12, 0x34, LittleEndian), 0x3412);
    // The sign comes from the assembled value: 0x8000 is -32768, while 0x80 as the low byte is
    // plain 128.
    EXPECT_EQ(BytesToShort(0x80, 0x00, BigEndian), -32768);
    EXPECT_EQ(BytesToShort(0x80, 0x00, LittleEndian), 0x0080);
}

} // namespace
