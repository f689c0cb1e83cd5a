// The ".hvx" tray import: records, defaults and the counted trouble, from small files in tests/data.

#include "legacygui/views/SettingsFileReader.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

// Runs SettingsFileReader over whole files and over single lines, and compares what lands in
// ImportedSamples and ImportCounters. A kind has to be registered before its records are read.
// Each accepted record adds one entry to the sample vectors, so one index picks out one record in
// all of them.
const std::wstring kData = L"" ORVANTA_TEST_DATA_DIR;

TEST(SettingsFileReaderTest, ReadsMeasurementRecordsWithDefaultsAndCountsOnlyMaskedTrouble) {
    SettingsFileReader reader;
    reader.RegisterKind(1, 0x01);
    ImportedSamples samples;
    ImportCounters counters;
    ASSERT_TRUE(reader.ReadFile(kData + L"/tray.hvx", samples, counters));
    // "1,,\"CD,9\"" splits inside the quotes; " 2,STD1" (kind 2) and " #not..." are rejected.
    EXPECT_EQ(samples.identifiers,
              (std::vector<std::wstring>{L"AB123", L"CD", L"ABCDEFGHIJKLMNOPQRSTU", L"SAMPLE 4"}));
    EXPECT_EQ(samples.kinds, (std::vector<std::int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(samples.referenceNames[0], L"Unity Reference");
    // The record 1,,"CD,9" shows that the empty field between two commas takes up no position: CD
    // becomes the identifier and 9, the rest of the split quotes, the reference name.
    EXPECT_EQ(samples.referenceNames[1], L"9");
    EXPECT_DOUBLE_EQ(samples.valuesA[0], 0.5);
    EXPECT_DOUBLE_EQ(samples.valuesA[2], 1.5);
    EXPECT_DOUBLE_EQ(samples.valuesB[2], 2.0);
    EXPECT_DOUBLE_EQ(samples.valuesC[2], 3.0);
    EXPECT_EQ(samples.flags[2], true) << "0 in the file is kept as true";
    EXPECT_DOUBLE_EQ(samples.valuesD[2], 7.0);
    EXPECT_EQ(counters.rejectedRecords, 2);
    EXPECT_EQ(counters.invalidFields, 1) << "the lone \"1\" lacks its identifier";
    EXPECT_EQ(counters.missingFields, 0);
}

TEST(SettingsFileReaderTest, FieldRulesLineByLine) {
    SettingsFileReader reader;
    reader.RegisterKind(1, 0x7F);
    struct Case {
        const char* line;
        // A 1 in the file gives false and a 0 gives true; the unreadable 2 also leaves true.
        bool flag;
        // "1,A" omits the six fields after the identifier: five count as missing and one as
        // invalid.
        int invalid, missing;
    } cases[] = {
        {"1,A,R,1,1,1,1,1", false, 0, 0},
        {"1,A,R,1,1,1,2,1", true, 1, 0},
        {"1,A", true, 1, 5},
        {"1,A,R,x,1,1,0,1e9", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh for each case, because the counts would otherwise add up from line to line.
        ImportedSamples samples;
        ImportCounters counters;
        reader.ParseLine(c.line, samples, counters);
        ASSERT_EQ(samples.flags.size(), 1u);
        EXPECT_EQ(samples.flags[0], c.flag);
        EXPECT_EQ(counters.invalidFields, c.invalid);
        EXPECT_EQ(counters.missingFields, c.missing);
    }
}

TEST(SettingsFileReaderTest, AFileWithoutRecordsOrMissingGivesFalse) {
    SettingsFileReader reader;
    // With the kind registered, a false result cannot come from an unknown kind.
    reader.RegisterKind(1, 0x01);
    ImportedSamples samples;
    ImportCounters counters;
    EXPECT_FALSE(reader.ReadFile(kData + L"/comments.hvx", samples, counters));
    EXPECT_FALSE(reader.ReadFile(kData + L"/absent.hvx", samples, counters));
}

} // namespace
} // namespace LX_41
