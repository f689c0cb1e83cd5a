/*
 * Sends keystrokes to a numeric edit field and checks which of them it lets through. A table
 * drives the first test: each row sets up a new field with its digit limits and range, presets the
 * text and selection, types a string of keys and compares the whole text that remains, so a
 * refused key shows as a missing character. The second test types into empty fields under a
 * decimal-comma locale, put in force before the fields are made.
 */
#include "appcore/dialogs/CNumEdit.h"

#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "platform/ui/tests/EditTestSupport.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

using edittest::kBackspace;
using edittest::kDelete;

// Rows fill these fields by position, so reordering them changes what the rows mean. Offsets count
// characters: 1 and 3 in 1.5 select the separator and the 5.
struct KeyCase {
    const char* what;
    int integerDigits;
    int decimals;
    double minimum;
    double maximum;
    const wchar_t* text; // before the keys
    int start;           // selection (caret when start == end)
    int end;
    const wchar_t* keys;
    const wchar_t* expected;
    int caret; // where the caret ends up; -1: not checked
};

// Limits apply after each key, not to the finished string: with a maximum of 500, 5 and 50 pass,
// but the last 0 would make 500 and is dropped, leaving 50. Typing goes on after a refusal, as 05
// giving 5 shows. The rows that join too many digits use a maximum of 10000, so that 1234 is
// within range and the limit of three integer digits is what refuses it.
const KeyCase kCases[] = {
    // 3 integer digits, 2 decimals, strictly between 0 and 500.
    {"values below the maximum", 3, 2, 0, 500, L"", 0, 0, L"499.99", L"499.99", -1},
    {"the maximum itself", 3, 2, 0, 500, L"", 0, 0, L"500", L"50", -1},
    {"a fourth integer digit", 3, 2, 0, 500, L"", 0, 0, L"1234", L"123", -1},
    {"a third decimal", 3, 2, 0, 500, L"", 0, 0, L"1.234", L"1.23", -1},
    {"a minus sign with no negative minimum", 3, 2, 0, 500, L"", 0, 0, L"-1", L"1", -1},
    {"a first zero is not above the minimum", 3, 2, 0, 500, L"", 0, 0, L"05", L"5", -1},
    {"a second separator", 3, 2, 0, 500, L"", 0, 0, L"1..2", L"1.2", -1},
    {"letters and other characters", 3, 2, 0, 500, L"", 0, 0, L"1a+ 2", L"12", -1},
    {"no separator without decimals", 3, 0, 0, 500, L"", 0, 0, L"1.5", L"15", -1},
    {"a digit replacing the selection", 3, 2, 0, 500, L"499", 0, 3, L"5", L"5", -1},
    {"a separator replacing a selection that holds one", 3, 2, 0, 500, L"1.5", 1, 3, L".7", L"1.7", -1},
    {"a digit before the separator of a full integer part", 3, 2, 0, 1000, L"123.4", 0, 0, L"9", L"123.4", -1},
    {"a decimal between existing decimals when full", 3, 2, 0, 500, L"1.23", 3, 3, L"9", L"1.23", -1},
    // A negative minimum: the sign only at the start, and only once.
    {"a leading minus sign", 2, 1, -50, 50, L"", 0, 0, L"-5", L"-5", -1},
    {"a minus sign after a digit", 2, 1, -50, 50, L"", 0, 0, L"5-", L"5", -1},
    {"a second minus sign", 2, 1, -50, 50, L"", 0, 0, L"--5", L"-5", -1},
    {"a minus sign put before a number", 2, 1, -50, 50, L"5", 0, 0, L"-", L"-5", -1},
    {"a digit before the sign", 2, 1, -50, 50, L"-5", 0, 0, L"1", L"-5", -1},
    {"the sign does not count as a digit", 2, 1, -50, 50, L"-4", 2, 2, L"9", L"-49", -1},
    {"below the minimum", 2, 1, -50, 50, L"-5", 2, 2, L"5", L"-5", -1},
    // Backspace and Delete leave a number inside the range and the digit limits.
    {"backspace of a decimal", 3, 2, 0, 500, L"12.34", 5, 5, L"\b", L"12.3", -1},
    {"backspace of the separator joining too many digits", 3, 2, 0, 10000, L"12.34", 3, 3, L"\b", L"12.34", 3},
    {"delete of the separator joining too many digits", 3, 2, 0, 10000, L"12.34", 2, 2, L"\x7f", L"12.34", 2},
    {"backspace of the separator when the digits fit", 3, 2, 0, 10000, L"1.2", 2, 2, L"\b", L"12", -1},
    {"backspace leaving a value below the minimum", 3, 0, 10, 500, L"15", 2, 2, L"\b", L"15", -1},
    {"backspace emptying the field", 3, 0, 10, 500, L"15", 0, 2, L"\b", L"", -1},
    {"delete of the first digit", 3, 2, 0, 500, L"123", 0, 0, L"\x7f", L"23", 0},
    {"delete of a selection", 3, 2, 0, 500, L"123", 1, 3, L"\x7f", L"1", -1},
    {"delete at the end of the text", 3, 2, 0, 500, L"12.3", 4, 4, L"\x7f", L"12.3", 4},
};

TEST(CNumEditTest, KeystrokesKeepTheNumberWithinItsLimits) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new field per row keeps the text and selection of one case out of the next.
        edittest::EditHost<CNumEdit> host(static_cast<unsigned char>(c.integerDigits),
                                          static_cast<unsigned char>(c.decimals), c.minimum, c.maximum);
        host.set(c.text, c.start, c.end);
        edittest::type(host.edit().widget(), c.keys);
        EXPECT_EQ(host.edit().GetWindowText(), c.expected);
        // The caret matters where a key is refused or removes text after it: Delete at 0 in 123
        // leaves 23 with the caret still at 0.
        if (c.caret >= 0) {
            EXPECT_EQ(host.line()->cursorPosition(), c.caret);
        }
    }
}

TEST(CNumEditTest, SeparatorIsTheUsers) {
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    // A dot is just another unwanted character here, so 1.5 becomes 15, and 499,999 loses its
    // third decimal.
    const struct {
        const wchar_t* keys;
        const wchar_t* expected;
    } cases[] = {{L"1,5", L"1,5"}, {L"1.5", L"15"}, {L"499,99", L"499,99"}, {L"499,999", L"499,99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys);
        edittest::EditHost<CNumEdit> host(3, 2, 0, 500);
        edittest::type(host.edit().widget(), c.keys);
        EXPECT_EQ(host.edit().GetWindowText(), c.expected);
    }
}

} // namespace
