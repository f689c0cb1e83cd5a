/*
 * Checks the printf-style formatter against tables of format, arguments and expected text: one for
 * wide formats, one for 8-bit formats and one of mismatches that must throw FormatError. The table
 * rows go through vformat with a ready list of Arg and the classic locale, while the variadic
 * formatW, formatA and formatPositional get shorter checks, some under a locale with a decimal
 * comma. Positional formats and the UTF-8 conversions come last. A new case is usually one more
 * row, and the trace names its format when it fails.
 */
#include "platform/system/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fmt = platform::format;
using fmt::Arg;

namespace {

// A decimal comma with grouping, so a test shows that only the decimal point is taken from the locale.
template <class Ch> class CommaPunct : public std::numpunct<Ch> {
protected:
    Ch do_decimal_point() const override { return Ch(','); }
    Ch do_thousands_sep() const override { return Ch(' '); }
    // The character with value 3 asks for groups of three digits, so a formatter that obeyed it
    // would print 1 234 567.
    std::string do_grouping() const override { return "\3"; }
};

// Wide and narrow formatting look up different facets, so both are installed. The locale owns them
// and deletes them with its last copy.
std::locale commaLocale() {
    return std::locale(std::locale(std::locale::classic(), new CommaPunct<char>), new CommaPunct<wchar_t>);
}

const std::locale kClassic = std::locale::classic();
// Only the address is printed; nothing is read through it.
const void* const kPointer = reinterpret_cast<const void*>(std::uintptr_t(0x12AB));

struct WideCase {
    const wchar_t* format;
    std::vector<Arg> args;
    const wchar_t* expected;
};

// Lengths follow the Windows sizes: l is 32 bits, so %lu shows -1 as 4294967295, and h and hh cut
// the value down. 70000 - 65536 gives 4464, 200 - 256 gives -56 and 300 - 256 gives 44. Plain %d
// still shows a 64-bit 5000000000 whole, while a 32-bit 4294967295u is read as signed and gives
// -1. A negative width taken through * means left alignment, and a zero with precision 0 prints
// nothing.
const WideCase kWideCases[] = {
    // integers, flags, width, precision
    {L"%d|%i", {-42, 7}, L"-42|7"},
    {L"[%5d][%-5d][%05d]", {42, 42, 42}, L"[   42][42   ][00042]"},
    {L"[%+d][% d][%+d]", {5, 5, -5}, L"[+5][ 5][-5]"},
    {L"[%.3d][%.0d]", {7, 0}, L"[007][]"},
    {L"[%*d][%*d][%-*d]", {4, 1, -4, 2, 3, 3}, L"[   1][2   ][3  ]"},
    {L"%u", {-1}, L"4294967295"},
    {L"%u", {std::int64_t(-1)}, L"4294967295"},
    {L"%llu|%I64u", {-1, -1}, L"18446744073709551615|18446744073709551615"},
    {L"%lu|%I32u", {-1, 0x100000005LL}, L"4294967295|5"},
    {L"%X|%x", {-1, -255}, L"FFFFFFFF|ffffff01"},
    {L"%I64X", {-1LL}, L"FFFFFFFFFFFFFFFF"},
    {L"%x|%#x|%#X|%o|%#o", {255, 255, 255, 8, 8}, L"ff|0xff|0XFF|10|010"},
    {L"%d", {4294967295u}, L"-1"},
    {L"%d", {5000000000LL}, L"5000000000"},
    {L"%hd|%hu|%hhd|%hhu", {70000, -1, 200, 300}, L"4464|65535|-56|44"},
    {L"%d|%d", {true, 'A'}, L"1|65"},
    // floating point
    {L"%f|%.2f|%.0f", {1.5, 3.14159, 2.5}, L"1.500000|3.14|2"},
    {L"%.*f|%10.3f|%-8.1f|", {2, 3.14159, -2.0, 0.25}, L"3.14|    -2.000|0.2     |"},
    {L"%08.3f|%+.1f|% .1f", {-3.14159, 2.0, 2.0}, L"-003.142|+2.0| 2.0"},
    {L"%#.0f|%#g|%Lf", {3.0, 1.0, 1.0}, L"3.|1.00000|1.000000"},
    {L"%.2e|%E", {12345.678, 0.5}, L"1.23e+04|5.000000E-01"},
    {L"%g|%G|%g|%g", {0.0001, 1e-10, 100000.0, 1e6}, L"0.0001|1E-10|100000|1e+06"},
    {L"%f", {2.5f}, L"2.500000"},
    // text: %s is wide in a wide format, %S 8-bit (UTF-8), h and l force narrow and wide
    {L"%s|%S", {L"wide", "narrow"}, L"wide|narrow"},
    {L"%S", {"\u00B0C \u0436"}, L"\u00B0C \u0436"},
    {L"%S", {"a\xFF!"}, L"a\uFFFD!"},
    {L"%hs|%ls|%hS", {"n", L"w", "n"}, L"n|w|n"},
    {L"[%-6s][%6s][%.2s][%.9s]", {L"ab", L"ab", L"abcdef", L"xy"}, L"[ab    ][    ab][ab][xy]"},
    {L"%s", {std::wstring_view(L"view")}, L"view"},
    {L"[%s]", {L""}, L"[]"},
    // characters: %c wide, %C 8-bit; a plain integer is a character code as in C
    {L"%c%C%c", {L'\u0436', 'A', 66}, L"\u0436AB"},
    {L"[%3c][%-3c]", {L'x', L'y'}, L"[  x][y  ]"},
    {L"%c", {'\x80'}, L"\u0080"},
    // pointers as the Windows run-time prints them
    {L"%p|[%20p]", {kPointer, kPointer}, L"00000000000012AB|[    00000000000012AB]"},
    // literal text, percent
    {L"100%% sure", {}, L"100% sure"},
    {L"", {}, L""},
    {L"\u00B0%d\u00B0", {1}, L"\u00B01\u00B0"},
    {L"%d", {1, 2, 3}, L"1"}, // extra arguments are ignored, as printf ignores them
};

TEST(FormatTest, WideConversions) {
    for (const auto& c : kWideCases) {
        SCOPED_TRACE(fmt::wideToUtf8(c.format));
        EXPECT_EQ(fmt::vformat(kClassic, std::wstring_view(c.format), c.args), c.expected);
    }
}

struct NarrowCase {
    const char* format;
    std::vector<Arg> args;
    const char* expected;
};

// In an 8-bit format %s and %S change places: %s takes 8-bit text and %S wide text, written as
// UTF-8. With %.3S the first letter takes two bytes and the second would make four, so only the
// first is written. The lone surrogate 0xD800 has no UTF-8 form and becomes U+FFFD, the bytes EF
// BF BD.
const NarrowCase kNarrowCases[] = {
    {"%s|%S", {"narrow", L"\u0436\u0443\u043A"}, "narrow|\xD0\xB6\xD1\x83\xD0\xBA"},
    {"%ls|%hs", {L"w", "n"}, "w|n"},
    // precision counts bytes but never splits a character converted from wide text
    {"[%.3S][%.3s]", {L"\u0436\u0443\u043A", "abcdef"}, "[\xD0\xB6][abc]"},
    {"%c%C%C", {'a', L'\u0436', L'\xD800'}, "a\xD0\xB6\xEF\xBF\xBD"},
    {"%d|%5.1f|%x|%p", {-3, 2.25, 255u, kPointer}, "-3|  2.2|ff|00000000000012AB"},
    {"%s", {std::string_view("sv")}, "sv"},
};

TEST(FormatTest, NarrowConversions) {
    for (const auto& c : kNarrowCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(fmt::vformat(kClassic, std::string_view(c.format), c.args), c.expected);
    }
}

TEST(FormatTest, DecimalPointComesFromTheLocaleWithoutGrouping) {
    const std::locale comma = commaLocale();
    // With grouping the first number would read 1 234,50. The text argument 1.5 keeps its full
    // stop, because only converted numbers take the locale's separator.
    EXPECT_EQ(fmt::formatW(comma, L"%.2f|%d|%g|%e|%s", 1234.5, 1234567, 0.25, 1.5, L"1.5"),
              L"1234,50|1234567|0,25|1,500000e+00|1.5");
    // The width counts the finished text: -1,500 has six characters, so two blanks fill it to
    // eight.
    EXPECT_EQ(fmt::formatA(comma, "%8.3f|%u", -1.5, 1000000u), "  -1,500|1000000");
    EXPECT_EQ(fmt::formatPositional(comma, L"%1%; %2%", 1.5, 1234567), L"1,5; 1234567");
    // 1.25 is exact in binary, so this is a true tie and goes to the even digit, 1.2.
    EXPECT_EQ(fmt::formatW(kClassic, L"%.1f", 1.25), L"1.2");
}

struct ErrorCase {
    const wchar_t* format;
    std::vector<Arg> args;
    std::vector<std::string> mentions; // parts of the message
};

// Arguments are numbered from 1 and a * uses one up, so in %*d the width is argument 1. Numbers
// are not converted between kinds: the integer 3 is refused for %5.2f, and 1.5 as a precision. The
// z of %zu is no known length, so it is itself reported as the conversion. A width of 1 << 30 fits
// an int but is still refused.
const ErrorCase kErrorCases[] = {
    {L"%d", {L"text"}, {"'%d'", "argument 1", "wide text"}},
    {L"%s %5.2f", {L"ok", 3}, {"'%5.2f'", "argument 2", "integer"}},
    {L"%s", {5}, {"'%s'", "argument 1"}},
    {L"%s", {"narrow"}, {"'%s'", "8-bit text"}},
    {L"%S", {L"wide"}, {"'%S'", "wide text"}},
    {L"%c", {L"text"}, {"'%c'"}},
    {L"%p", {1}, {"'%p'"}},
    {L"%d %d", {1}, {"'%d'", "argument 2", "missing"}},
    {L"%s", {}, {"argument 1", "missing"}},
    {L"%*d", {L"x", 1}, {"'%*'", "argument 1", "'*'"}},
    {L"%.*f", {1.5, 1.5}, {"'%.*'", "'*'"}},
    {L"%q", {1}, {"unknown conversion", "'%q'"}},
    {L"%n", {kPointer}, {"unknown conversion", "'%n'"}},
    {L"%zu", {1}, {"unknown conversion", "'%z'"}},
    {L"abc%", {}, {"incomplete"}},
    {L"%-08.3l", {}, {"incomplete", "'%-08.3l'"}},
    {L"%99999999d", {1}, {"too large"}},
    {L"%*d", {1 << 30, 1}, {"out of range"}},
};

TEST(FormatTest, MismatchesThrowNamingConversionAndArgument) {
    for (const auto& c : kErrorCases) {
        SCOPED_TRACE(fmt::wideToUtf8(c.format));
        try {
            fmt::vformat(kClassic, std::wstring_view(c.format), c.args);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test through the framework.
            ADD_FAILURE() << "no FormatError";
        } catch (const fmt::FormatError& e) {
            // Only fragments are compared, so a message may be reworded as long as it still names
            // the conversion, the argument and the kind of value.
            for (const auto& part : c.mentions)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << e.what() << " lacks " << part;
        }
    }
    // The same strictness through the variadic 8-bit front, where plain %s refuses wide text.
    EXPECT_THROW(fmt::formatA(kClassic, "%d", "x"), fmt::FormatError);
    EXPECT_THROW(fmt::formatA(kClassic, "%s", L"wide"), fmt::FormatError);
}

TEST(FormatTest, Positional) {
    struct Case {
        const wchar_t* format;
        std::vector<Arg> args;
        const wchar_t* expected;
    };
    // A directive gives only the argument's number, and the argument's own type decides the form:
    // 8-bit text is read as UTF-8, doubles print with up to six significant digits as %g does, and
    // true prints as 1. An argument may be used twice or not at all.
    const Case cases[] = {
        {L"%1% is out of range [%2%...%3%].", {L"Speed", 1.5, 10}, L"Speed is out of range [1.5...10]."},
        {L"%2% %1% %1%", {L"a", L"b"}, L"b a a"},
        {L"%1%", {"\xD0\xB6"}, L"\u0436"},
        {L"%1%|%2%|%3%|%4%", {0.1, 1e10, 100.0, 1.0 / 3}, L"0.1|1e+10|100|0.333333"},
        {L"%1%|%2%|%3%|%4%", {-5, 18446744073709551615u, L'x', true}, L"-5|18446744073709551615|x|1"},
        {L"100%% of %1%", {L"x", L"unused"}, L"100% of x"},
        {L"no directives", {}, L"no directives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::wideToUtf8(c.format));
        EXPECT_EQ(fmt::vformatPositional(kClassic, c.format, c.args), c.expected);
    }
    // Two arguments are given, so %3% asks for one too many, and %0% fails because numbering
    // starts at 1. In %%% the first two signs make a literal percent and the third is left open.
    for (const wchar_t* bad : {L"%3%", L"%x%", L"50%", L"%0%", L"%1", L"%%%"}) {
        SCOPED_TRACE(fmt::wideToUtf8(bad));
        EXPECT_THROW(fmt::formatPositional(kClassic, bad, 1, 2), fmt::FormatError);
    }
}

TEST(FormatTest, Utf8Conversions) {
    // The characters take one, two, two, three and four bytes in UTF-8, so each sequence length is
    // covered in both directions.
    const std::wstring text = L"A\u00B0\u0436\u20AC\U0001F600";
    const std::string utf8 = "A\xC2\xB0\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(fmt::wideToUtf8(text), utf8);
    EXPECT_EQ(fmt::utf8ToWide(utf8), text);
    // truncated sequence, overlong form, encoded surrogate, stray continuation byte
    EXPECT_EQ(fmt::utf8ToWide("\xD0"), L"\uFFFD");
    // Each byte of a bad sequence is replaced by itself: the overlong pair gives two replacement
    // characters and the encoded surrogate below three, and reading goes on with the next byte.
    EXPECT_EQ(fmt::utf8ToWide("\xC0\xAF!"), L"\uFFFD\uFFFD!");
    EXPECT_EQ(fmt::utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(fmt::utf8ToWide("\x80!"), L"\uFFFD!");
    // A surrogate and a value above the last code point, 0x10FFFF, each become one U+FFFD.
    EXPECT_EQ(fmt::wideToUtf8(std::wstring(1, wchar_t(0xD800)) + wchar_t(0x110000)),
              "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
