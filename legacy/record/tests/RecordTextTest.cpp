/*
 * Checks the text form of the instrument record and of its tubes: what is written, what is read
 * back, and what a short or altered text leaves untouched. A record's text is split on vertical
 * tabs and a tube's on horizontal tabs, so the tests cut it into fields, shorten or edit them,
 * join them again and load the result into a fresh object. The last test stands apart and checks
 * the defaults for fast runs.
 */
#include "legacy/record/RecordText.h"
#include "legacy/record/ViscometerData.h"

#include <gtest/gtest.h>

#include <mutex>

namespace LX_41 {
namespace {

std::vector<std::wstring> fieldsOf(const std::wstring& text, wchar_t separator) {
    return SplitFields(text, separator, 100);
}

// Puts a separator after the last field too: A and B become A, tab, B, tab. count must not exceed
// the number of fields, since the index is not checked.
std::wstring joinFields(const std::vector<std::wstring>& fields, std::size_t count, wchar_t separator) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i)
        text += fields[i] + separator;
    return text;
}

// Changes just the second tube and the third schedule, so entries mixed up by index would show
// after reading. The dates come as date alone, date with time and time alone, each with its own
// pair of ParseDateTime flags.
ViscometerData changedRecord() {
    ViscometerData data;
    data.name = L"Lab 7";
    data.settingsName = L"Monday";
    data.samplesPerTray = 20;
    data.commandTimeout = 7000;
    data.promptByDays = 1;
    data.checkStandardDays = 3;
    ViscometerSettings& tube = data.tubes[1];
    tube.name = L"SN-42";
    tube.targetTemperature = 100.125;
    tube.celsius = 0;
    tube.checkStandardDate = ParseDateTime(L"11/03/2023", true, false);
    tube.c = {0.012345678901234, 0.5, 2.25};
    tube.e = {12.5, 0, 300};
    tube.drop.mode = DropCriteria::kAny;
    tube.drop.maxAbsoluteDifference = 0.35;
    tube.drop.requiredDeterminations = 3;
    tube.drop.maxDeterminations = 6;
    tube.minBulb1Select = 7.25;
    tube.rinseB = {1, 2, 3};
    tube.finalDry = 44;
    tube.startDelay = 15;
    tube.soakUnits = 1;
    data.schedules[2].disabled = 0;
    data.schedules[2].shutdownTime = ParseDateTime(L"01/15/1938 18:30:00", false, false);
    data.schedules[2].readyTime = ParseDateTime(L"01/16/1938 07:00:00", false, false);
    data.schedules[2].carriedReadyTime = ParseDateTime(L"06:45:00", false, true);
    return data;
}

TEST(RecordTextTest, InstrumentRecordRoundTripsThroughItsText) {
    const ViscometerData written = changedRecord();
    const std::wstring text = written.ToText();
    EXPECT_EQ(fieldsOf(text, L'\v').size(), 21u);
    ViscometerData read;
    read.FromText(text, ViscometerData::kRestoreAll);
    // Equal texts cover the fields that are written, but a field missing from both would pass
    // unnoticed; the value checks below catch that for the members they name.
    EXPECT_EQ(read.ToText(), text);
    EXPECT_EQ(read.name, L"Lab 7");
    EXPECT_EQ(read.commandTimeout, 7000);
    // The constant has 15 decimals, so exact equality needs the text to keep them all.
    EXPECT_EQ(read.tubes[1].c[0], 0.012345678901234);
    EXPECT_EQ(read.tubes[1].checkStandardDate, written.tubes[1].checkStandardDate);
    EXPECT_EQ(read.schedules[2].readyTime, written.schedules[2].readyTime);
    EXPECT_EQ(read.schedules[2].carriedReadyTime, written.schedules[2].carriedReadyTime);
    EXPECT_EQ(read.schedules[2].disabled, 0);
}

