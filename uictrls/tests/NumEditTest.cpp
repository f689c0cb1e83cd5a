/*
 * Sends keystrokes to a NumEdit and compares the text it ends up with, so a refused key shows up
 * as a missing character. Each test builds its own EditHost, which supplies the widget that
 * edittest::type drives, and no text carries over between cases. The tests cover digit, decimal
 * and range limits, the locale's decimal point, limits changed after construction, and text set by
 * the program.
 */
#include "uictrls/NumEdit.h"

#include "platform/system/tests/UserLocaleScope.h"
#include "platform/ui/tests/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using HVXCMN::NumEdit;

// One row of the keystroke table. The first four numbers go to the NumEdit constructor in this
// order, and the rows rely on maxValue being exclusive.
struct KeyCase {
    const char* what;
    unsigned char magnitude;
    unsigned char precision;
    double minValue;
    double maxValue;
    const wchar_t* text; // before the keys, caret at caret
    int caret;
    const wchar_t* keys; // \b Backspace, \x7f Delete
    const wchar_t* expected;
};

// The limits the suite's paste dialog uses are typed through that dialog (GridCtrlTest); these
// rows cover the control's other settings.
const KeyCase kCases[] = {
    {"minus nine point nine nine", 2, 2, -10.0, 10.0, L"", 0, L"-9.99", L"-9.99"},
    {"the minus sign after a digit", 2, 2, -10.0, 10.0, L"", 0, L"5-", L"5"},
    {"ten on an exclusive maximum", 2, 2, -10.0, 10.0, L"", 0, L"10", L"1"},
    {"a third decimal", 2, 2, -10.0, 10.0, L"", 0, L"1.234", L"1.23"},
    {"backspace of the point joining four integer digits", 2, 2, 0.0, 10000.0, L"12.34", 3, L"\b", L"12.34"},
    {"delete of the point joining four integer digits", 2, 2, 0.0, 10000.0, L"12.34", 2, L"\x7f", L"12.34"},
    {"backspace of a decimal", 2, 2, 0.0, 10000.0, L"12.34", 5, L"\b", L"12.3"},
    {"a value whose first digits fall below the minimum", 3, 0, 10.0, 100.0, L"", 0, L"50", L""},
    {"the defaults: one digit and one decimal below 10", 1, 1, 0.0, 10.0, L"", 0, L"12.34", L"1.3"},
};

// Every key is judged on the text it would produce. With minimum 10, typing 50 leaves nothing: 5
// is below 10 and refused, and so is the 0 that follows.
TEST(NumEditTest, KeystrokeTable) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        edittest::EditHost<NumEdit> host(c.magnitude, c.precision, c.minValue, c.maxValue);
        host.set(c.text, c.caret, c.caret);
        edittest::type(host.edit().widget(), c.keys);
        EXPECT_EQ(host.edit().GetWindowText(), c.expected);
    }
}

TEST(NumEditTest, DecimalPointIsTheUsers) {
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    // With a comma locale the full stop is an ordinary refused key. "-9.99" loses it, and the next
    // 9 would make -99, below -10, so "-9" remains.
    const struct {
        const wchar_t* keys;
        const wchar_t* expected;
    } cases[] = {{L"-9,99", L"-9,99"}, {L"-9.99", L"-9"}, {L"1,234", L"1,23"}, {L"1,,5", L"1,5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.keys, c.keys + std::wcslen(c.keys)));
        edittest::EditHost<NumEdit> host(2, 2, -10.0, 10.0);
        edittest::type(host.edit().widget(), c.keys);
        EXPECT_EQ(host.edit().GetWindowText(), c.expected);
    }
}

// Precision 0 refuses the point, and the 5 would then make -9995, past both three digits and the
// minimum.
TEST(NumEditTest, ChangedLimitsRuleTheNextKeys) {
    edittest::EditHost<NumEdit> host;
    host.edit().magnitude(3);
    host.edit().precision(0);
    host.edit().minValue(-1000.0);
    host.edit().maxValue(1000.0);
    edittest::type(host.edit().widget(), L"-999.5");
    EXPECT_EQ(host.edit().GetWindowText(), L"-999");
}

// The text breaks the default limits of one digit and one decimal, yet stays whole because only
// keystrokes are filtered.
TEST(NumEditTest, TextSetByTheProgramIsNotFiltered) {
    edittest::EditHost<NumEdit> host;
    host.edit().SetWindowText(L"123.456");
    EXPECT_EQ(host.edit().GetWindowText(), L"123.456");
}

} // namespace
