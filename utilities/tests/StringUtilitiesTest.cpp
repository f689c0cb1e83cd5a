/*
 * Checks helpers that split, convert, hex-encode, format and load strings in narrow and wide form.
 * Two byte conventions meet here: the plain conversions map one byte to one character, while
 * formatting and resource loading put UTF-8 into narrow strings. Splitting, hex conversion and
 * formatting append to the caller's target, so many targets start with a marker text that must
 * survive. Resource texts are reached by module name and number.
 */
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace HVXCMN;
using Bytes = std::vector<std::uint8_t>;

// Replaces the standard facet in a locale because it inherits that facet's id. Wide and narrow
// formatting look up different facets, so the char version below is needed too.
class CommaDecimal : public std::numpunct<wchar_t> {
protected:
    wchar_t do_decimal_point() const override { return L','; }
};

class CommaDecimalNarrow : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
};

TEST(StringUtilitiesTest, ParseStringKeepsEmptyPiecesAndAppends) {
    // Empty text yields no piece at all; otherwise there is one piece more than there are
    // separators, so a lone comma yields two empty ones.
    const struct {
        std::wstring text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"", {}},
        {L"x", {L"x"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"a,", {L"a", L""}},
        {L",a", {L"", L"a"}},
        {L",", {L"", L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToString(c.text));
        std::vector<std::wstring> wide{L"old"};
        ParseStringW(c.text, L',', wide);
        std::vector<std::wstring> expected{L"old"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(wide, expected);

        std::vector<std::string> narrow;
        ParseStringA(WStringToString(c.text), ',', narrow);
        ASSERT_EQ(narrow.size(), c.pieces.size());
        for (std::size_t i = 0; i < narrow.size(); ++i)
            EXPECT_EQ(narrow[i], WStringToString(c.pieces[i]));
    }
}

TEST(StringUtilitiesTest, NarrowAndWideMapBytesToTheSameCodePoints) {
    EXPECT_EQ(StringToWString("\xB0"), L"\u00B0");
    EXPECT_EQ(StringToWString("A\xFF"), L"A\u00FF");
    EXPECT_EQ(WStringToString(L"\u00B0"), "\xB0");
    EXPECT_EQ(WStringToString(L"\u0141"), "\x41"); // the low 8 bits
    EXPECT_EQ(SingleByteWStringToBytes(L"a\u00FE"), (Bytes{'a', 0xFE}));

    std::string all;
    // Covers the zero byte and the bytes that are negative where char is signed. The counter is an
    // int because an 8-bit one could never reach 256.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(WStringToString(StringToWString(all)), all);
}

TEST(StringUtilitiesTest, Utf16BigEndianBytes) {
    // U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits, 0x3D, give
    // 0xD83D and whose lower ten, 0x200, give 0xDE00.
    const struct {
        std::wstring text;
        Bytes bytes;
    } cases[] = {
        {L"", {}},
        {L"A", {0x00, 0x41}},
        {L"\u0416\u00B0", {0x04, 0x16, 0x00, 0xB0}},
        {L"\U0001F600", {0xD8, 0x3D, 0xDE, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(WStringToBytes(c.text), c.bytes);
        EXPECT_EQ(BytesToWString(c.bytes), c.text);
    }
}

TEST(StringUtilitiesTest, Utf16ConversionErrorsRaiseBadConversion) {
    const Bytes badBytes[] = {
        {0x00},                   // odd length
        {0xD8, 0x3D},             // high surrogate at the end
        {0xD8, 0x3D, 0x00, 0x41}, // high surrogate without its low half
        {0xDE, 0x00},             // low surrogate alone
    };
    for (const Bytes& bytes : badBytes) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        try {
            BytesToWString(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
    EXPECT_THROW(WStringToBytes(std::wstring(1, wchar_t(0xD800))), std::range_error);
    // One past the last code point, 0x10FFFF. This needs a wchar_t wider than 16 bits, as a
    // narrower one would cut the value to 0.
    EXPECT_THROW(WStringToBytes(std::wstring(1, wchar_t(0x110000))), std::range_error);
}

TEST(StringUtilitiesTest, AsciiHex) {
    std::string hex = "x";
    StringToASCIIHex(std::string("\x0A\xFF", 2), hex);
    EXPECT_EQ(hex, "x0AFF");

    // A bad low digit outweighs a good high one: the lone C in "ABC" gives 0xFF, not 0xC0.
    const struct {
        std::string hex;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"0AFF", "\x0A\xFF"},
        {"0aFF", "\xFF\xFF"}, // lower case is no digit: bad low digit gives 0xFF
        {"G1", "\xF1"},       // bad high digit gives 0xF0 | low
        {"ABC", "\xAB\xFF"},  // the missing last digit counts as bad
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        std::string text = "y";
        ASCIIHexToString(c.hex, text);
        EXPECT_EQ(text, "y" + c.bytes);
    }
}

TEST(StringUtilitiesTest, FormattingAppendsUnderTheGivenLocale) {
    const std::locale classic = std::locale::classic();
    std::string narrow = "keep:";
    // %S takes a string of the other width. The wide degree sign arrives here as two UTF-8 bytes,
    // where WStringToString would give the single byte 0xB0.
    FormatStringA(narrow, "%d-%s-%S-0x%.8X", &classic, 42, "a", std::wstring(L"\u00B0"), 0x3FAu);
    EXPECT_EQ(narrow, "keep:42-a-\xC2\xB0-0x000003FA");

    std::wstring wide = L"keep:";
    FormatStringW(wide, L"%s|%S|%.2f", &classic, std::wstring(L"\u0416"), "b", 1.5);
    EXPECT_EQ(wide, L"keep:\u0416|b|1.50");

    // The locale owns both facets and deletes them with its last copy, so they must not be deleted
    // here.
    const std::locale comma(std::locale(std::locale::classic(), new CommaDecimal), new CommaDecimalNarrow);
    wide.clear();
    // 2.25 is exact in binary and therefore a tie, which rounds to the even digit: 2,2 and not
    // 2,3.
    FormatStringW(wide, L"%.1f", &comma, 2.25);
    EXPECT_EQ(wide, L"2,2");
    narrow.clear();
    FormatStringA(narrow, "%.1f", &comma, 0.5);
    EXPECT_EQ(narrow, "0,5");

    wide = L"same";
    FormatStringW(wide, L"", &classic);
    EXPECT_EQ(wide, L"same");
}

TEST(StringUtilitiesTest, FormattingFromTheStringTable) {
    const std::locale classic = std::locale::classic();
    std::wstring wide = L">";
    FormatStringW(wide, 300, "hvxutilities", &classic, std::wstring(L"K\\"));
    EXPECT_EQ(wide, L">Failed to open registry key 'K\\'.");
    std::string narrow;
    FormatStringA(narrow, 305, "hvxutilities", &classic, "V");
    EXPECT_EQ(narrow, "Failure occurred while trying to set value 'V' in registry.");

    wide = L"same";
    // An unknown id and an unknown module both leave the target as it was.
    FormatStringW(wide, 9999, "hvxutilities", &classic);
    FormatStringW(wide, 300, "no such module", &classic, L"x");
    EXPECT_EQ(wide, L"same");
}

TEST(StringUtilitiesTest, ResourceStrings) {
    const platform::resources::Module module = GetStringResourceHandle("hvxutilities");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetStringResourceHandle("no such module"), nullptr);

    EXPECT_EQ(LoadResourceStringW(101, module), L"\u00B0C");
    // Two literals, because a hex escape takes in every hex digit that follows and F is one.
    EXPECT_EQ(LoadResourceStringA(102, module), "\xC2\xB0"
                                                "F");
    EXPECT_EQ(LoadResourceStringW(200, module), L"%1% is out of range [%2%...%3%].");
    EXPECT_EQ(LoadResourceStringW(9999, module), L"");
    EXPECT_EQ(LoadResourceStringA(9999, module), "");
    // This test program registers no table of its own.
    EXPECT_EQ(LoadResourceStringW(101, nullptr), L"");
}

TEST(StringUtilitiesTest, NarrowResourceStringKeepsAtMost1023Characters) {
    std::string longText;
    for (int i = 0; i < 1100; ++i)
        longText += "\xC3\xA9"; // U+00E9, two bytes in UTF-8
    platform::resources::registerFile("hvxutilitiestest", "strings.en.txt", "1 \"" + longText + "\"\n");
    const platform::resources::Module module = GetStringResourceHandle("hvxutilitiestest");
    EXPECT_EQ(LoadResourceStringW(1, module).size(), 1100u);
    // The limit counts characters, not bytes: 1023 two-byte characters make 2046 bytes, and none
    // is cut in half.
    EXPECT_EQ(LoadResourceStringA(1, module), longText.substr(0, 2 * 1023));
}

// Every text exists in both languages, and a translation keeps the conversions of the original.
TEST(StringUtilitiesTest, RussianTableMatchesTheEnglishOne) {
    // Takes each percent sign with the character after it, so "%1% is" yields "%1% ". A
    // translation must therefore keep the order of the placeholders and also the character right
    // after a closing percent sign.
    const auto conversions = [](const std::wstring& text) {
        std::wstring found;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == L'%')
                found += text.substr(i, 2);
        }
        return found;
    };
    const platform::resources::Module module = GetStringResourceHandle("hvxutilities");
    for (unsigned id : {101u, 102u, 200u, 201u, 202u, 300u, 301u, 302u, 303u, 304u, 305u, 306u}) {
        SCOPED_TRACE(id);
        const std::wstring english = platform::resources::loadString(module, id, "en");
        const std::wstring russian = platform::resources::loadString(module, id, "ru");
        // Two empty texts would have equal conversions and pass the comparison below.
        ASSERT_FALSE(english.empty());
        ASSERT_FALSE(russian.empty());
        EXPECT_EQ(conversions(russian), conversions(english));
        // Units such as the degree texts 101 and 102 may read the same in both languages; texts
        // from 200 on must differ.
        if (id >= 200) {
            EXPECT_NE(russian, english);
        }
    }
}

} // namespace
