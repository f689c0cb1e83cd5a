/*
 * Pins the checksum to fixed values for text and bytes, then checks wide text by comparing it with
 * the checksum of its UTF-16 units written out low byte first.
 */
#include "utilities/CRC32.h"

#include <gtest/gtest.h>

namespace {

using HVXCMN::calculate32BitCRC;

TEST(CRC32Test, CheckValuesOfTextAndBytes) {
    // The last text gives its length of 2, as its leading zero byte would otherwise end it.
    const struct {
        std::string text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000},
        {"abc", 0x352441C2},
        {"123456789", 0xCBF43926},
        {std::string("\x00\xFF", 2), 0x6CDBFD72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(calculate32BitCRC(c.text), c.crc);
        EXPECT_EQ(calculate32BitCRC(std::vector<std::uint8_t>(c.text.begin(), c.text.end())), c.crc);
    }
}

TEST(CRC32Test, WideTextHashesItsUtf16LittleEndianUnits) {
    // U+1F600 less 0x10000 is 0xF600, which splits into the units 0xD83D and 0xDE00.
    const struct {
        std::wstring text;
        std::vector<std::uint8_t> units;
    } cases[] = {
        {L"", {}},
        {L"abc", {'a', 0, 'b', 0, 'c', 0}},
        {L"\u0416\u00B0", {0x16, 0x04, 0xB0, 0x00}},
        {L"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}}, // one character, a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.units));
        EXPECT_EQ(calculate32BitCRC(c.text), calculate32BitCRC(c.units));
    }
}

} // namespace
