#include "plugins/export/common/ExportRecord.h"

#include <gtest/gtest.h>

TEST(ExportRecord, BlankOfAFormat) {
    struct Case {
        const wchar_t* format;
        const wchar_t* blank;
    } const cases[] = {{L"%8.3f", L"        "}, {L"%#6.2g", L"      "}, {L"%f", L" "}, {L"x%3.1fy", L"x   y"},
                       {L"%%%4.1f", L"%    "}, {L"%d", L""}, {L"%8.3e", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(BlankOfFormat(c.format), c.blank) << c.format;
}
