/*
 * Checks how a status reply of the instrument becomes an InputStatusState, a snapshot that gives
 * out values, status words and error texts. The tests take a StatusFields, change the fields they
 * care about and pass it to decode(), which writes the reply as text and parses it through the raw
 * state of the 80-byte or the 84-byte layout. The numbers expected by the full-layout test are the
 * default contents of StatusFields, so a changed default breaks it. Tests that compare translated
 * words fix the resource language first.
 */
#include "tlx60/driver/InputStatusState.h"

#include "DriverTestSupport.h"
#include "platform/system/Resources.h"
#include "tlx60/protocol/RawStatusState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace protocoltest;
using TLX_62::InputStatusState;

// Goes through the reply text instead of filling a raw state directly, so the parser is tested
// together with the decoder. layout84 has to choose both the written form and the parser, or one
// layout would be fed to the parser of the other.
std::shared_ptr<InputStatusState> decode(const StatusFields& fields, bool layout84) {
    const std::wstring reply = statusReply(fields, layout84);
    if (layout84)
        return InputStatusState::create(TLX_62::RawStatusState109::fromReply(reply));
    return InputStatusState::create(TLX_62::RawStatusState::fromReply(reply));
}

class InputStatusStateTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

TEST_P(InputStatusStateTest, DecodesEveryFieldOfTheLayout) {
    const bool layout84 = GetParam();
    const StatusFields f;
    const auto s = decode(f, layout84);

    // Four different bytes, so a wrong byte order cannot give the same number.
    EXPECT_EQ(0x01020304u, s->statusCount());
    EXPECT_DOUBLE_EQ(123.45, s->lastTestResult(0).effluxTime);
    EXPECT_EQ(2, s->lastTestResult(0).bulb);
    EXPECT_DOUBLE_EQ(6.0, s->lastTestResult(1).effluxTime);
    EXPECT_EQ(3, s->lastTestResult(1).bulb);
    EXPECT_DOUBLE_EQ(25.5, s->currentTemperature(0));
    EXPECT_DOUBLE_EQ(-3.25, s->currentTemperature(1));
    EXPECT_DOUBLE_EQ(40.0, s->targetTemperature(0));
    // The raw number is -1 thousandth. Read as unsigned it would be 4294967295 and come out as
    // 4294967.295.
    EXPECT_DOUBLE_EQ(-0.001, s->targetTemperature(1));
    EXPECT_EQ(0x0A0B0C0Du, s->trayStatusOpTimeCount(0));
    EXPECT_EQ(0xFFFFFFFFu, s->trayStatusOpTimeCount(1));

    const TLX60::PreheatStatus first = s->preheatStatus(TLX_62::FirstBath);
    EXPECT_DOUBLE_EQ(100.0, first.firstValue);
    EXPECT_DOUBLE_EQ(12.5, first.secondValue);
    EXPECT_EQ(0xCu, first.state);
    EXPECT_TRUE(first.flag1);
    EXPECT_FALSE(first.flag2);
    // The second bath has both flags the other way round from the first, so swapped flags or
    // swapped baths fail here. 6553.5 is 65535 tenths, the top of an unsigned 16-bit count.
    const TLX60::PreheatStatus second = s->preheatStatus(TLX_62::SecondBath);
    EXPECT_DOUBLE_EQ(6553.5, second.firstValue);
    EXPECT_DOUBLE_EQ(0.7, second.secondValue);
    EXPECT_EQ(0x9u, second.state);
    EXPECT_FALSE(second.flag1);
    EXPECT_TRUE(second.flag2);

    // 0x8001 sets bits 15 and 0, the two ends of the set; 0x0240 sets bits 9 and 6 for the other
    // bath.
    EXPECT_EQ(0x8001u, s->valveStates(TLX_62::FirstBath).to_ulong());
    EXPECT_EQ(0x0240u, s->valveStates(TLX_62::SecondBath).to_ulong());
    EXPECT_EQ(5, s->traySamplePosition(0));
    EXPECT_EQ(1, s->trayElevatePosition(TLX_62::FirstBath));
    EXPECT_EQ(2, s->trayTranslatePosition(TLX_62::FirstBath));
    // Positions with all their bits set come back as plain numbers, 0xFF and 15;
    // trayPositionInitialized() is what tells such values from real positions.
    EXPECT_EQ(0xFF, s->traySamplePosition(1));
    EXPECT_EQ(15, s->trayElevatePosition(TLX_62::SecondBath));
    EXPECT_EQ(15, s->trayTranslatePosition(TLX_62::SecondBath));
    EXPECT_EQ(0x1234, s->trayStatusOpCount(0));
    EXPECT_EQ(0xFFFF, s->trayStatusOpCount(1));
    EXPECT_EQ(0x4013, s->lastErrorCode());
    // The shorter layout carries no such sensors, so its snapshot answers with an empty set
    // instead of failing.
    EXPECT_EQ(layout84 ? 0x0008u : 0u, s->miscellaneousSensorStatus(TLX_62::FirstBath).to_ulong());
    EXPECT_EQ(layout84 ? 0xA5A5u : 0u, s->miscellaneousSensorStatus(TLX_62::SecondBath).to_ulong());

    EXPECT_EQ(HVXCMN::HVXLevel2, s->errorLevel());
    // Tray 0 has code 7 and counts as busy; tray 1 has code 50, a code without a word of its own,
    // and does not.
    EXPECT_TRUE(s->trayIsBusy(0));
    EXPECT_FALSE(s->trayIsBusy(1));
    EXPECT_TRUE(s->instrumentIsBusy());
    EXPECT_EQ(0x05, s->instrumentStatusCode());
    EXPECT_EQ(7, s->trayStatusCode(0));
    EXPECT_EQ(50, s->trayStatusCode(1));
    // The eight sensor bytes all differ, so reading the wrong set or the wrong bath cannot pass.
    EXPECT_EQ(0x05u, s->sensorCoveredStatus(0).to_ulong());
    EXPECT_EQ(0x0Au, s->sensorCoveredStatus(1).to_ulong());
    EXPECT_EQ(0x07u, s->sensorLearnedStatus(0).to_ulong());
    EXPECT_EQ(0x0Fu, s->sensorLearnedStatus(1).to_ulong());
    EXPECT_EQ(0x10u, s->sensorOpenedStatus(0).to_ulong());
    EXPECT_EQ(0x02u, s->sensorOpenedStatus(1).to_ulong());
    EXPECT_EQ(0x20u, s->sensorShortedStatus(0).to_ulong());
    EXPECT_EQ(0x04u, s->sensorShortedStatus(1).to_ulong());
    EXPECT_TRUE(s->temperatureIsCalibrated(0));
    EXPECT_FALSE(s->temperatureIsCalibrated(1));
    EXPECT_TRUE(s->connectedToRemoteMaster());
    EXPECT_EQ(L"PA", s->lastCommandRcvd());
}

