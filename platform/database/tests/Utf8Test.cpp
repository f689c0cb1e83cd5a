/*
 * Pins down the conversion between wide strings and UTF-8 with tables of cases, each run in a loop
 * under a trace that names the failing row. Valid text must survive both directions unchanged.
 * Invalid input must not throw or vanish but turn into U+FFFD, and the tables fix how many
 * replacements each kind of damage gives.
 */
#include "platform/database/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::database;
using namespace std::string_literals;

TEST(Utf8, ValidTextConvertsBothWays) {
    // The row with the embedded null needs the s suffix: a plain literal would end the string
    // after the a.
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"Tray 1", "Tray 1"},
        {L"\u00B0C", "°C"},
        {L"Вязкость", "\xD0\x92\xD1\x8F\xD0\xB7\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\U0001F9EA", "\xF0\x9F\xA7\xAA"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {L"a\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8::fromWide(c.wide), c.utf8);
        EXPECT_EQ(utf8::toWide(c.utf8), c.wide);
    }
}

TEST(Utf8, InvalidCodePointsBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* label;
        std::wstring wide;
    } cases[] = {
        {"high surrogate", std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"low surrogate", std::wstring(1, static_cast<wchar_t>(0xDFFF))},
        {"beyond U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000))},
        {"negative", std::wstring(1, static_cast<wchar_t>(-1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The x and y on either side show that one bad value gives one replacement and leaves its
        // neighbours alone.
        EXPECT_EQ(utf8::fromWide(L"x" + c.wide + L"y"), "x" + replacement + "y");
    }
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    // C0 AF gives two replacements but E0 80 AF one, so the count depends on the lead byte. Some
    // literals are split because a hex escape would otherwise swallow the following b.
    const struct {
        const char* label;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"stray continuation byte",
         "a\x80"
         "b",
         L"a\uFFFDb"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"invalid lead byte", "\xFF", L"\uFFFD"},
        {"truncated at the end", "ab\xD0", L"ab\uFFFD"},
        {"truncated before ASCII",
         "\xE2\x82"
         "x",
         L"\uFFFDx"},
        {"truncated before a new sequence", "\xE2\xD0\x92", L"\uFFFD\u0412"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf8::toWide(c.utf8), c.wide);
    }
}
