#include "legacy/simulator/SimulatedViscometer.h"
#include "legacy/simulator/tests/HoldingReplyLog.h"

#include "platform/system/Registry.h"
#include "utilities/ManualClock.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Status = std::vector<std::uint8_t>;

// Status record fields (reply data, 16-bit fields low byte first).
constexpr std::size_t kInstrumentState = 10;
constexpr std::size_t kAcknowledgement = 15;
constexpr std::uint8_t kReady = 0x02;

std::uint16_t word(const Status& status, std::size_t at) { return std::uint16_t(status[at] | status[at + 1] << 8); }
std::uint8_t tubeState(const Status& status, int side) { return status[11 + side]; }
std::uint16_t efflux(const Status& status, int side) { return word(status, 6 + 2 * side); }

std::string hex(std::initializer_list<int> bytes) {
    std::string text;
    for (int byte : bytes)
        text += char(byte);
    std::string out;
    HVXCMN::StringToASCIIHex(text, out);
    return out;
}

// A simulated instrument at address 0 in virtual time.
class SimulatedViscometerTest : public ::testing::Test {
protected:
    SimulatedViscometerTest() { m_clock->settle(); }

    // Writes the text and answers the replies it produced.
    std::vector<std::string> Write(const std::string& text) {
        m_simulator.Write(text);
        m_clock->settle();
        return m_host.Take();
    }
    // One frame to address 0 that is answered with a status reply; its record.
    Status Exchange(const std::string& body) {
        const std::vector<std::string> replies = Write("/0" + body + "\r");
        Status status;
        if (replies.size() != 1 || replies.front().size() != 50 || replies.front().compare(0, 5, "-0QST") != 0) {
            ADD_FAILURE() << body << " answered " << ::testing::PrintToString(replies);
            return Status(22);
        }
        std::string bytes;
        HVXCMN::ASCIIHexToString(replies.front().substr(5, 44), bytes);
        return Status(bytes.begin(), bytes.end());
    }
    Status Poll() { return Exchange("QST"); }
    // Polls every period of virtual time until done holds; fails after the limit.
    Status RunUntil(const std::function<bool(const Status&)>& done, std::chrono::seconds limit,
                    std::chrono::milliseconds period = 500ms) {
        const auto end = m_clock->now() + limit;
        for (Status status = Poll();; status = Poll()) {
            if (done(status))
                return status;
            if (m_clock->now() >= end) {
                ADD_FAILURE() << "not reached in " << limit.count() << " s";
                return status;
            }
            m_clock->advance(period);
        }
    }
    // Parameter blocks of both tubes. Fill limits 60 s, minimum bulb-1 selection and bulb-2 fill
    // times in tenths of a second, soaks of 1 s, overdraw of 2 s; one cycle of each solvent.
    void Configure(int minBulb1Select, int minBulb2Fill, int bulb3Side0, int bulb3Side1) {
        Exchange("CPR81" + hex({60, 0, 60, 0, minBulb1Select, minBulb1Select, minBulb2Fill, minBulb2Fill, 60, 0, 60,
                                0, 0, 0, 2, 2, 2, 2, 2, 2}));
        Exchange("CPT81" + hex({1, 1, 1, 1, bulb3Side0, bulb3Side1}));
        Exchange("CPW81" + hex({1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0}));
    }
    Status MakeReady() {
        Exchange("CTE80" + hex({0x0F, 0xA0, 'C'})); // 40.00 degrees
        return RunUntil([](const Status& s) { return (s[kInstrumentState] & kReady) != 0; }, 60s);
    }
    // Runs a test on the side until it reports its efflux time (hundredths of a second).
    Status RunTest(int side, int data) {
        EXPECT_EQ(Exchange("CST" + hex({data | side}))[kAcknowledgement], 0);
        return RunUntil([&](const Status& s) { return efflux(s, side) != 0 || s[kAcknowledgement] != 0; }, 120s);
    }
    // Whether both threads sleep with nothing scheduled for an hour.
    bool Resting() {
        const auto hourLater = m_clock->now() + 1h;
        return m_clock->advanceToNextEvent(hourLater) == hourLater;
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::HoldingReplyLog m_host{'0', *m_clock};
    LX_41::SimulatedViscometer m_simulator{m_host, m_clock};
};

TEST_F(SimulatedViscometerTest, AnswersFramesAsTheFirmwareDoes) {
    const Status fresh = Poll();
    EXPECT_EQ(fresh[kInstrumentState], 0x80);
    EXPECT_EQ(tubeState(fresh, 0), 0);
    EXPECT_EQ(tubeState(fresh, 1), 0);
    EXPECT_EQ(word(fresh, 2), 2000); // 20.00 degrees
    EXPECT_EQ(fresh[14], 0x80);

    EXPECT_TRUE(Write("/0QMT\r").empty());
    EXPECT_EQ(Write("/0QTR\r"), std::vector<std::string>{"-0QTR0000\r"});
    EXPECT_TRUE(Write("/5QST\r").empty()); // another instrument's address
    EXPECT_EQ(Write("/0Q").size(), 0u);    // a frame may come in pieces
    EXPECT_EQ(Write("ST\r").size(), 1u);

    // Parameter blocks come back exactly as sent.
    const std::string block = hex({0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xFF});
    Exchange("CPR01" + block);
    EXPECT_EQ(Write("/0QPR\r"), std::vector<std::string>{"-0QPR" + block + "\r"});

    struct Case {
        const char* body;
        std::uint8_t acknowledgement;
        std::uint8_t letters[2]; // status bytes 16, 17
    } cases[] = {
        {"CPR01" "0102030405060708090A0B0C0D0E0F10111213", 134, {'R', 'P'}}, // 20 bytes with the flags
        {"CXY", 134, {'Y', 'X'}},
        {"CAB00" "00", 134, {'B', 'A'}},
        {"CAB00", 0, {'B', 'A'}},
        {"CCE", 0, {'E', 'C'}},
        {"QZZ", 134, {0, 0}},
        {"XST", 134, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Status status = Exchange(c.body);
        EXPECT_EQ(status[kAcknowledgement], c.acknowledgement);
        EXPECT_EQ(status[16], c.letters[0]);
        EXPECT_EQ(status[17], c.letters[1]);
    }
    // The status reply cleared the acknowledgement it carried.
    EXPECT_EQ(Poll()[kAcknowledgement], 0);
}

TEST_F(SimulatedViscometerTest, ClearErrorIsTakenSoTheHostStopsAsking) {
    Configure(1, 10, 1, 1);
    MakeReady();
    EXPECT_EQ(Exchange("CST80")[kAcknowledgement], 0);
    // A start on the busy side is refused; the host answers every nonzero acknowledgement with CCE
    // and repeats a refused one.
    Status status = Exchange("CST80");
    EXPECT_EQ(status[kAcknowledgement], 73);
    int clears = 0;
    while (status[kAcknowledgement] != 0 && clears < 5) {
        status = Exchange("CCE");
        ++clears;
    }
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(Exchange("CST81")[kAcknowledgement], 0);
    EXPECT_EQ(Exchange("CST81")[kAcknowledgement], 41);
}

TEST_F(SimulatedViscometerTest, BathSeeksEquilibratesAndRests) {
    EXPECT_TRUE(Resting());
    EXPECT_EQ(word(Poll(), 0), 28800); // the tick counter ran while everything slept

    const auto start = m_clock->now();
    Exchange("CTE80" + hex({0x0F, 0xA0, 'C'}));
    const Status seeking = RunUntil([](const Status& s) { return s[kInstrumentState] != 0x80; }, 5s, 125ms);
    EXPECT_EQ(seeking[kInstrumentState], 0x04); // the flags byte cleared "local parameters changed"
    EXPECT_EQ(word(seeking, 4), 4000);
    const Status equilibrating = RunUntil([](const Status& s) { return s[kInstrumentState] == 0x08; }, 10s, 125ms);
    EXPECT_EQ(word(equilibrating, 2), 4000);
    const auto reached = m_clock->now();
    EXPECT_GE(reached - start, 2s); // twenty steps of a degree, 1/8 s each
    EXPECT_LE(reached - start, 3s);
    RunUntil([](const Status& s) { return s[kInstrumentState] == kReady; }, 40s, 125ms);
    EXPECT_GE(m_clock->now() - reached, 30s);
    EXPECT_LE(m_clock->now() - reached, 30250ms);

    EXPECT_TRUE(Resting());
    Exchange("CTE80" + hex({0x0F, 0xA0, 'C'})); // the same target changes nothing
    const Status again = Poll();
    EXPECT_EQ(again[kInstrumentState], kReady);
    EXPECT_EQ(word(again, 2), 4000);
}

TEST_F(SimulatedViscometerTest, TestsReportEffluxTimesOfTheChosenBulb) {
    Configure(1, 10, 1, 0); // bulb 3 on side 0 only
    MakeReady();
    struct Case {
        int side;
        std::uint16_t efflux; // hundredths of a second
    } cases[] = {{0, 2380}, {1, 1880}, {0, 2380}, {1, 1880}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const Status done = RunTest(c.side, 0x80);
        EXPECT_EQ(done[kAcknowledgement], 0);
        EXPECT_EQ(efflux(done, c.side), c.efflux);
        EXPECT_EQ(tubeState(done, c.side), 0);
        EXPECT_TRUE(Resting());
    }
    // Without a new bulb selection the side keeps its bulb; skipping the soak changes no time.
    EXPECT_EQ(efflux(RunTest(0, 0x40), 0), 2380);
}

// The simulator thread held for seconds, as a busy machine may: at the end of the fill (its sensors
// reached at 0.1, 0.2, 1.2 and 3.2 s, the fill stopped at 3 s) and in the middle of the drain. The
// instrument goes on where it was: the result comes that much later, and it is the same.
TEST_F(SimulatedViscometerTest, AThreadHeldForSecondsDelaysTheResultButNeverChangesIt) {
    Configure(1, 10, 0, 0); // bulb 2: 18.80 s
    MakeReady();
    struct Case {
        std::chrono::milliseconds after, held; // the hold, from the start of the test
    } cases[] = {{1000ms, 3000ms}, {12000ms, 15000ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        EXPECT_EQ(Exchange("CST80")[kAcknowledgement], 0);
        m_clock->advance(c.after);
        m_host.HoldNext();
        m_simulator.Write("/0QST\r");
        ASSERT_TRUE(m_host.WaitHeld());
        m_host.Take();
        m_clock->advance(c.held);
        m_host.Release();
        const Status done = RunUntil([](const Status& s) { return efflux(s, 0) != 0 || s[kAcknowledgement] != 0; }, 120s);
        EXPECT_EQ(done[kAcknowledgement], 0);
        EXPECT_EQ(efflux(done, 0), 1880);
        EXPECT_EQ(tubeState(done, 0), 0);
    }
}

// A test aborted at any moment of its fill, bulb, soak or drain empties the tube: the next test with a
// new bulb selection fills it again, chooses its bulb and reports its time, and reports no error.
TEST_F(SimulatedViscometerTest, ATestStartedAfterAnAbortedOneFillsAndTimesItsBulb) {
    Configure(1, 10, 0, 0); // bulb 2: 18.80 s
    MakeReady();
    struct Case {
        const char* moment;
        std::chrono::milliseconds after; // the abort, from the start of the test
    } cases[] = {{"filling", 1000ms}, {"bulb chosen", 3600ms}, {"soaking", 5000ms}, {"draining", 12000ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        EXPECT_EQ(Exchange("CST80")[kAcknowledgement], 0);
        m_clock->advance(c.after);
        EXPECT_NE(tubeState(Poll(), 0), 0) << "the test still runs";
        EXPECT_EQ(Exchange("CAB00")[kAcknowledgement], 0);
        RunUntil([](const Status& s) { return tubeState(s, 0) == 0; }, 10s);
        const Status done = RunTest(0, 0x80);
        EXPECT_EQ(done[kAcknowledgement], 0) << "the instrument's error";
        EXPECT_EQ(efflux(done, 0), 1880);
    }
}

TEST_F(SimulatedViscometerTest, FailedFillsReachTheHostOneErrorPerStatusReply) {
    struct Case {
        int minBulb1Select;
        int minBulb2Fill;
        std::uint8_t codes[2];
    } cases[] = {
        {2, 20, {72, 40}}, // bulb 2 filled faster than its minimum
        {0, 0, {71, 39}},  // bulb 1 chosen: its level never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes[0]);
        // A failed fill leaves the sample in the tubes: the host aborts to empty them.
        Exchange("CAB00");
        Exchange("CAB01");
        Configure(c.minBulb1Select, c.minBulb2Fill, 0, 0);
        MakeReady();
        // Both sides start together and fail at the same moment.
        EXPECT_EQ(Write("/0CST80\r/0CST81\r").size(), 2u);
        std::vector<std::uint8_t> errors;
        RunUntil(
            [&](const Status& s) {
                if (s[kAcknowledgement] != 0)
                    errors.push_back(s[kAcknowledgement]);
                return errors.size() >= 2;
            },
            120s);
        EXPECT_EQ(errors, (std::vector<std::uint8_t>{c.codes[0], c.codes[1]}));
        const Status after = Poll();
        EXPECT_EQ(after[kAcknowledgement], 0);
        EXPECT_EQ(tubeState(after, 0), 0);
        EXPECT_EQ(tubeState(after, 1), 0);
    }
}

TEST_F(SimulatedViscometerTest, WashRunsBothSolventsAndDriesUntilIdle) {
    Configure(1, 10, 0, 0);
    MakeReady();
    EXPECT_EQ(Exchange("CSW" + hex({0xC0}))[kAcknowledgement], 0);
    std::vector<std::uint8_t> states;
    RunUntil(
        [&](const Status& s) {
            if (states.empty() || states.back() != tubeState(s, 0))
                states.push_back(tubeState(s, 0));
            return states.size() > 1 && tubeState(s, 0) == 0;
        },
        120s);
    // Pump, soak and flush with solvent A (12, 14, 16), then B (13, 15, 17), then air dry (18).
    EXPECT_EQ(states, (std::vector<std::uint8_t>{12, 14, 16, 13, 15, 17, 18, 0}));
    EXPECT_TRUE(Resting());

    // An abort while the waste receiver is engaged stops the wash; a new start is taken.
    Exchange("CSW" + hex({0x80}));
    m_clock->advance(1s);
    EXPECT_EQ(tubeState(Exchange("CAB00"), 0), 19);
    EXPECT_EQ(Exchange("CSW" + hex({0x80}))[kAcknowledgement], 0);
}

TEST(ReadSimulateSettingTest, ReadsTheModuleSwitch) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("legacy-simulator-" + std::to_string(::getpid()));
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    platform::registry::resetForTests();
    EXPECT_FALSE(LX_41::ReadSimulateSetting());
    for (std::uint32_t value : {1u, 0u}) {
        ASSERT_EQ(platform::registry::writeDword(platform::registry::kLocalMachine,
                                                 L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\LX41",
                                                 L"Simulate", value),
                  platform::registry::kSuccess);
        EXPECT_EQ(LX_41::ReadSimulateSetting(), value != 0);
    }
    std::filesystem::remove_all(home);
}

} // namespace
