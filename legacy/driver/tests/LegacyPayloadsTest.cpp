/*
 * Pins the exact bytes of the command payloads and the delays behind the energy-saver command.
 * Expected payloads are written as hex text, so a changed field order, width, scale or byte order
 * shows up as a readable difference. The cases share two settings objects, one per tube, filled in
 * before any payload is built. Nothing here opens a port or needs an instrument.
 */
#include "legacy/driver/EnergySaverDelays.h"
#include "legacy/driver/LegacyPayloads.h"
#include "legacy/protocol/LegacyFrame.h"
#include "legacy/record/RecordText.h"
#include "legacy/record/ViscometerSettings.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace LX_41 {
namespace {

struct PayloadCase {
    const char* command;
    // Runs only when the loop reaches the case; builders that capture settings by reference read
    // them as they stand then.
    std::function<std::string()> build;
    std::wstring hex;
};

TEST(LegacyPayloadsTest, PayloadBytesOfEveryCommand) {
    ViscometerSettings t1, t2;
    t2.fastRun = 1;
    t2.SetDefaultAdvancedParams();
    t2.SetDefaultOverDrawTimes();
    t2.SetDefaultTubeParams();
    t2.SetDefaultWashParams();
    // Two different bytes make the byte order visible: 1234 normally, 3412 in the simulated case.
    t1.maxBulb1Fill = 0x1234;
    // Constants go out as 10000 / c in four bytes: 0.01 gives 1000000 (000F4240), 2.0 gives 5000
    // (00001388). The e values are scaled by 1000, so 0.5 gives 500 (000001F4).
    t1.c = {0.01, 1.0, 2.0};
    t1.e = {0.5, 0, 0};
    t1.soakUnits = 1;
    ViscometerSettings fahrenheit = t1;
    fahrenheit.celsius = 0;
    // Sent in hundredths, rounded: 37.777 becomes 3778 (0EC2). The unit setting changes just the
    // closing letter, 46 (F) instead of 43 (C); the number is not converted.
    fahrenheit.targetTemperature = 37.777;
    const std::vector<PayloadCase> cases = {
        {"CAB", [] { return Payload::Abort(1); }, L"01"},
        {"CAT", [] { return Payload::AdvanceTray(1, 0x80); }, L"81"},
        {"CES", [] { return Payload::EnergySaver(0x01020304, 480); }, L"01020304000001E0"},
        {"CKV", [&] { return *Payload::TubeConstants(false, t1, t2); },
         L"01" L"000F4240" L"00002710" L"00001388" L"00002710" L"00002710" L"00002710"
         L"000001F4" L"00000000" L"00000000" L"00000000" L"00000000" L"00000000"},
        {"COT", [] { return Payload::OTSetting(true); }, L"48"},
        {"CPR", [&] { return Payload::AdvancedParams(true, t1, t2, false); },
         L"81" L"1234" L"001E" L"6937" L"0A23" L"0190" L"005A" L"0F0F" L"1408" L"0A0A" L"0202"},
        {"CPR simulated", [&] { return Payload::AdvancedParams(true, t1, t2, true); },
         L"81" L"3412" L"1E00" L"6937" L"0A23" L"9001" L"5A00" L"0F0F" L"1408" L"0A0A" L"0202"},
        {"CPT", [&] { return Payload::TestParams(false, t1, t2, false); }, L"01" L"7832" L"7832" L"9600"},
        {"CPT 1.03", [&] { return Payload::TestParams(false, t1, t2, true); }, L"01" L"7832" L"7832" L"9600" L"0100"},
        {"CPW", [&] { return Payload::WashParams(true, t1, t2); },
         L"81" L"0F06" L"0C03" L"0900" L"0F06" L"0C03" L"0900" L"0101" L"0202" L"0505" L"1E14"},
        {"CSN", [] { return Payload::SerialNumber(L"AB"); }, L"4142" L"2020202020202020202020202020"},
        {"CSO", [] { return Payload::InstrumentOptions(false); }, L"53"},
        {"CST", [] { return Payload::StartTest(1, true, true); }, L"C1"},
        {"CSW", [] { return Payload::StartWash(0, true, false); }, L"80"},
        {"CTE", [&] { return Payload::TargetTemperature(true, t1); }, L"800FA043"},
        {"CTE Fahrenheit", [&] { return Payload::TargetTemperature(false, fahrenheit); }, L"400EC246"},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(HexEncode(c.build()), c.hex);
    }
    // One leading byte plus twelve four-byte values.
    EXPECT_EQ(Payload::TubeConstants(true, t1, t2)->size(), 49u);
    // One leading byte plus ten two-byte groups.
    EXPECT_EQ(Payload::AdvancedParams(true, t1, t2, false).size(), 21u);
}

TEST(LegacyPayloadsTest, TubeConstantsRefuseConstantsThatAreNotPositive) {
    ViscometerSettings t1, t2;
    // NaN is listed because it compares false with everything, so a plain c <= 0 check would let
    // it through.
    for (double c : {0.0, -1.0, std::nan("")}) {
        t2.c[2] = c;
        EXPECT_FALSE(Payload::TubeConstants(false, t1, t2)) << c;
    }
}

TEST(LegacyPayloadsTest, EnergySaverDelaysOfAnEveningShutdown) {
    std::array<EnergySaverSchedule, 7> schedules;
    const int wednesday = 3;
    schedules[wednesday].disabled = 0;
    // The 1938 dates are far from the current time below, yet the delays come out in hours: the
    // time of day counts, with ready falling on the morning after shutdown.
    schedules[wednesday].shutdownTime = ParseDateTime(L"01/15/1938 18:00:00", false, false);
    schedules[wednesday].readyTime = ParseDateTime(L"01/16/1938 07:00:00", false, false);
    const boost::posix_time::ptime now(boost::gregorian::date(2024, 1, 17), boost::posix_time::hours(20));
    std::int64_t lastWake = 0;
    const auto delays = ComputeEnergySaverDelays(schedules, now, wednesday, 40.0, lastWake);
    EXPECT_EQ(delays.sleepDelay, 0);
    // At 20:00 shutdown has passed, hence no sleep delay. Ready at 07:00 is 11 hours away, 39600
    // s; waking comes 420 s earlier, and delays count eighths of a second: 39180 * 8 = 313440.
    EXPECT_EQ(delays.wakeDelay, (39600 - 420) * 8);
    EXPECT_EQ(lastWake, delays.wakeDelay);

    // Left as constructed, a schedule is disabled, so neither delay is set even though lastWake
    // still holds the earlier wake.
    std::array<EnergySaverSchedule, 7> disabled;
    const auto none = ComputeEnergySaverDelays(disabled, now, wednesday, 40.0, lastWake);
    EXPECT_EQ(none.sleepDelay + none.wakeDelay, 0);
}

} // namespace
} // namespace LX_41
