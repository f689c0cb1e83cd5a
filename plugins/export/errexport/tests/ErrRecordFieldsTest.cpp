// Error export records: the field tokens of a template against one error record.

#include "plugins/export/errexport/CErrRecordFields.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

// The values differ from field to field, so a token that reads the wrong field shows in the
// expanded text.
ExceptionInfo sampleError() {
    ExceptionInfo error;
    error.reason = L"Bath over temperature";
    error.instrumentType = L"TLX62";
    error.instrument = L"TLX62-A";
    error.tray = 2;
    error.tubeID = L"T-105";
    error.sample = 7;
    error.bulb = 1;
    error.sampleID = L"OIL1234";
    error.technician = L"Jo";
    // An OLE date counts days from 30 December 1899, and the fraction .5 is noon.
    error.timestamp = OleDateTime(46036.5); // 14 January 2026, noon
    return error;
}

std::wstring expand(const std::wstring& templateText, const ExceptionInfo& error = sampleError()) {
    return ExpandErrorTemplate(templateText, error, true).text();
}

} // namespace

// Token names ignore case and surrounding blanks. %-25.25s pads the 21 characters of the reason
// with four blanks, and %-5.5s cuts OIL1234 to OIL12. An ASCII argument of 0 or x comes out as its
// own text, while an unknown name, a missing or unfitting format or an unclosed bracket gives
// nothing.
TEST(ErrRecordFieldsTest, TokensGiveTheRecordsValues) {
    struct Case {
        const wchar_t* templateText;
        const wchar_t* expected;
    } const cases[] = {
        {L"[ERR,%-25.25s]|", L"Bath over temperature    |"},
        {L"[ err , %s ]", L"Bath over temperature"},
        {L"[itype,%s];[INSTR,%s];[TUBEID,%s];[TECH,%s]", L"TLX62;TLX62-A;T-105;Jo"},
        {L"[TRAY,%3.d][CUP,%3.d][BULB,%3.d]", L"  2  7  1"},
        {L"[SID,%-5.5s]|", L"OIL12|"},
        {L"[DATE,%Y-%m-%d] [TIME,%H:%M:%S]", L"2026-01-14 12:00:00"},
        {L"A[ASCII,13]B", L"A\rB"},
        {L"[ASCII,0][ASCII,x]", L"0x"},
        {L"<[ERR]>", L"<>"},
        {L"<[NOSUCH,%s]>", L"<>"},
        {L"<[ERR,%s", L"<"},
        {L"<[[ERR,%s]>", L"<>"},
        {L"[ERR,%d]", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.templateText), c.expected) << c.templateText;
}

// The widths must hold without values, three blanks for the tray and five for the sample ID, or
// columns would shift.
TEST(ErrRecordFieldsTest, AHeaderOfABlankRecordPrintsBlanksForNumbers) {
    const ExceptionInfo blank;
    EXPECT_EQ(expand(L"[TRAY,%3.d]|[SID,%-5.5s]|", blank), L"   |     |");
}

TEST(ErrRecordFieldsTest, ADelayTokenBecomesAPause) {
    const OutputRecord record = ExpandErrorTemplate(L"A[DELAY, 250]B", sampleError(), true);
    // The three segments are "A", the pause and "B"; the blank before 250 is ignored.
    ASSERT_EQ(record.segments().size(), 3u);
    EXPECT_TRUE(record.segments()[1].isPause);
    EXPECT_EQ(record.segments()[1].pause, std::chrono::milliseconds(250));
}

TEST(ErrRecordFieldsTest, TheProcessLocaleIsLeftAsItWas) {
    // Copied into a string, because a later setlocale call may overwrite the buffer it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    expand(L"[DATE,%x][TRAY,%3.d]");
    ExpandErrorTemplate(L"[DATE,%x]", sampleError(), false);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}
