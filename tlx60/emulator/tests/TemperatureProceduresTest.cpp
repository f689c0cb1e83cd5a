/*
 * Runs the procedures that change a bath's temperature, store or clear its offset and soak a
 * sample, against a simulated instrument in virtual time. A test packs the parameters into bytes
 * as the host would send them, lets the fixture run the procedure to its end, and then compares
 * the virtual time taken, the published statuses, the error queue, the stored settings and the
 * instrument's own state. Temperatures are whole thousandths of a degree in the parameters and in
 * the bath settings, but plain degrees in a test method's list. Instrument and store keep their
 * state between runs of one test, so the order of runs and table rows matters.
 */
#include "tlx60/emulator/ChangeTemperatureOffsetSM.h"
#include "tlx60/emulator/ChangeTemperatureSM.h"
#include "tlx60/emulator/ClearTemperatureOffsetSM.h"
#include "tlx60/emulator/ThermalSoakSM.h"

#include "tlx60/emulator/Model.h"
#include "tlx60/protocol/TLX60Strings.h"

#include "platform/system/Format.h"
#include "platform/system/tests/SmallDisk.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <list>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 40000 (0x9C40) becomes 40 9C 00 00. The cast to unsigned keeps the bit
// pattern of negative values, so -75 becomes B5 FF FF FF.
void appendInt32(Bytes& bytes, std::int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(std::uint8_t(std::uint32_t(value) >> shift));
}

// The 15 bath-settings bytes of a temperature change.
Bytes settingsBytes(std::int32_t target, std::int32_t tolerance = 20, bool coolers = false) {
    // The braces make a vector holding one zero byte; parentheses would make an empty one and
    // shift every later field. The sum is 1 + 4 + 4 + 4 + 1 + 1 = 15, with the cooler switch last.
    Bytes bytes{0};
    appendInt32(bytes, target);
    appendInt32(bytes, tolerance);
    appendInt32(bytes, 0);
    bytes.push_back(0);
    bytes.push_back(coolers ? 1 : 0);
    return bytes;
}

// Four bytes for clearing an offset, eight for storing one.
Bytes temperatureBytes(std::int32_t temperature, std::optional<std::int32_t> offset = {}) {
    Bytes bytes;
    appendInt32(bytes, temperature);
    if (offset)
        appendInt32(bytes, *offset);
    return bytes;
}

// Starts from the empty record and fills it from index 0, so the result can be compared as a whole
// with a stored record, unused places included.
MultipleTestTempParams temperatures(std::initializer_list<double> degrees) {
    MultipleTestTempParams temps = emptyTestTemperatures();
    std::size_t index = 0;
    for (double value : degrees)
        setTestTemperature(temps, index++, value);
    return temps;
}

class TemperatureProceduresTest : public emulator_test::ProcedureFixture {
protected:
    // Built at the first call on the fixture's key, so checks read what a procedure really stored
    // instead of trusting the procedure's own objects.
    Model& model() {
        if (!m_model)
            m_model = std::make_unique<Model>(m_key);
        return *m_model;
    }

    // A main board with firmware 119 gives the bath TE coolers.
    void fitCoolers(std::int32_t bath) {
        // The store is written first and the instrument told to load its board table afterwards;
        // in the other order it would still go by the old boards.
        model().setMicroBoards({std::make_shared<BoardInfo>(BoardInfo{0, 119, 2501, 0x2041})}, bath);
        m_instrument->loadBoardTable(bath);
    }

    // Lists the countdowns published under operation code 2, dropping a value only if it equals
    // the one just before. A window that starts again therefore stays visible as a second run of
    // numbers.
    std::vector<std::int32_t> stabilityCountdowns() const {
        std::vector<std::int32_t> countdowns;
        for (const Publication& publication : m_published) {
            if (publication.status.opCode == 2 &&
                (countdowns.empty() || countdowns.back() != publication.status.countdown))
                countdowns.push_back(publication.status.countdown);
        }
        return countdowns;
    }

    std::unique_ptr<Model> m_model;
};

