#include "appcore/dialogs/CSaveEdit.h"

#include "appcore/tests/CoreUiTestSupport.h" // one offscreen QApplication for the run
#include "platform/ui/tests/EditTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const wchar_t* keys;
    const wchar_t* expected;
};

// Letters A to Z and a to z, digits and space pass; punctuation, symbols and characters from 128 up
// do not, whatever is typed around them.
const KeyCase kCases[] = {
    {L"A-1", L"A1"},
    {L"Oil 40 Zz", L"Oil 40 Zz"},
    {L"a!\"#$%&'()*+,./b", L"ab"},
    {L"1:;<=>?@2", L"12"},
    {L"x[\\]^_`y", L"xy"},
    {L"m{|}~n", L"mn"},
    {L"\u00e9t\u00e9\u0416", L"t"},
    {L"ab\bc", L"ac"},
};

TEST(CSaveEditTest, OnlyNameSafeCharactersAreTyped) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(QString::fromWCharArray(c.keys).toStdString());
        edittest::EditHost<CSaveEdit> host;
        edittest::type(host.edit().widget(), c.keys);
        EXPECT_EQ(host.edit().GetWindowText(), c.expected);
    }
}

} // namespace
