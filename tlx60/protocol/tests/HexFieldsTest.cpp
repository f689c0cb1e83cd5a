/*
 * Fixes the hex text form of numbers and strings in the protocol. Numbers are appended with the
 * low byte first and text as UTF-16 with the high byte first, so the two must not share a byte
 * order. The decoder turns digit pairs back into bytes in the order they stand.
 */
#include "tlx60/protocol/HexFields.h"

#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace TLX60;

TEST(HexFieldsTest, WritesBytesLowFirstInUpperCase) {
    struct Case {
        std::uint64_t value;
        unsigned bytes;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {0xFF, 1, L"FF"},
        {0x0102, 2, L"0201"},
        {6500, 2, L"6419"},
        {0, 2, L"0000"},
        {0x12345678, 4, L"78563412"},
        {0xAB, 4, L"AB000000"},
        {std::numeric_limits<std::uint64_t>::max(), 8, L"FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The leading x must survive: the function appends to the text and does not replace it.
        std::wstring text = L"x";
        AppendHexValue(text, c.value, c.bytes);
        EXPECT_EQ(std::wstring(L"x") + c.expected, text);
    }
    std::wstring word;
    AppendHexWord(word, 0x1234);
    AppendHexByte(word, 0x0A);
    EXPECT_EQ(L"34120A", word);
}

// -250 in two bytes is 0xFF06 and goes out as 06FF; in four bytes the sign fills the upper bytes,
// giving 06FFFFFF.
TEST(HexFieldsTest, SignedValuesGoAsTwosComplement) {
    struct Case {
        std::int64_t value;
        unsigned bytes;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {-250, 2, L"06FF"},   {-250, 4, L"06FFFFFF"}, {-1, 2, L"FFFF"},      {80, 2, L"5000"},
        {-32768, 2, L"0080"}, {32767, 2, L"FF7F"},    {500, 4, L"F4010000"}, {1004, 4, L"EC030000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::wstring text;
        AppendHexSignedValue(text, c.value, c.bytes);
        EXPECT_EQ(c.expected, text);
    }
}

// Two signed bytes hold -32768 to 32767, and the rows step just past each end. Widths of 0 and 9
// bytes are refused as well, and no refused call may leave partial digits in the text.
TEST(HexFieldsTest, ValuesThatDoNotFitAreRefusedNotCut) {
    std::wstring text;
    EXPECT_THROW(AppendHexValue(text, 0x10000, 2), HVXCMN::HVXInvalidArgumentException);
    EXPECT_THROW(AppendHexValue(text, 256, 1), HVXCMN::HVXInvalidArgumentException);
    EXPECT_THROW(AppendHexSignedValue(text, 32768, 2), HVXCMN::HVXInvalidArgumentException);
    EXPECT_THROW(AppendHexSignedValue(text, -32769, 2), HVXCMN::HVXInvalidArgumentException);
    EXPECT_THROW(AppendHexValue(text, 1, 0), HVXCMN::HVXInvalidArgumentException);
    EXPECT_THROW(AppendHexValue(text, 1, 9), HVXCMN::HVXInvalidArgumentException);
    EXPECT_TRUE(text.empty());
}

TEST(HexFieldsTest, TextGoesAsUtf16HighByteFirst) {
    std::wstring text;
    AppendHexText(text, L"AB");
    EXPECT_EQ(L"00410042", text);
    text.clear();
    // The second character lies above U+FFFF and becomes the surrogate pair D83D DE00, four bytes
    // in all.
    AppendHexText(text, L"\u00B5\U0001F600");
    EXPECT_EQ(L"00B5D83DDE00", text);
    text.clear();
    AppendHexText(text, L"");
    EXPECT_TRUE(text.empty());
    // Half a surrogate pair is no character and cannot be encoded.
    EXPECT_THROW(AppendHexText(text, std::wstring(1, wchar_t(0xD800))), HVXCMN::HVXConversionException);
}

TEST(HexFieldsTest, DecodesOnlyWholeBytesOfUpperCaseDigits) {
    EXPECT_EQ((std::vector<std::uint8_t>{0x9C, 0x63, 0x00, 0xFF}), DecodeHexBytes(L"9C6300FF"));
    EXPECT_TRUE(DecodeHexBytes(L"").empty());
    // The last entry holds Arabic-Indic digits: digits in Unicode, yet not hex digits here. The
    // check and the decoder must agree on every entry.
    for (const wchar_t* bad : {L"9c", L"9G", L"ABC", L"0 ", L"-1", L"\x0660\x0661"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsHexByteText(bad));
        EXPECT_THROW(DecodeHexBytes(bad), HVXCMN::HVXConversionException);
    }
}

} // namespace