// A window's countdown as published; -1 while the bath is outside its tolerance.
std::vector<std::int32_t> countdownFrom(std::int32_t seconds, bool waitedFirst = false) {
    std::vector<std::int32_t> countdowns;
    if (waitedFirst)
        countdowns.push_back(-1);
    // Stops at 1, so zero is not part of the expected list: countdownFrom(3, true) gives -1, 3, 2,
    // 1.
    for (std::int32_t second = seconds; second > 0; --second)
        countdowns.push_back(second);
    return countdowns;
}

TEST_F(TemperatureProceduresTest, ChangeRampsStoresAndWaitsThirtySecondsOfStability) {
    const struct {
        std::int32_t bath;
        std::int32_t tolerance;
        // The bath ramps 1 degree per second in half-degree steps from 0.
        std::chrono::milliseconds inTolerance;
    } rows[] = {
        {0, 20, 40s}, {1, 1000, 39500ms}, // within 1 degree half a second earlier
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bath);
        // The expected totals are 40 s + 30 s = 70 s for bath 0 and 39.5 s + 30 s = 69.5 s for
        // bath 1, whose wider tolerance lets the window open earlier.
        EXPECT_EQ(run<ChangeTemperatureSM>(row.bath, settingsBytes(40000, row.tolerance)),
                  row.inTolerance + 30s);
        EXPECT_TRUE(m_queue.empty());
        EXPECT_EQ(publishedOpCodes(), (std::vector<int>{1, 2}));
        // The leading -1 is the ramp, during which the window cannot start yet.
        EXPECT_EQ(stabilityCountdowns(), countdownFrom(30, true));
        BathSettings stored;
        ASSERT_TRUE(model().getBathSettings(row.bath, stored));
        EXPECT_EQ(stored.temperature, 40000);
        EXPECT_EQ(stored.equilibrationTolerance, row.tolerance);
        EXPECT_EQ(m_instrument->getBathTemperature(row.bath), 40000);
        EXPECT_TRUE(m_instrument->getOffsetRecord(row.bath).valid);
        // The training stored for the new temperature was handed to the bath.
        EXPECT_TRUE(m_instrument->getTrainingLevels(row.bath).ready);
    }
}

TEST_F(TemperatureProceduresTest, CoolersAreSwitchedWhereFittedAndStored) {
    fitCoolers(1);
    const struct {
        std::int32_t bath;
        bool on;
        std::uint16_t statusWord;
        std::chrono::seconds took; // 20 s of ramp from 0, then 30 s of stability
    } rows[] = {
        {0, true, 0, 50s}, // no coolers: passes at once whatever was asked
        {1, true, 8, 50s},
        {1, false, 0, 30s},
    };
    // The rows build on each other: the last one finds bath 1 already at 20 degrees with its
    // coolers on, so it needs no ramp and has something to switch off.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bath << " " << row.on);
        EXPECT_EQ(run<ChangeTemperatureSM>(row.bath, settingsBytes(20000, 20, row.on)), row.took);
        EXPECT_TRUE(m_queue.empty());
        EXPECT_EQ(m_instrument->getStatusWord(row.bath), row.statusWord);
        BathSettings stored;
        ASSERT_TRUE(model().getBathSettings(row.bath, stored));
        // The request is stored as asked even for bath 0, which has no coolers to switch.
        EXPECT_EQ(stored.teCoolersOn, row.on ? 1 : 0);
    }
}

TEST_F(TemperatureProceduresTest, TargetTheBathNeverReportsTimesOut) {
    // The two codes share the low part 0x00D; the high bits tell the baths apart, 0x4000 for bath
    // 0 and 0x2000 for bath 1.
    for (const auto& [bath, code] : {std::pair{0, 0x400D}, std::pair{1, 0x200D}}) {
        SCOPED_TRACE(bath);
        // The comparison wants exactly one entry, so each row begins with an empty queue.
        m_queue.clear();
        EXPECT_EQ(run<ChangeTemperatureSM>(bath, settingsBytes(ChangeTemperatureSM::kNoTarget)), 2s);
        EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{std::uint16_t(code), 1}}));
    }
}

