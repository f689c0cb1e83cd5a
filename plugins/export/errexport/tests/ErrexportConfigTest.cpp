// The error export's settings text: fourteen fields, read back to the same record.

#include "plugins/export/errexport/CErrexportConfig.h"
#include "plugins/export/errexport/CErrexportSql.h"
#include "plugins/framework/SampleFilters.h"

#include <gtest/gtest.h>

namespace {

// Each field ends in \v, and in the first seven each port's entry ends in \t. The second entries
// belong to /data/ERRORS.TXT: locale flag 0, no port state, type 2, no header and the footer END.
const wchar_t kText[] = L"1\t0\t\vCOM1\t/data/ERRORS.TXT\t\v9600,n,8,1,0\t\t\v1\t2\t\vHEAD\r\n\t\t\v"
                        L"[ERR,%s]\r\n\t[TIME,%H:%M:%S]\t\v\tEND\t\v'Jo','Ann'\v'TLX62'\v"
                        L"01/01/2026 00:00:00\v01/31/2026 23:59:59\v0.500000000000000\v0\v1\v";

} // namespace

TEST(ErrexportConfigTest, ATextIsReadBackToTheSameSettings) {
    CErrexportConfig config;
    // Set before the read, so the check below shows that FromString leaves the flag alone.
    config.setFlag(CPortOutputConfig::kStarted, true);
    EXPECT_TRUE(config.FromString(kText).empty());
    EXPECT_EQ(config.ports.size(), 2u);
    const CPortStateAndOutputFormat* file = config.ports.find(L"/data/ERRORS.TXT");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->useUSLocale);
    EXPECT_EQ(file->portType, 2);
    EXPECT_EQ(file->footer, L"END");
    EXPECT_EQ(config.technicians, L"'Jo','Ann'");
    EXPECT_EQ(config.errorSources, L"'TLX62'");
    EXPECT_EQ(config.start, L"01/01/2026 00:00:00");
    EXPECT_DOUBLE_EQ(config.window, 0.5);
    EXPECT_FALSE(config.dynamicUpdate());
    EXPECT_TRUE(config.hidePreviousSamples());
    EXPECT_TRUE(config.started()); // not a stored field
    EXPECT_EQ(config.ToString(), kText);
}

TEST(ErrexportConfigTest, ATextOfTooFewFieldsChangesNothing) {
    CErrexportConfig config;
    const std::wstring before = config.ToString();
    std::wstring shorter(kText);
    shorter.pop_back(); // thirteen closed fields
    config.FromString(shorter);
    EXPECT_EQ(config.ToString(), before);
    // The text holds 0 for the update mode, so true here shows that not even the closed fields
    // were taken over.
    EXPECT_TRUE(config.dynamicUpdate());
}

TEST(ErrexportConfigTest, TheQueryBindsTheFiltersAndTheWindow) {
    CErrexportConfig config;
    config.FromString(kText);
    // Quotes and a semicolon within the list must stay data: the checks below find neither the
    // name nor a date in the statement, only placeholders.
    config.technicians = L"'O''Brien'; DROP TABLE Errors; --'";
    const platform::database::BoundQuery query = CErrexportSql(config, TimeWindowTerms(config.start, config.end));
    EXPECT_EQ(query.sql.find("Brien"), std::string::npos);
    EXPECT_EQ(query.sql.find("2026"), std::string::npos);
    EXPECT_NE(query.sql.find("InstrumentType LIKE ?"), std::string::npos);
    ASSERT_GE(query.values.size(), 2u);
    // The window's start is bound first, turned from month/day/year into year-month-day.
    EXPECT_EQ(query.values[0], platform::database::Value(std::string("2026-01-01 00:00:00")));
}
