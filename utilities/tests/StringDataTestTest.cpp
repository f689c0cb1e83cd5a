/*
 * Checks a text filter that limits length and characters and gives the same verdict for partial
 * and finished input.
 */
#include "utilities/StringDataTest.h"

#include <gtest/gtest.h>

namespace {

using HVXCMN::StringDataTest;

TEST(StringDataTestTest, AllowedCharactersAndLength) {
    StringDataTest defaults;
    StringDataTest limited(3, L"ab");
    StringDataTest anyCharacter(2, L"");
    const struct {
        // A reference, so rows share one checker and its verdict must not depend on earlier calls.
        StringDataTest& test;
        std::wstring text;
        bool accepted;
    } cases[] = {
        {defaults, L"", true},        {defaults, std::wstring(5000, L'z') + L"AZ09", true},
        {defaults, L"a b", false},    {defaults, L"a_b", false},
        {defaults, L"\u00E9", false}, {limited, L"aba", true},
        {limited, L"abab", false},    {limited, L"abc", false},
        {anyCharacter, L" _", true},  {anyCharacter, L"abc", false},
    };
    for (const auto& c : cases) {
        // Shortens the label, as one text is 5004 characters long.
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 20)));
        EXPECT_EQ(c.test.test(c.text, false), c.accepted);
        EXPECT_EQ(c.test.test(c.text, true), c.accepted);
    }
}

} // namespace
