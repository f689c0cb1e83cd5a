/*
 * Pins down the text form of a CVIConfig, which ToString writes and FromString reads: 28 fields,
 * each closed by U+000B. Field 6 is the time window, 7 to 26 hold small whole numbers and 27 is
 * the extra temperature. The two helpers join and split such texts, so a test can take a written
 * record, change one field by its index or cut the tail off, and read the result back into another
 * record.
 */
#include "plugins/analysis/vianalysis/CVIConfig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// The text of fields, each closed by U+000B.
std::wstring fieldsText(const std::vector<std::wstring>& fields) {
    std::wstring text;
    for (const std::wstring& field : fields)
        text += field + L'\v';
    return text;
}

std::vector<std::wstring> fieldsOf(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    // Empty fields are kept, so indices stay true: "a", U+000B, U+000B gives "a" and "".
    // Characters after the last terminator are dropped.
    for (std::size_t end = text.find(L'\v'); end != std::wstring::npos; end = text.find(L'\v', from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return fields;
}

std::wstring largestDouble() {
    // DBL_MAX with "%.15f": its 309 integer digits, a point and 15 zeros.
    return L"17976931348623157081452742373170435679807056752584499659891747680315726078002853"
           L"87605895586327668781715404589535143824642343213268894641827684675467035375169860"
           L"49910576551282076245490090389328944075868508455133942304583236903222948165808559"
           L"332123348274797826204144723168738177180919299881250404026184124858368."
           L"000000000000000";
}

} // namespace

TEST(CVIConfigTest, DefaultRecordWritesItsTextAndReadsItBack) {
    const CVIConfig defaults;
    EXPECT_EQ(defaults.FlagWord(), 0x20960E4u);
    std::vector<std::wstring> expected(6);
    // 1/24 of a day, one hour, rounded to 15 decimals.
    expected.push_back(L"0.041666666666667");
    for (const wchar_t* flag : {L"0", L"0", L"1", L"1", L"1", L"0", L"0", L"4", L"1", L"2", L"0", L"0", L"0", L"0",
                                L"1", L"0", L"0", L"1", L"0", L"1"})
        expected.push_back(flag);
    expected.push_back(largestDouble());
    EXPECT_EQ(defaults.ToString(), fieldsText(expected));

    // Starts away from the defaults, so a field that FromString left alone would show in the
    // comparison below.
    CVIConfig other;
    other.Instruments = L"'A'";
    other.ViDecimals = 1;
    other.KvPrecision = 6;
    other.ShowSus = true;
    other.setFlag(ReportFilter::kHidePreviousSamples, false);
    other.ExtraKvTemp = 37.78;
    other.setWindow(2.0);
    other.FromString(defaults.ToString());
    EXPECT_EQ(other.ToString(), defaults.ToString());
    EXPECT_EQ(other.ExtraKvTemp, std::numeric_limits<double>::max());
}

TEST(CVIConfigTest, ShortTextsKeepWhatTheyDoNotCarry) {
    CVIConfig stored;
    stored.Instruments = L"'Bath 1'";
    stored.setFlag(ReportFilter::kHidePreviousSamples, false);
    stored.ExtraKvTemp = 50.0;
    const std::vector<std::wstring> all = fieldsOf(stored.ToString());
    // The slices below run up to 27 fields in, so the test stops here if the count is off.
    ASSERT_EQ(all.size(), 28u);

    // With 27 fields only the last, the extra temperature, is lacking: 60.0 stays and the stored
    // 50.0 is not seen.
    CVIConfig record;
    record.ExtraKvTemp = 60.0;
    record.FromString(fieldsText({all.begin(), all.begin() + 27}));
    EXPECT_EQ(record.Instruments, L"'Bath 1'");
    EXPECT_FALSE(record.hidePreviousSamples());
    EXPECT_EQ(record.ExtraKvTemp, 60.0);

    // With 25 fields even those the text does carry are not taken: Instruments stays empty
    // although the text holds 'Bath 1'.
    CVIConfig untouched;
    untouched.Tubes = L"'T1'";
    untouched.FromString(fieldsText({all.begin(), all.begin() + 25}));
    EXPECT_EQ(untouched.Instruments, L"");
    EXPECT_EQ(untouched.Tubes, L"'T1'");
    // Text after the last terminator is no field.
    untouched.FromString(fieldsText({all.begin(), all.begin() + 25}) + L"1");
    EXPECT_EQ(untouched.Tubes, L"'T1'");
}

// A value too large for its bits is cut, not clamped: 3 is binary 11 and leaves 1, while 9 is
// binary 1001 and leaves 001, so 1.
TEST(CVIConfigTest, FlagFieldsTakeTheirLowBits) {
    std::vector<std::wstring> fields = fieldsOf(CVIConfig().ToString());
    fields[7] = L"3";   // ViDecimals: bit 0
    fields[14] = L"9";  // KvPrecision: three bits
    fields[18] = L"x";  // DynamicUpdate: no number reads as 0
    CVIConfig record;
    // Set beforehand, so the false below can only come from reading "x".
    record.setFlag(ReportFilter::kDynamicUpdate, true);
    record.FromString(fieldsText(fields));
    EXPECT_EQ(record.ViDecimals, 1);
    EXPECT_EQ(record.KvPrecision, 1);
    EXPECT_FALSE(record.dynamicUpdate());
}

TEST(CVIConfigTest, DecimalsAreWrittenWithAPointAndReadWithEither) {
    std::vector<std::wstring> fields = fieldsOf(CVIConfig().ToString());
    const struct {
        const wchar_t* window;
        const wchar_t* extra;
        double days;
        double temperature;
        bool valid;
    } cases[] = {
        {L"0.5", L"37.78", 0.5, 37.78, true},
        {L"0,5", L"37,78", 0.5, 37.78, true},
        {L" 2,25x", L"-", 2.25, 0.0, true},
        {L"4000000", L"abc", 4000000.0, 0.0, false},
    };
    // Reading skips leading blanks and stops at the first character that does not fit: " 2,25x"
    // gives 2.25, and "-" gives 0. A window of 4000000 days keeps its number but is marked not
    // valid.
    for (const auto& c : cases) {
        fields[6] = c.window;
        fields[27] = c.extra;
        CVIConfig record;
        record.FromString(fieldsText(fields));
        EXPECT_DOUBLE_EQ(record.TimeWindow.days, c.days) << c.window;
        EXPECT_EQ(record.TimeWindow.valid, c.valid) << c.window;
        EXPECT_DOUBLE_EQ(record.ExtraKvTemp, c.temperature) << c.extra;
    }
    CVIConfig written;
    written.ExtraKvTemp = 37.78;
    written.setWindow(0.5);
    const std::vector<std::wstring> out = fieldsOf(written.ToString());
    EXPECT_EQ(out[6], L"0.500000000000000");
    // 37.78 has no exact double; the nearest one shows its difference in the fifteenth decimal.
    EXPECT_EQ(out[27], L"37.780000000000001");
}
