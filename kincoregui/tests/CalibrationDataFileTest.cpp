// The calibration keys as the selection dialog reads them, the proposed export file and the ".dat"
// export itself.
#include "kincoregui/print/CalibrationDataFile.h"

#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace KV_COMMONGUI {
namespace {

using boost::posix_time::time_from_string;
using platform::numbers::test::UserLocaleScope;

// The identity that the keys below are read against. Their tube is expected after the ID "SN5" or
// after the group and address "COM1:A".
KV_COMMON::TlxCalDataArchiveFilter instrumentFilter() {
    KV_COMMON::TlxCalDataArchiveFilter filter;
    filter.instrumentType = L"TLX62";
    filter.instrumentID = L"SN5";
    filter.groupName = L"COM1";
    filter.address = L'A';
    return filter;
}

// Binary mode keeps the "\r\n" line ends as they are on platforms that translate them. A file that
// cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temperature is expected from any key with a colon, with or without the ".TLX62CAL" ending,
// but the tube only when the prefix is the filter's. "SN9-T7:40.00" therefore gives an empty tube
// and still "40.00". In "COM1:A-T123:40.00" the first colon belongs to the prefix, so the
// temperature follows the last one.
TEST(CalibrationKeyTest, TubeAndTemperatureComeFromEitherFormOfKey) {
    struct Case {
        const wchar_t* key;
        const wchar_t* tube;
        const wchar_t* temperature;
    };
    const Case cases[] = {
        {L"SN5-T123:40.00.TLX62CAL", L"T123", L"40.00"},
        {L"SN5-T123:100.00", L"T123", L"100.00"},
        {L"COM1:A-T123:40.00.TLX62CAL", L"T123", L"40.00"},
        {L"SN9-T7:40.00", L"", L"40.00"},
        {L"no colon", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.key, c.key + std::wcslen(c.key)));
        const CalibrationKeyParts parts = ParseCalibrationKey(c.key, instrumentFilter());
        EXPECT_EQ(parts.tube, c.tube);
        EXPECT_EQ(parts.temperature, c.temperature);
    }
}

