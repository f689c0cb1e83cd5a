/*
 * Checks the calibration arithmetic, texts, record and data file without a window or a database.
 * Flow times made from chosen constants go through the fit, which must return those constants or
 * the limit of the bulb. The texts made from samples are the ones the record keeps, so the record
 * tests merge such lines into an older record and parse the result again. The last test writes a
 * parsed sheet to disk and compares its bytes with a stored file.
 */
#include "legacygui/calibration/CalibrationRecord.h"
#include "legacygui/calibration/LegacyCalibrationDataFile.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace LX_41 {
namespace {

// The expected texts below spell this separator out as U+0011, so a changed constant shows up
// there and not only in lines built with it.
constexpr wchar_t S = kCalibrationFieldEnd;

// Flow times at which a bulb of C, E gives exactly the known viscosity.
CalibrationPoint Exact(double c, double e, double t) { return {t, c * t - e / (t * t)}; }

TEST(CalibrationFit, ExactStandardsGiveTheirConstantsAndZeroDifference) {
    const auto constants = FitBulbConstants({Exact(0.01, 0.5, 1000.0), Exact(0.01, 0.5, 2000.0)}, 1, true);
    // Two standards for two unknowns leave no residual, and 0.5 lies below the limit of 10 that
    // bulb 1 has.
    ASSERT_TRUE(constants);
    EXPECT_NEAR(constants->C, 0.01, 1e-12);
    // The tolerance is wider than for C because at 1000 s the E term adds only 0.0000005 to a
    // viscosity of 10, so rounding weighs far more on E.
    EXPECT_NEAR(constants->E, 0.5, 1e-6);
    const double known = 0.01 * 1000.0 - 0.5 / 1e6;
    EXPECT_NEAR(0.0, PercentDifference(CalculatedViscosity(constants->C, constants->E, 1000.0), known), 1e-9);
}

TEST(CalibrationFit, LimitsEByBulbAndNeedsTwoDeterminingStandards) {
    // Short flow times make E matter: at 20 s it takes 55/400 = 0.1375 off 0.4, at 80 s less than
    // 0.01 off 1.6.
    const std::vector<CalibrationPoint> points{Exact(0.02, 55.0, 20.0), Exact(0.02, 55.0, 40.0), Exact(0.02, 55.0, 80.0)};
    // The fit finds 55 and bulb 2 cuts it to 40; bulb 3 allows 55, and passing false lifts the
    // limit for bulb 2 as well.
    EXPECT_DOUBLE_EQ(40.0, FitBulbConstants(points, 2, true)->E);
    EXPECT_NEAR(55.0, FitBulbConstants(points, 3, true)->E, 1e-6);
    EXPECT_NEAR(55.0, FitBulbConstants(points, 2, false)->E, 1e-6);
    EXPECT_DOUBLE_EQ(10.0, FitBulbConstants(points, 7, true)->E); // any other bulb counts as bulb 1
    // One standard gives one equation for two unknowns, so there is no result rather than a guess.
    EXPECT_FALSE(FitBulbConstants({points[0]}, 1, true));
    EXPECT_FALSE(FitBulbConstants({points[0], points[0]}, 1, true)); // singular
}

TEST(CalibrationTexts, ValuesAsTheListAndRecordShowThem) {
    // One value for each decade: four significant digits stay, so the decimals go from none at
    // 1234 to four at 0.1234.
    const struct {
        double value;
        const wchar_t* text;
    } viscosities[] = {{1234.4, L"1234 cSt"}, {123.44, L"123.4 cSt"}, {12.344, L"12.34 cSt"},
                       {1.2344, L"1.234 cSt"}, {0.12344, L"0.1234 cSt"}};
    for (const auto& row : viscosities) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.text, FormatViscosity(row.value));
    }
    // The value goes in as Celsius either way; false converts it, 40 · 9/5 + 32 = 104.
    EXPECT_EQ(L"40.000 \u00B0C", FormatTemperature(40.0, true));
    EXPECT_EQ(L"104.000 \u00B0F", FormatTemperature(40.0, false));

    Sample sample;
    sample.data[0] = 100.0;
    sample.data[2] = 102.0;
    sample.constants[3] = 2; // used: 2, 0 (index 0 in constant 4 counts, later zeros do not)
    sample.constants[4] = 0;
    // Only data[2] enters here, and a single value has no spread.
    EXPECT_EQ(L"0.00 %", FormatSpread(sample));
    // With the zero in first place it counts as an index, so 100 and 102 both enter: each is 1
    // from the mean 101, and 1/101 is 0.99 %.
    sample.constants[3] = 0;
    sample.constants[4] = 2;
    EXPECT_EQ(L"0.99 %", FormatSpread(sample));
}

// One record line of ten fields. Tube and bulb count from 0, and the last field ends with the
// newline instead of the separator.
std::wstring Line(int tube, int bulb, const std::wstring& name) {
    return std::to_wstring(tube) + S + std::to_wstring(bulb) + S + L"12/10/26" + S + name + S + L"10.00 cSt" + S +
           L"10.00 cSt" + S + L"1000.00 s" + S + L"40.000 \u00B0C" + S + L"0.00 %" + S + L"0.00 %\n";
}