TEST_F(TemperatureProceduresTest, OffsetIsStoredAndALeavingReadingRestartsTheStabilityWindow) {
    // Brings the bath to 20 degrees first (20 s of ramp and 30 s of window), so the offset change
    // below starts without a ramp.
    ASSERT_EQ(run<ChangeTemperatureSM>(0, settingsBytes(20000)), 50s);

    // This test starts the procedure itself in order to step in halfway, so it also resets the
    // published statuses and the time origin by hand.
    m_published.clear();
    m_origin = m_clock->now();
    start(ChangeTemperatureOffsetSM::create(params(0, temperatureBytes(20000, 150))), 0);
    // False means the procedure was still running when the 10 s were over.
    ASSERT_FALSE(runBath(0, 10s));
    // The set point moves away by a degree 10 s into the window: the window starts again once the
    // bath is back within tolerance, 1 s later.
    m_instrument->setTargetTemperature(0, 21000);
    ASSERT_TRUE(runBath(0, 1min));
    // 10 s of the first window, 1 s to ramp one degree, and a full new window of 30 s.
    EXPECT_EQ(m_clock->now() - m_origin, 41s);
    EXPECT_TRUE(m_queue.empty());

    std::vector<std::int32_t> expected = countdownFrom(30, true);
    // Twelve entries are the leading -1 and the countdown from 30 to 20, which is as far as the
    // first window got. Then come the -1 of the disturbance and a complete run from 30 to 1.
    expected.resize(12);
    expected.push_back(-1);
    const std::vector<std::int32_t> again = countdownFrom(30);
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(stabilityCountdowns(), expected);

    std::int32_t offset = 0;
    bool calibrated = false;
    EXPECT_TRUE(model().getTemperatureOffset(0, offset, 20000));
    EXPECT_TRUE(model().isTemperatureCalibrated(0, calibrated, 20000));
    EXPECT_EQ(offset, 150);
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(m_instrument->getOffsetRecord(0), (OffsetRecord{150, 1, 1}));
}

