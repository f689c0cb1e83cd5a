/*
 * Checks how numbers turn into text and back when the user's settings ask for a decimal comma. The
 * tests put a locale into LC_ALL through UserLocaleScope, then call the conversions, so the
 * environment is the state they share and must be put back at the end of each.
 */
#include "platform/system/UserNumbers.h"

#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace numbers = platform::numbers;
using numbers::test::kDecimalCommaLocale;
using numbers::test::UserLocaleScope;

TEST(UserNumbersTest, DecimalCommaRoundTripsUnderTheUsersLocale) {
    UserLocaleScope comma(kDecimalCommaLocale);
    ASSERT_EQ(numbers::userDecimalPoint(), L',') << kDecimalCommaLocale << " is not installed (scripts/setup)";
    EXPECT_EQ(numbers::toUserText(L"%.1f", 1.5), L"1,5");
    double value = 0;
    ASSERT_TRUE(numbers::fromUserText(L"1,5", value));
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(numbers::toUserText(L"%.1f", value), L"1,5");
    // Stored texts stay in the classic form, and read back as they are.
    {
        // The scope ends with the inner block: the same call gives a point inside it and a comma
        // again right after.
        numbers::StoredTextScope stored;
        EXPECT_EQ(numbers::toUserText(L"%.2f", 12.5), L"12.50");
    }
    EXPECT_EQ(numbers::toUserText(L"%.2f", 12.5), L"12,50");
    // Reading takes a point as well as the comma while the comma locale is still in force.
    ASSERT_TRUE(numbers::fromUserText(L"12.50", value));
    EXPECT_EQ(value, 12.5);
}

TEST(UserNumbersTest, ReadsTheLeadingNumber) {
    UserLocaleScope comma(kDecimalCommaLocale);
    // The field used counts from the start of the text, leading blanks included: two blanks and
    // the five characters of -2,25 make 7, and the unit after them is left alone.
    const struct {
        const wchar_t* text;
        bool read;
        double value;
        std::size_t used;
    } cases[] = {
        {L"  -2,25 mm", true, -2.25, 7},
        {L"+3,5", true, 3.5, 4},
        {L"7", true, 7, 1},
        {L",5", true, 0.5, 2},
        {L"1e3x", true, 1000, 3},
        {L"1\u00A0234", true, 1, 1}, // no grouping
        {L"abc", false, 0, 0},
        {L"", false, 0, 0},
        {L"+-1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).size());
        // Neither 42 nor 99 is an expected result, so a failed read that wrote to value would
        // show.
        double value = 42;
        std::size_t used = 99;
        EXPECT_EQ(numbers::fromUserText(c.text, value, &used), c.read);
        EXPECT_EQ(value, c.read ? c.value : 42);
        if (c.read) {
            EXPECT_EQ(used, c.used);
        }
    }
}

TEST(UserNumbersTest, SettingsDecideInPosixOrderAndFallBackToTheClassicLocale) {
    const char* lcNumeric = std::getenv("LC_NUMERIC");
    // Copied because the setenv calls below may invalidate what getenv returned; afterwards the
    // pointer only tells whether the variable was set.
    const std::string savedNumeric = lcNumeric ? lcNumeric : "";
    const struct {
        const char* what;
        const char* lcAll;
        const char* numeric;
        wchar_t point;
    } cases[] = {
        {"LC_ALL first", kDecimalCommaLocale, "C", L','},
        {"LC_NUMERIC without LC_ALL", "", kDecimalCommaLocale, L','},
        {"not installed", "xx_XX.UTF-8", "", L'.'},
        {"classic", "C", kDecimalCommaLocale, L'.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserLocaleScope all(c.lcAll);
        ::setenv("LC_NUMERIC", c.numeric, 1);
        EXPECT_EQ(numbers::userDecimalPoint(), c.point);
    }
    if (lcNumeric)
        ::setenv("LC_NUMERIC", savedNumeric.c_str(), 1);
    else
        ::unsetenv("LC_NUMERIC");
}

} // namespace