TEST(CalibrationRecord, UpdatingABulbKeepsEveryOtherLineAndReplacesItsOwn) {
    CalibrationHeader header{L"12/14/26 10:00:00", L"tech", L"40.000 \u00B0C", {0.01, 0.02, 0.03}, {0.5, 1, 2}, false};
    // Same shape as a real header, three lines, a blank one and the constants; the merge must put
    // the new header in place of all five.
    std::wstring old = L"a\nb\nc\n\nconstants\n";
    for (int i = 0; i < 400; ++i) // more lines than any cap
        old += Line(i % 2, 0, L"K" + std::to_wstring(i));
    // The only old line of tube 0, bulb 1, and so the only one the merge may drop.
    old += Line(0, 1, L"OLD");
    Sample sample;
    sample.description = L"N20";
    sample.knownViscosity = 20.0;
    sample.averageDatum = 2000.0;
    sample.averageTemperature = 40.0;
    const CalibrationLineTexts fresh = MakeCalibrationLine(sample, 0.01, 0.5, true);
    const std::wstring record = MergeCalibrationRecord(header, old, 0, 1, {fresh});

    EXPECT_EQ(0u, record.find(L"12/14/26 10:00:00\ntech\n40.000 \u00B0C\n\n0.01000\u00110.50000\u00110.02000\u00111.00000"
                              L"\u00110.03000\u00112.00000\u0011\n"));
    // The sheet groups by bulb alone: 200 lines of tube 0 and 200 of tube 1 come back together.
    EXPECT_EQ(400u, ParseCalibrationSheet(record).bulbs[0].size());
    const std::vector<CalibrationLineTexts> bulb2 = RecordLinesOf(record, 0, 1);
    ASSERT_EQ(1u, bulb2.size());
    EXPECT_EQ(L"N20", bulb2[0].sample);
    EXPECT_EQ(L"20.00 cSt", bulb2[0].calculated); // 0.01·2000 − 0.5/2000²
    EXPECT_EQ(L"2000.00 s", bulb2[0].flowTime);
    // 19.999999875 against 20 is about -0.0000006 %, which rounds to zero but keeps its sign.
    EXPECT_EQ(L"-0.00 %", bulb2[0].difference);
    EXPECT_EQ(L"0.02000", RecordConstants(record, 1)->first);

    // A fast run ends the constants line with three more values and no separator before the
    // newline.
    header.fastRun = true;
    const std::wstring fast = MergeCalibrationRecord(header, L"", 0, 0, {});
    EXPECT_NE(std::wstring::npos, fast.find(L"\u00111.00000\u00110.00000\u00111.00000\n"));
    EXPECT_TRUE(RecordLinesOf(fast, 0, 0).empty());
}

TEST(CalibrationDataFile, MatchesTheCheckedInFileByteForByte) {
    CalibrationSheet sheet;
    sheet.lastUpdate = L"12/14/26 10:00:00";
    sheet.temperature = L"40.000 \u00B0C";
    sheet.c = {L"0.01000", L"0.05000", L"0.10000"};
    sheet.e = {L"0.50000", L"1.00000", L"2.00000"};
    // Bulb 3 first in the record: rows still go bulb by bulb; bulb 2 has none and no row.
    sheet.bulbs[2].push_back({L"12/12/26", L"S60", L"60.12 cSt", L"60.20 cSt", L"600.50 s", L"0.13 %", L"0.10 %"});
    sheet.bulbs[0].push_back({L"12/10/26", L"N10", L"10.00 cSt", L"10.01 cSt", L"1000.00 s", L"0.10 %", L"0.05 %"});
    // The percent sign would spoil the row if a name were ever used as a format string.
    sheet.bulbs[0].push_back({L"12/11/26", L"10% oil", L"20.00 cSt", L"19.98 cSt", L"2000.00 s", L"-0.10 %", L"0.00 %"});

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lx41_caldata_test_" + std::to_string(::getpid())); // copies side by side
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "out.dat";
    { std::ofstream(path) << "an older, longer file that must be replaced whole\n\n\n\n\n\n\n"; }
    ASSERT_TRUE(WriteLegacyCalibrationDataFile(path, sheet, L"LX41 Lab 2", L"41-0123", L"A11"));
    // Binary mode keeps the \r\n line ends visible to the comparison.
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(std::filesystem::path(ORVANTA_TEST_DATA_DIR) / "COM1_1-A11_40.00.LX41CAL.dat"), read(path));
    // The temporary file beside the target must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dat.tmp"));

    // An empty record still gives every label and the column titles, with nothing after them. 64
    // and 29 are the exact lengths of the two expected texts.
    const std::string empty = CalibrationDataFileBytes(ParseCalibrationSheet(L""), L"X", L"", L"T");
    EXPECT_EQ("Instr ID: X\r\nInstr S/N: \r\nTube S/N: T\r\nBath Temp: \r\nCal Date: \r\n", empty.substr(0, 64));
    EXPECT_EQ("Efflux % Diff|TimeStamp\r\n\r\n\r\n", empty.substr(empty.size() - 29));

    // A missing folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(WriteLegacyCalibrationDataFile(dir / "missing" / "x.dat", sheet, L"", L"", L""));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace LX_41
