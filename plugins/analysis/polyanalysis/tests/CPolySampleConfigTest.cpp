/*
 * Checks that a report configuration survives the trip through its text form. ToString writes
 * fifteen fields, each ended by a vertical tab, and FromString reads them back. Fourteen fields
 * load without the threshold, and thirteen leave the record as it was.
 */
#include "plugins/analysis/polyanalysis/CPolySampleConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends every field with a vertical tab, the last one too, so the number of tabs equals the number
// of fields.
std::wstring fieldsText(const std::vector<std::wstring>& fields) {
    std::wstring text;
    for (const std::wstring& field : fields)
        text += field + L'\v';
    return text;
}

} // namespace

TEST(CPolySampleConfigTest, DefaultRecordWritesItsTextAndReadsItBack) {
    const CPolySampleConfig defaults;
    EXPECT_EQ(defaults.ToString(), fieldsText({L"", L"", L"", L"", L"", L"", L"0", L"1", L"1", L"1",
                                               L"0.041666666666667", L"1", L"1", L"", L"1.00"}));
    // These settings start away from their defaults, so one that FromString failed to overwrite
    // would show in the final comparison.
    CPolySampleConfig other;
    other.ShowSolvent = false;
    other.MaxRvDifference = 2.5;
    other.ReportItems = L"[RV,4,1,]";
    other.setFlag(ReportFilter::kDynamicUpdate, false);
    other.FromString(defaults.ToString());
    EXPECT_EQ(other.ToString(), defaults.ToString());
}

TEST(CPolySampleConfigTest, ShortTextsAndDecimalCommas) {
    CPolySampleConfig record;
    record.MaxRvDifference = 2.5;
    // Fourteen fields: the threshold stays; a comma reads as the decimal point.
    record.FromString(fieldsText({L"'A'", L"", L"", L"", L"", L"", L"1", L"0", L"1", L"0", L"0,5", L"0", L"1",
                                  L"[RV,4,1,]"}));
    EXPECT_EQ(record.Instruments, L"'A'");
    EXPECT_TRUE(record.ShowUnsuccessful);
    EXPECT_FALSE(record.ShowRelativeViscosity);
    EXPECT_FALSE(record.ShowSolvent);
    EXPECT_DOUBLE_EQ(record.TimeWindow.days, 0.5);
    EXPECT_FALSE(record.dynamicUpdate());
    EXPECT_EQ(record.ReportItems, L"[RV,4,1,]");
    EXPECT_EQ(record.MaxRvDifference, 2.5);
    // Thirteen fields change nothing.
    record.FromString(fieldsText({L"'B'", L"", L"", L"", L"", L"", L"0", L"1", L"1", L"1", L"1", L"1", L"1"}));
    EXPECT_EQ(record.Instruments, L"'A'");
    // A fifteenth field brings the threshold back into play: 1,75 is read as 1.75 over the 2.5
    // kept so far.
    record.FromString(fieldsText({L"", L"", L"", L"", L"", L"", L"0", L"1", L"1", L"1", L"1", L"1", L"1", L"",
                                  L"1,75"}));
    EXPECT_DOUBLE_EQ(record.MaxRvDifference, 1.75);
}