// GoogleTest joins suite and values at run time, so the TEST_P that follows this line also runs
// for both layouts.
INSTANTIATE_TEST_SUITE_P(BothLayouts, InputStatusStateTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bytes84" : "Bytes80"; });

// A bath number is not range checked by an exception: 1 means the second bath and the numbers
// tried here fall back to the first. The two baths hold different values (25.5 and -3.25 degrees),
// so reading the second would be noticed.
TEST_P(InputStatusStateTest, AnyBathOtherThanOneReadsTheFirst) {
    const auto s = decode(StatusFields(), GetParam());
    EXPECT_DOUBLE_EQ(s->currentTemperature(0), s->currentTemperature(7));
    EXPECT_EQ(s->trayStatusCode(0), s->trayStatusCode(255));
    EXPECT_EQ(s->preheatStatus(TLX_62::FirstBath), s->preheatStatus(TLX_62::BathEnum(9)));
}

TEST(InputStatusStateTextTest, TemperaturesKeepThreeDecimals) {
    struct Case {
        std::int32_t raw;
        double expected;
    };
    // Raw counts are signed thousandths of a degree. INT32_MIN checks that the sign and all digits
    // survive the conversion to double: -2147483648 gives -2147483.648.
    for (const Case c : {Case{40000, 40.0}, Case{-1, -0.001}, Case{12345, 12.345}, Case{25500, 25.5},
                         Case{-3250, -3.25}, Case{0, 0.0}, Case{INT32_MIN, -2147483.648}}) {
        SCOPED_TRACE(c.raw);
        StatusFields f;
        f.currentTemperature[0] = c.raw;
        EXPECT_DOUBLE_EQ(c.expected, decode(f, false)->currentTemperature(0));
    }
}

class InputStatusStateWordsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

TEST_F(InputStatusStateWordsTest, InstrumentStatusGivesOneWordPerLine) {
    struct Case {
        std::uint8_t code;
        const wchar_t* words;
    };
    // Bit 0 gives "Local Mode", bit 2 "Ready" and bit 7 "Not Connected". "Not Ready" comes first
    // and needs both bit 2 and bit 7 clear, which is why 0x80 alone does not show it. 0x1B has
    // bits 0, 1, 3 and 4, hence four words after "Not Ready".
    const Case cases[] = {
        {0x80, L"Not Connected\n"},
        {0x05, L"Local Mode\nReady\n"},
        {0x00, L"Not Ready\n"},
        {0x1B, L"Not Ready\nLocal Mode\nCheck Solvent Containers\nSelf Tests\nFAULT\n"},
        {0x84, L"Not Connected\nReady\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StatusFields f;
        f.instrumentStatus = c.code;
        EXPECT_EQ(c.words, decode(f, true)->instrumentStatus());
    }
}

TEST_F(InputStatusStateWordsTest, WordsFollowTheLanguage) {
    // Replaces the English set by SetUp(), before the snapshot is made. The next test of the
    // fixture sets English again, so this choice does not leak into it.
    platform::resources::setLanguageOverride("ru");
    StatusFields f;
    f.instrumentStatus = 0x80;
    f.trayStatusCode[0] = 0;
    const auto s = decode(f, false);
    EXPECT_EQ(L"\u041D\u0435\u0442 \u0441\u0432\u044F\u0437\u0438\n", s->instrumentStatus());
    EXPECT_EQ(L"\u041F\u0420\u041E\u0421\u0422\u041E\u0419", s->trayStatus(0));
}

TEST_F(InputStatusStateWordsTest, TrayStatusGivesItsWordOrItsNumber) {
    struct Case {
        std::uint8_t code;
        const wchar_t* word;
    };
    // A code without a word is shown as 2000 plus the code: 45 gives "2045" and 255 gives "2255".
    // 44 and 45 stand on either side of that change.
    for (const Case c : {Case{0, L"IDLE"}, Case{7, L"Using Bubl 3"}, Case{15, L"Homing Tray Motors"},
                         Case{44, L"Tray Out"}, Case{45, L"2045"}, Case{50, L"2050"}, Case{255, L"2255"}}) {
        SCOPED_TRACE(c.code);
        StatusFields f;
        f.trayStatusCode[1] = c.code;
        EXPECT_EQ(c.word, decode(f, false)->trayStatus(1));
    }
}

TEST_F(InputStatusStateWordsTest, LastErrorNamesTheFirmwareMessage) {
    struct Case {
        std::uint16_t code;
        std::array<std::uint8_t, 2> command;
        std::wstring message;
    };
    // The top hex digit is the error class. A class that is known but has no message for the
    // number gives an empty text, as 0x503B does; classes 0, 1 and F give "Invalid Error Code"
    // with the number in lower-case hex without padding. The command letters follow in brackets,
    // unless one of them is zero, as in the 0x8012 case.
    const Case cases[] = {
        {0x8001, {'A', 'T'}, L"The instrument received an invalid query. (AT)"},
        {0x8012, {0, 'T'}, L"The user defined instrument ID could not be saved."},
        {0x4013, {0, 0}, L"The bath tube parameters have not been set."},
        {0x2000, {0, 0}, L"An operation was requested on a bath that is already in use."},
        {0x503B, {0, 0}, L""},
        {0x300B, {0, 0}, L"The tray was unable to be moved to the requested position."},
        {0xE000, {'S', 'P'}, L"The instrument self tests failed. (SP)"},
        {0xA001, {0, 0}, L""},
        // Numbers past a class's messages have none, even where another class's would be.
        {0x8064, {0, 0}, L""},
        {0x83E8, {0, 0}, L""},
        {0x4064, {0, 0}, L""},
        {0x0000, {0, 0}, L"Invalid Error Code - 0x0"},
        {0x1005, {'H', 'M'}, L"Invalid Error Code - 0x1005 (HM)"},
        {0xF0AB, {0, 0}, L"Invalid Error Code - 0xf0ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StatusFields f;
        f.lastErrorCode = c.code;
        f.lastCommand = c.command;
        EXPECT_EQ(c.message, decode(f, true)->lastError());
    }
}

TEST(InputStatusStateTrayTest, TrayPredicatesFollowThePositionWord) {
    struct Case {
        std::uint16_t word;
        bool initialized;
        bool loaded;
    };
    // A sample is loaded when bits 8 to 11 hold 1, whatever the rest says. The position counts as
    // initialized unless one of the two upper hex digits is F or the low byte is FF, so 0x0000 is
    // initialized but not loaded.
    const Case cases[] = {
        {0x2105, true, true},  {0x2005, true, false},  {0x2F05, false, false}, {0xF105, false, true},
        {0x21FF, false, true}, {0xFFFF, false, false}, {0x0000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        StatusFields f;
        f.trayPosition[0] = c.word;
        const auto s = decode(f, false);
        EXPECT_EQ(c.initialized, s->trayPositionInitialized(0));
        EXPECT_EQ(c.loaded, s->traySampleIsLoaded(0));
    }
}

TEST(InputStatusStateTrayTest, TubeSensorStatusReadsOneBitOfEachSet) {
    StatusFields f;
    f.covered[1] = 0x04;
    f.opened[1] = 0x04;
    f.shorted[1] = 0x00;
    // Every bit except bit 2 (0x04), the bit of sensor 2. Sensor 2 must therefore read as not
    // learned and sensor 3 as learned.
    f.learned[1] = 0xFB;
    const auto s = decode(f, true);
    const auto sensor = s->tubeSensorStatus(2, 1);
    EXPECT_TRUE(sensor->covered());
    EXPECT_TRUE(sensor->opened());
    EXPECT_FALSE(sensor->shorted());
    EXPECT_FALSE(sensor->learned());
    EXPECT_TRUE(sensor->coveredValid());
    EXPECT_TRUE(sensor->learnedValid());
    EXPECT_TRUE(s->tubeSensorStatus(3, 1)->learned());
    // No bath has a sensor 8 or above; such a number must not shift past the set.
    for (std::uint8_t sensorNumber : {8, 63, 64, 255}) {
        const auto missing = s->tubeSensorStatus(sensorNumber, 1);
        EXPECT_FALSE(missing->covered() || missing->opened() || missing->shorted() || missing->learned());
    }
}

TEST(InputStatusStateLossTest, CommsLostMarksTheSnapshotAndCopiesKeepIt) {
    const auto s = decode(StatusFields(), true);
    // This copy is taken before the loss and must keep 0x05, which shows that a copy shares no
    // status with the snapshot it came from.
    const InputStatusState before(*s);
    s->instrumentCommsLost();
    EXPECT_EQ(InputStatusState::kCommsLostStatusCode, s->instrumentStatusCode());
    EXPECT_EQ(0x05, before.instrumentStatusCode());
    InputStatusState after(before);
    // Assignment has to carry the loss mark over an older status, along with the ordinary fields
    // such as the last command.
    after = *s;
    EXPECT_EQ(InputStatusState::kCommsLostStatusCode, after.instrumentStatusCode());
    EXPECT_EQ(L"PA", after.lastCommandRcvd());
}

// Either letter being zero drops the whole command: neither "A" nor "P" may be left over on its
// own.
TEST(InputStatusStateLossTest, OneZeroLetterLeavesTheLastCommandEmpty) {
    StatusFields f;
    f.lastCommand = {0x00, 0x41};
    EXPECT_EQ(L"", decode(f, false)->lastCommandRcvd());
    f.lastCommand = {0x50, 0x00};
    EXPECT_EQ(L"", decode(f, true)->lastCommandRcvd());
}

} // namespace
