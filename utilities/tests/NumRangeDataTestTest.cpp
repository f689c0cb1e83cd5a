/*
 * Checks how a text is judged against a numeric range, once as an entry still being typed and once
 * as a finished value. Each test builds a checker from minimum, maximum and number of decimals,
 * then passes a table of texts to a shared helper that asks one checker both questions. Text that
 * can still grow into a number in the range passes the first and fails the second.
 */
#include "utilities/NumRangeDataTest.h"

#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

namespace {

using HVXCMN::NumRangeDataTest;

struct Case {
    const wchar_t* text;
    bool typing; // accepted while typing
    bool final;  // accepted when committed
};

void check(NumRangeDataTest& test, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(test.test(c.text, false), c.typing);
        EXPECT_EQ(test.test(c.text, true), c.final);
    }
}

TEST(NumRangeDataTestTest, WholeNumbersFollowTheRangesLeadingDigits) {
    NumRangeDataTest test(150, 300, 0);
    // 20 is below 150, but 200 to 209 are in range, so typing may go on. 10 can only become 100 to
    // 109 or something above 300, so it is refused at once.
    check(test, {
                    {L"1", true, false},
                    {L"2", true, false},
                    {L"3", true, false},
                    {L"4", false, false},
                    {L"10", false, false},
                    {L"20", true, false},
                    {L"150", true, true},
                    {L"300", true, true},
                    {L"301", false, false},
                    {L"-1", false, false},
                    {L"1.", false, false}, // no decimals allowed
                    {L"1a", false, false},
                    {L"", true, false},
                });
}

TEST(NumRangeDataTestTest, DecimalsAreLimited) {
    NumRangeDataTest test(0, 100, 1);
    check(test, {
                    {L"5", true, true},
                    {L"5.", true, true},
                    {L"5.5", true, true},
                    {L"5.55", false, false},
                    {L"5..", false, false},
                    {L"-5", false, false},
                    {L".", false, false},
                    {L"100", true, true},
                    {L"100.1", false, false},
                    {L"101", false, false},
                });
}

TEST(NumRangeDataTestTest, NegativeRangeNeedsTheSign) {
    // -2 is above the maximum, yet one more digit gives -20, so it passes while typing. -6 could
    // only become -60 or lower, so it fails at once.
    NumRangeDataTest test(-50, -10, 0);
    check(test, {
                    {L"-", true, false},
                    {L"-2", true, false},
                    {L"-20", true, true},
                    {L"2", false, false},
                    {L"-6", false, false},
                    {L"--", false, false},
                    {L"-51", false, false},
                });
}

TEST(NumRangeDataTestTest, RangeAcrossZero) {
    NumRangeDataTest test(-10, 10, 1);
    check(test, {
                    {L"-", true, false},
                    {L"-9.5", true, true},
                    {L"-11", false, false},
                    {L"10", true, true},
                    {L"11", false, false},
                    {L"0-", false, false},
                });
}

TEST(NumRangeDataTestTest, UnboundedMaximumIsAccepted) {
    NumRangeDataTest test(0, std::numeric_limits<double>::infinity(), 2);
    check(test, {{L"123456.78", true, true}, {L"1.234", false, false}});
}

TEST(NumRangeDataTestTest, DecimalSeparatorIsTheUsersAtConstruction) {
    // Stands before the checker so that the comma locale is already in force when that is built;
    // the point is then refused even while typing.
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    NumRangeDataTest test(0, 100, 1);
    check(test, {{L"1,5", true, true}, {L"5,5", true, true}, {L"5.5", false, false}, {L"5,55", false, false}});
}

} // namespace