TEST(RecordTextTest, NumbersAreWrittenAsTheUsLocaleWritesThem) {
    ViscometerSettings tube;
    tube.targetTemperature = 40.5;
    const auto fields = fieldsOf(tube.ToText(), L'\t');
    ASSERT_EQ(fields.size(), 47u);
    EXPECT_EQ(fields[3], L"40.500000000000000");
    EXPECT_EQ(fields[8], L"05/10/1967");
    EXPECT_EQ(fields[18], L"0");
    // Parsing takes the number at the start: a leading blank is skipped, what follows the digits
    // is ignored, and text without a number gives 0.
    EXPECT_EQ(ParseDouble(L" 3.25xyz"), 3.25);
    EXPECT_EQ(ParseInt(L"-12abc"), -12);
    EXPECT_EQ(ParseInt(L"junk"), 0);
}

TEST(RecordTextTest, TubeTextsOfOlderAndShorterFormsAndPartialFlags) {
    ViscometerSettings source;
    source.name = L"T9";
    source.c = {2, 3, 4};
    source.startDelay = 30;
    source.soakUnits = 1;
    source.finalDry = 99;
    source.drop.mode = 0;
    const auto fields = fieldsOf(source.ToText(), L'\t');

    ViscometerSettings older; // 45 fields: written before start delay and soak units existed
    // Differs from the source's 30, so finding 5 afterwards proves the field was left alone.
    older.startDelay = 5;
    older.FromText(joinFields(fields, 45, L'\t'), ViscometerSettings::kRestoreInstrument);
    EXPECT_EQ(older.finalDry, 99);
    EXPECT_EQ(older.startDelay, 5);
    EXPECT_EQ(older.soakUnits, 0);

    ViscometerSettings tooShort;
    // One field fewer than the form accepted above: finalDry keeps its 30 instead of taking the
    // source's 99.
    tooShort.FromText(joinFields(fields, 44, L'\t'), ViscometerSettings::kRestoreInstrument);
    EXPECT_EQ(tooShort.finalDry, 30);

    ViscometerSettings timesOnly; // without flag 4: name and constants stay
    timesOnly.FromText(source.ToText(), 0);
    EXPECT_EQ(timesOnly.name, L"");
    EXPECT_EQ(timesOnly.c[0], 1.0);
    EXPECT_EQ(timesOnly.finalDry, 99);
    EXPECT_EQ(timesOnly.drop.mode, 0);
}

TEST(RecordTextTest, RecordWithoutSchedulesAndNamesWithControlCharacters) {
    ViscometerData written = changedRecord();
    const auto fields = fieldsOf(written.ToText(), L'\v');
    std::vector<std::wstring> edited(fields.begin(), fields.begin() + 16);
    edited[0] = L"Bad\rName";
    ViscometerData read;
    read.FromText(joinFields(edited, edited.size(), L'\v'), ViscometerData::kRestoreAll);
    EXPECT_EQ(read.name, L"LX41");             // refused, the old name stays
    EXPECT_EQ(read.tubes[1].name, L"SN-42");    // both tubes loaded
    EXPECT_EQ(read.schedules[2].disabled, 1);   // no schedule with 16 fields
    // A tab separates the fields of a tube's text, so a name containing one would shift the fields
    // after it.
    EXPECT_FALSE(read.tubes[0].SetName(L"A\tB"));
    EXPECT_TRUE(read.tubes[0].SetName(L"A B"));
}

TEST(RecordTextTest, FastRunDefaults) {
    ViscometerSettings tube;
    // A plain field, so it has to be set before the four calls for their defaults to depend on it.
    tube.fastRun = 1;
    tube.SetDefaultAdvancedParams();
    tube.SetDefaultOverDrawTimes();
    tube.SetDefaultTubeParams();
    tube.SetDefaultWashParams();
    EXPECT_EQ(tube.maxBulb1Fill, 30);
    EXPECT_EQ(tube.minBulb1Select, 5.5);
    EXPECT_EQ(tube.minBulb2Fill, 3.5);
    EXPECT_EQ(tube.maxBulbEmpty, 90);
    EXPECT_EQ(tube.maxTubeEmpty, 15);
    EXPECT_EQ(tube.overDraw, (std::array<std::uint8_t, 3>{8, 10, 2}));
    EXPECT_EQ(tube.soak, (std::array<std::uint8_t, 3>{50, 50, 50}));
    EXPECT_EQ(tube.rinseA, (std::array<std::uint8_t, 3>{6, 3, 0}));
    EXPECT_EQ(tube.finalDry, 20);
}

} // namespace
} // namespace LX_41