TEST_F(TemperatureProceduresTest, ClearingAnOffsetForgetsTheTemperatureEverywhere) {
    // 40 s of ramp and 30 s of window. The offset change and the clearing that follow stay at 40
    // degrees and take 30 s each.
    ASSERT_EQ(run<ChangeTemperatureSM>(1, settingsBytes(40000)), 70s);
    ASSERT_EQ(run<ChangeTemperatureOffsetSM>(1, temperatureBytes(40000, -75)), 30s);
    ASSERT_TRUE(model().setSensorVoltages(1, {510, 520, 530, 540}));
    ASSERT_TRUE(model().setTripPoints(1, {410, 420, 430, 440}));
    // One record is reused for three methods: 40 degrees between other temperatures, 40 degrees
    // twice, and a near miss of 40.5 that must survive.
    TestMethodRecord method = Model::defaultTestMethod();
    method.multiTestTemps = temperatures({25.0, 40.0, 100.0});
    model().setTestMethod(1, 1, method);
    method.multiTestTemps = temperatures({40.0, 40.0});
    model().setTestMethod(1, 2, method);
    method.multiTestTemps = temperatures({40.5});
    model().setTestMethod(1, 3, method);

    EXPECT_EQ(run<ClearTemperatureOffsetSM>(1, temperatureBytes(40000)), 30s);
    EXPECT_TRUE(m_queue.empty());

    // Both variables start with the opposite of the expected result, so a call that left them
    // untouched would fail the checks.
    std::int32_t offset = -1;
    bool calibrated = true;
    model().getTemperatureOffset(1, offset, 40000);
    model().isTemperatureCalibrated(1, calibrated, 40000);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(calibrated);
    const struct {
        std::uint16_t method;
        // The entries behind a removed temperature move up: 100.0 goes from the third place to the
        // second.
        MultipleTestTempParams temps;
    } rows[] = {
        {1, temperatures({25.0, 100.0})},
        {2, temperatures({40.0})}, // only the first of two
        {3, temperatures({40.5})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        TestMethodRecord stored;
        ASSERT_TRUE(model().getTestMethod(stored, 1, row.method));
        EXPECT_EQ(stored.multiTestTemps, row.temps);
    }
    // The training at 40 degrees is gone, and the bath was told so.
    std::list<std::uint16_t> voltages;
    EXPECT_FALSE(model().getSensorVoltages(1, voltages));
    const SensorValues levels = m_instrument->getTrainingLevels(1);
    EXPECT_EQ(levels.values, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST_F(TemperatureProceduresTest, SoakCountsDownTheSoakTimeOfTheLastDrainLevel) {
    TestMethodRecord method = Model::defaultTestMethod();
    // Three different times, so that soaking for the wrong level would show in the duration. The
    // drain below ends at level 2, and the 7 s at offset 24 are what must be used.
    writeField<std::uint32_t>(method.testParams, 20, 5);
    writeField<std::uint32_t>(method.testParams, 24, 7);
    writeField<std::uint32_t>(method.testParams, 28, 9);
    m_instrument->loadTestMethod(0, method);
    // A sample filled to level 2 and drained.
    m_instrument->startTimedFill(0, 2000, 2);
    m_clock->advance(3s);
    m_instrument->startTimedDrain(0, 1000);
    m_clock->advance(2s);
    // Guards the set-up: without a finished drain at level 2 the expected 7 s would mean nothing.
    ASSERT_EQ(m_instrument->getLastMeasurement(0).lastLevel, 2u);

    EXPECT_EQ(run<ThermalSoakSM>(0, {0x01, 0x2A, 0}), 7s);
    EXPECT_TRUE(m_queue.empty());
    std::vector<std::int32_t> countdowns;
    for (const Publication& publication : m_published) {
        if (publication.status.opCode != 13)
            continue;
        // The first two parameter bytes come back as one number with the high byte first, 0x01 and
        // 0x2A giving 0x012A, unlike the low-byte-first temperatures.
        EXPECT_EQ(publication.status.value, 0x012A);
        // Negative countdowns are left out, and repeats of the same second count once.
        if (publication.status.countdown >= 0 &&
            (countdowns.empty() || countdowns.back() != publication.status.countdown))
            countdowns.push_back(publication.status.countdown);
    }
    EXPECT_EQ(countdowns, countdownFrom(7));
    EXPECT_FALSE(m_instrument->getActivityFlags(0).soaking);
}

// On a full disk the bath's settings cannot be saved (moving away from its target, the bath is no
// longer settled): the host is told the setting and the cause as the system words it, and the
// procedure ends with the firmware's code for temperature parameters not saved, never with a code of
// the settings file.
TEST_F(TemperatureProceduresTest, ABathSettingTheFullDiskDoesNotTakeIsToldWithItsCause) {
    // Mounting needs rights that not every machine grants, so the test is skipped there instead of
    // failing.
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << ")";
    const std::filesystem::path disk = emulator_test::g_home / "small-disk";
    std::filesystem::create_directories(disk);
    ASSERT_EQ(platform::test::SmallDisk::mount(disk, 1 << 20), "");
    ::setenv("ORVANTA_HOME", (disk / "home").c_str(), 1);
    // Must follow the change of ORVANTA_HOME, so that the registry starts over in the new home on
    // the small disk.
    platform::registry::resetForTests();
    std::vector<std::wstring> told;
    m_key->settingNotSaved = [&](const std::wstring& text) { told.push_back(text); };
    // Replaces the fixture's instrument, which was set up before the home moved.
    m_instrument = std::make_unique<SimulatedInstrument>(m_key, m_clock);
    m_clock->settle();
    // A first change while there is still room shows that the small disk works and that nothing is
    // reported without a cause.
    ASSERT_EQ(run<ChangeTemperatureSM>(0, settingsBytes(20000)), 50s);
    ASSERT_TRUE(told.empty());

    platform::test::SmallDisk::fill(disk);
    m_queue.clear();
    run<ChangeTemperatureSM>(0, settingsBytes(40000));
    // Space is given back before the checks, because a failed ASSERT leaves the test at once.
    platform::test::SmallDisk::giveBack(disk);
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{0x800A, 1}}));
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    // The cause is taken from the system at run time, so the expected text follows its wording.
    // Widening it character by character works for plain ASCII messages.
    const std::string cause = std::strerror(ENOSPC);
    EXPECT_EQ(told[0], platform::format::formatW(std::locale(), TLX60::LoadTLX60String(762),
                                                 Model::valueName(ModelValueId::BathSettled),
                                                 std::wstring(cause.begin(), cause.end())));
}

} // namespace