// Each forbidden character becomes one underscore: the five in "<>|\:" give five. The ending is
// added to a key without it and not doubled on a key that has it.
TEST(CalibrationKeyTest, TheProposedFileNameHoldsOnlyCharactersAFileNameMayHold) {
    struct Case {
        const wchar_t* key;
        const char* name;
    };
    const Case cases[] = {
        {L"SN5-T123:40.00.TLX62CAL", "SN5-T123_40.00.TLX62CAL"},
        {L"COM1:A-T123:40.00", "COM1_A-T123_40.00.TLX62CAL"},
        {L"SN5-T/1*2?\"3<>|\\:40.00", "SN5-T_1_2__3_____40.00.TLX62CAL"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = DefaultCalibrationDataPath(L"/data/db", c.key, instrumentFilter());
        // A slash kept from the key would show up here as a further folder.
        EXPECT_EQ(path.parent_path(), std::filesystem::path("/data/db")) << c.name;
        EXPECT_EQ(path.filename().string(), c.name);
    }
}

// Keys hold a decimal point whatever the user's locale is. Read by the comma locale's rules,
// "40.50" could end at the point and give 40.
TEST(CalibrationKeyTest, KeyTemperaturesReadTheSameUnderADecimalComma) {
    UserLocaleScope commaLocale(platform::numbers::test::kDecimalCommaLocale);
    EXPECT_DOUBLE_EQ(CalibrationKeyTemperature(L"40.50"), 40.5);
    EXPECT_DOUBLE_EQ(CalibrationKeyTemperature(L"100.25"), 100.25);
}

// Two bulbs of constants only; runs of bulbs 1 and 3, the one of bulb 3 stored first; one run
// without a time stamp.
KV_COMMON::TlxCalArchiveData exportedRecord() {
    KV_COMMON::TlxCalDataArchiveFilter identity = instrumentFilter();
    identity.tubeID = L"T123";
    KV_COMMON::TlxCalArchiveData record(identity);
    record.calibrationDate = time_from_string("2019-04-26 13:39:21");
    record.bathTemperature = 40.0;
    // Only bulb indexes 0 and 1 have constants. The run at index 2 has none, and the export is
    // expected to show 1.00000 and 0.00000 for it.
    record.tubeConstants = {{0.0123456, 0.5}, {0.1, 12.25}};
    auto run = [](std::uint8_t bulb, const wchar_t* name, double known, double calculated, double efflux,
                  double effluxDiff, double kvDiff, boost::posix_time::ptime stamp) {
        KV_COMMON::TlxCalSampleData data;
        data.bulbIndex = bulb;
        data.sampleName = name;
        data.knownKV = known;
        data.calculatedKV = calculated;
        data.averageEfflux = efflux;
        data.effluxPercentDiff = effluxDiff;
        data.kvPercentDiff = kvDiff;
        data.timeStamp = stamp;
        return data;
    };
    // Bulb indexes count from zero, so 2 is exported as bulb 3. The default ptime is
    // not-a-date-time, which makes N10 the run without a stamp.
    record.samples = {
        run(2, L"S60", 60.12, 60.2, 600.5, 0.1, 0.13, time_from_string("2019-04-25 10:00:00")),
        run(0, L"N20", 20.0, 19.98, 1620.31, 0.05, -0.1, time_from_string("2019-04-24 09:30:00")),
        run(0, L"N10", 10.5, 10.51, 850.26, 0.2, 0.1, boost::posix_time::ptime()),
    };
    return record;
}

class CalibrationDataFileTest : public ::testing::Test {
protected:
    // Each test has its own fixture and so its own folder, which is removed with its files when
    // the fixture goes.
    QTemporaryDir folder;
    std::filesystem::path file(const char* name) const { return folder.filePath(name).toStdString(); }
};

TEST_F(CalibrationDataFileTest, TheExportMatchesItsReferenceFileByteForByte) {
    // The bath temperature is written by the user's locale, so the byte comparison needs a fixed
    // one.
    UserLocaleScope plain("C");
    ASSERT_TRUE(WriteCalibrationDataFile(exportedRecord(), file("out.dat")));
    EXPECT_EQ(fileBytes(file("out.dat")),
              fileBytes(std::filesystem::path(ORVANTA_TEST_DATA_DIR) / "SN5-T123_40.00.TLX62CAL.dat"));
}

TEST_F(CalibrationDataFileTest, ARecordWithoutRunsHasTheHeaderAndTwoEmptyLines) {
    UserLocaleScope plain("C");
    ASSERT_TRUE(WriteCalibrationDataFile(KV_COMMON::TlxCalArchiveData(), file("empty.dat")));
    const std::string bytes = fileBytes(file("empty.dat"));
    // Five line ends belong to the header, whose last line ends in "TimeStamp", and two to the
    // empty lines.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);
    EXPECT_TRUE(bytes.ends_with("TimeStamp\r\n\r\n\r\n"));
    EXPECT_NE(bytes.find("Cal Date: not-a-date-time\r\n"), std::string::npos);
}

TEST_F(CalibrationDataFileTest, TheBathTemperatureFollowsTheUserWhileTheRunsStayClassic) {
    UserLocaleScope commaLocale(platform::numbers::test::kDecimalCommaLocale);
    ASSERT_TRUE(WriteCalibrationDataFile(exportedRecord(), file("comma.dat")));
    const std::string bytes = fileBytes(file("comma.dat"));
    // One file holds both forms: the bath temperature with the locale's comma, the run's values
    // with a point.
    EXPECT_NE(bytes.find("Bath Temp: 40,00 "), std::string::npos);
    EXPECT_NE(bytes.find("3|1.00000|0.00000|S60|60.12 cSt|"), std::string::npos);
}

TEST_F(CalibrationDataFileTest, AFileThatCannotBeWrittenIsReported) {
    // Naming a path creates nothing, so the parent folder of this file does not exist.
    EXPECT_FALSE(WriteCalibrationDataFile(exportedRecord(), file("missing folder/out.dat")));
}

} // namespace
} // namespace KV_COMMONGUI
