// The error log's settings text, columns and cells.

#include "plugins/analysis/erranalysis/ErrLogRows.h"

#include <gtest/gtest.h>

namespace {

// The enumerator itself is the index, so this array has to keep the order of ErrLogLabel; a value
// past the last name would read outside it.
std::wstring label(ErrLogLabel which) {
    static const wchar_t* const names[] = {L"Time", L"Idle", L"Reading Database", L"Error", L"Source", L"Instr ID",
                                           L"Sample ID", L"Tray", L"Cup", L"Technician", L"Bulb", L"Date", L"N/A"};
    return names[which];
}

std::vector<std::wstring> columnNames(const CErrLogConfig& settings) {
    ArrayOfDataTypeInfo columns;
    BuildErrLogColumns(settings, label, columns);
    std::vector<std::wstring> names;
    for (const auto& column : columns)
        names.push_back(column->name);
    return names;
}

// Fifteen fields, each closed by a vertical tab, the last one too. Commas and quotes belong to the
// field they stand in, as in the two technicians.
const wchar_t kText[] = L"'TLX62'\v'Jo','Ann'\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0.083333333333333\v"
                        L"0\v1\v1\v0\v0\v1\v1\v0\v1\v1\v";

} // namespace

TEST(ErrLogRowsTest, ATextIsReadBackToTheSameSettings) {
    CErrLogConfig config;
    config.FromString(kText);
    EXPECT_EQ(config.errorSources, L"'TLX62'");
    EXPECT_EQ(config.technicians, L"'Jo','Ann'");
    EXPECT_EQ(config.end, L"01/31/2026 23:59:59");
    EXPECT_TRUE(config.has(CErrLogConfig::kFixedOffset));
    EXPECT_FALSE(config.has(CErrLogConfig::kTimeColumn));
    EXPECT_TRUE(config.has(CErrLogConfig::kSourceColumn));
    // The round trip is compared character by character, so the span has to come back with its
    // fifteen decimals.
    EXPECT_EQ(config.ToString(), kText);

    CErrLogConfig unchanged;
    std::wstring fourteen(kText);
    // The text ends in "1\v", so dropping two characters leaves fourteen complete fields.
    fourteen.erase(fourteen.size() - 2); // the last field and its end
    unchanged.FromString(fourteen);
    // A text that is one field short must change nothing, so the result is compared with untouched
    // defaults.
    EXPECT_EQ(unchanged.ToString(), CErrLogConfig().ToString());
}

TEST(ErrLogRowsTest, TheFlagsChooseTheColumnsInTheirOrder) {
    EXPECT_EQ(columnNames(CErrLogConfig()),
              (std::vector<std::wstring>{L"Error", L"Date", L"Time", L"Tray", L"Cup", L"Bulb"}));
    CErrLogConfig all;
    // Bits 0 to 8 together give all ten columns. Positions shift with the flags: Tray is column 3
    // by default and column 7 here.
    all.flags = 0x1FF;
    EXPECT_EQ(columnNames(all), (std::vector<std::wstring>{L"Error", L"Date", L"Time", L"Source", L"Instr ID",
                                                           L"Sample ID", L"Technician", L"Tray", L"Cup", L"Bulb"}));
    ArrayOfDataTypeInfo columns;
    BuildErrLogColumns(all, label, columns);
    // Type 7 is a date and 8 a string, so Tray is a text column although the error holds its tray
    // as a number.
    EXPECT_EQ(VariantType(columns[1]->value), 7);
    EXPECT_EQ(columns[1]->format, L"%x");
    EXPECT_EQ(columns[2]->format, L"%H:%M:%S");
    EXPECT_EQ(VariantType(columns[7]->value), 8);
}

TEST(ErrLogRowsTest, CellsShowTheErrorOrNA) {
    CErrLogConfig all;
    all.flags = 0x1FF;
    ArrayOfDataTypeInfo columns;
    BuildErrLogColumns(all, label, columns);
    // Tray 3 with tube T-105 reads "T-105(3)" and without a tube "3"; tray 0 reads "N/A" even with
    // a tube. Cups 0 and -1 both read "N/A".
    struct Case {
        int tray;
        const wchar_t* tube;
        const wchar_t* instrument;
        int cup;
        const wchar_t* trayText;
        const wchar_t* instrumentText;
        const wchar_t* cupText;
    } const cases[] = {
        {3, L"T-105", L"TLX62-A", 4, L"T-105(3)", L"TLX62-A", L"4"},
        {3, L"", L"", 0, L"3", L"N/A", L"N/A"},
        {0, L"T-105", L"A", -1, L"N/A", L"A", L"N/A"},
    };
    for (const Case& c : cases) {
        ExceptionInfo error;
        error.reason = L"Bath cold";
        error.tray = c.tray;
        error.tubeID = c.tube;
        error.instrument = c.instrument;
        error.sample = c.cup;
        const ArrayOfDataTypeInfo row = ErrLogRow(error, columns, label);
        // A shorter row has to stop the test here, because the checks below index up to column 8.
        ASSERT_EQ(row.size(), columns.size());
        EXPECT_EQ(std::get<std::wstring>(row[0]->value), L"Bath cold");
        EXPECT_EQ(std::get<std::wstring>(row[4]->value), c.instrumentText);
        EXPECT_EQ(std::get<std::wstring>(row[7]->value), c.trayText);
        EXPECT_EQ(std::get<std::wstring>(row[8]->value), c.cupText);
        EXPECT_EQ(std::get<OleDateTime>(row[1]->value), error.timestamp);
    }
}

TEST(ErrLogRowsTest, TheQueryBindsTheRangeAndTheLists) {
    CErrLogConfig config;
    config.FromString(kText);
    const platform::database::BoundQuery query = CErrLogSql(config);
    // Neither the source nor the year may appear in the SQL text: they travel as bound values.
    EXPECT_EQ(query.sql.find("TLX62"), std::string::npos);
    EXPECT_EQ(query.sql.find("2026"), std::string::npos);
    // The range's start is bound first, turned from month/day/year into year-month-day order.
    EXPECT_EQ(query.values.at(0), platform::database::Value(std::string("2026-01-01 00:00:00")));
    EXPECT_NE(query.sql.find("Technician LIKE ?"), std::string::npos);
}
