// The simulated MiniLX in virtual time.

#include "minilx/simulator/SimulatedViscometer.h"

#include "legacy/simulator/tests/HoldingReplyLog.h"

#include "utilities/ManualClock.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using Status = std::vector<std::uint8_t>;

class SimulatedMiniLXTest : public ::testing::Test {
protected:
    explicit SimulatedMiniLXTest(Surroundings surroundings = Surroundings::kBench)
        : m_simulator(m_host, m_clock, surroundings) {
        m_clock->settle();
    }
    Status Exchange(const std::string& body) {
        m_simulator.Write("/1" + body + "\r");
        m_clock->settle();
        const auto replies = m_host.Take();
        if (replies.size() != 1 || replies[0].compare(0, 5, "-1QST") != 0 || replies[0].size() != 60) {
            ADD_FAILURE() << body << " answered " << ::testing::PrintToString(replies);
            return Status(27);
        }
        std::string bytes;
        HVXCMN::ASCIIHexToString(replies[0].substr(5, 54), bytes);
        return Status(bytes.begin(), bytes.end());
    }
    Status RunUntil(const std::function<bool(const Status&)>& done, std::chrono::seconds limit) {
        const auto end = m_clock->now() + limit;
        for (Status s = Exchange("QST");; s = Exchange("QST")) {
            if (done(s))
                return s;
            if (m_clock->now() >= end) {
                ADD_FAILURE() << "not reached in " << limit.count() << " s";
                return s;
            }
            m_clock->advance(500ms);
        }
    }
    // Heated to 40 degrees with nothing learned there: ready, the missing levels reported and cleared.
    void Ready() {
        m_simulator.SetCupUp(true);
        RunUntil([](const Status& s) { return s[15] == 2 && s[16] == 18; }, 60s);
        Exchange("CCE");
    }
    // The tube states seen, each once, until `last`.
    std::vector<int> TubeStatesUntil(int last, std::chrono::seconds limit) {
        std::vector<int> seen;
        RunUntil([&](const Status& s) {
            if (seen.empty() || seen.back() != s[16])
                seen.push_back(s[16]);
            return s[16] == last && seen.size() > 1;
        }, limit);
        return seen;
    }
    static std::uint16_t Word(const Status& s, std::size_t at) { return std::uint16_t(s[at] | s[at + 1] << 8); }
    static constexpr std::uint8_t kNotTrainedState = 18;

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::HoldingReplyLog m_host{'1', *m_clock};
    SimulatedViscometer m_simulator;
};

// As a lab receives it: trained, the sample rising and falling by itself.
class LabMiniLXTest : public SimulatedMiniLXTest {
protected:
    LabMiniLXTest() : SimulatedMiniLXTest(Surroundings::kLab) {}
};

TEST_F(SimulatedMiniLXTest, RefusesBadLinesAndAnswersQueries) {
    EXPECT_EQ(Exchange("CPT0A0B0C0D0E")[24], 129); // five data bytes instead of six
    EXPECT_EQ(Exchange("CCE")[24], 0);
    EXPECT_EQ(Exchange("CQQ")[24], 129); // no such command
    Exchange("CCE");
    EXPECT_EQ(Exchange("CZS")[24], 0); // the tube change clears the training levels
    Exchange("CCE");
    m_simulator.Write("/2CST00\r/1CSTg0\r"); // another address; a non-hex digit
    m_clock->settle();
    EXPECT_TRUE(m_host.Take().empty());
    const Status s = Exchange("CTS");
    EXPECT_EQ(s[25], 'S');
    EXPECT_EQ(s[26], 'T');
    EXPECT_EQ(Exchange("QST")[25], 0);
    m_simulator.Write("/1QMT\r/1QPL\r");
    m_clock->settle();
    const auto replies = m_host.Take();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].substr(0, 9), std::string("-1QMTMLX1") );
    EXPECT_EQ(replies[1], "-1QPL3353\r");
}

// Status bytes: 2-3 bath, 4-5 target, 10-13 efflux counts, 14 bulb, 15 instrument status, 16 tube
// state, 21 learned sensors, 24 acknowledgement.
TEST_F(SimulatedMiniLXTest, HeatsToFortyDegreesLearnsItsSensorsAndTimesASample) {
    constexpr std::uint8_t kReady = 2, kNotTrained = 18, kNoLevels = 136;
    m_simulator.SetCupUp(true);
    // Nothing learned at 40 degrees yet: ready, untrained, the missing levels reported.
    Status s = RunUntil([](const Status& s) { return s[15] == kReady; }, 60s);
    EXPECT_EQ(Word(s, 2), 4000);
    EXPECT_EQ(Word(s, 4), 4000);
    EXPECT_EQ(s[24], kNoLevels);
    EXPECT_EQ(s[16], kNotTrained);
    EXPECT_EQ(Exchange("CCE")[24], 0);

    // Learning teaches the board every sensor but leaves the tube untrained until it is adjusted.
    EXPECT_EQ(Exchange("CTS")[24], 0);
    s = RunUntil([](const Status& s) { return s[16] >= 19 && s[16] <= 21; }, 10s);
    s = RunUntil([](const Status& s) { return s[16] == kNotTrained; }, 120s);
    EXPECT_EQ(s[21], 0x07);
    EXPECT_EQ(s[24], 0);
    m_simulator.Write("/1QLS\r");
    m_clock->settle();
    EXPECT_EQ(m_host.Take(), std::vector<std::string>{"-1QLS0119\r"}); // row 25: 40 degrees

    // A test with the bulb chosen automatically: the sample reaches the top sensor, so bulb 2.
    EXPECT_EQ(Exchange("CST80")[24], 0);
    RunUntil([](const Status& s) { return s[16] == 5; }, 60s);
    for (int sensor : {0, 1, 2})
        m_simulator.SetSensorCovered(sensor, true);
    RunUntil([](const Status& s) { return s[16] == 9; }, 120s);
    // The meniscus leaves the top sensor and, 46.6 s later, the bottom one.
    m_simulator.SetSensorCovered(2, false);
    m_clock->settle();
    m_clock->advance(46600ms);
    m_simulator.SetSensorCovered(1, false);
    m_simulator.SetSensorCovered(0, false);
    s = RunUntil([](const Status& s) { return s[16] != 9; }, 10s);
    EXPECT_EQ(s[16], kNotTrained);
    EXPECT_EQ(s[10] | s[11] << 8 | s[12] << 16 | s[13] << 24, 4660);
    EXPECT_EQ(s[14], 2);
    EXPECT_EQ(s[15], kReady);
    EXPECT_EQ(s[24], 0);
}

TEST_F(SimulatedMiniLXTest, WashesWithSolventADriesAndLowersTheCup) {
    Ready();
    EXPECT_EQ(Exchange("CSW80")[24], 0);
    EXPECT_EQ(Exchange("COS")[24], 67); // busy
    Exchange("CCE");
    RunUntil([](const Status& s) { return s[16] == 11; }, 60s); // the cup emptied, solvent A filling
    m_simulator.SetSolventSwitches(true, false);
    RunUntil([](const Status& s) { return s[16] == 12; }, 10s);
    m_simulator.SetSolventSwitches(false, true);
    Status s = RunUntil([](const Status& s) { return s[16] == 17; }, 60s); // drained, drying
    EXPECT_EQ(s[23] & 0xB3, 0xB3);
    // The lift lowers the cup at the end.
    s = RunUntil([](const Status& s) { return s[16] == 18; }, 60s);
    EXPECT_EQ(s[17] & 0x80, 0);
    EXPECT_EQ(s[24], 0);
    EXPECT_EQ(s[15], 2);
}

TEST_F(SimulatedMiniLXTest, AWashWhoseSolventNeverArrivesFailsWithAFillError) {
    Ready();
    EXPECT_EQ(Exchange("CSW20")[24], 0); // solvent A not asked for: straight to drying
    RunUntil([](const Status& s) { return s[16] == 17; }, 10s);
    Exchange("CCE");
    EXPECT_EQ(Exchange("CSWA0")[24], 67);
    Exchange("CCE");
    RunUntil([](const Status& s) { return s[16] == 18; }, 60s);
    m_simulator.SetCupUp(true);
    EXPECT_EQ(Exchange("CSWA0")[24], 0); // skips the first step: filling at once, 15 s at most
    const Status s = RunUntil([](const Status& s) { return s[24] != 0; }, 30s);
    EXPECT_EQ(s[24], 16);
    EXPECT_EQ(s[15] & 1, 1); // fill error
}

TEST_F(SimulatedMiniLXTest, TripPointPowerLevelDrainAndSoakRunAndReturnToIdle) {
    Ready();
    struct Case {
        const char* command;
        int ack;
        int idleState; // the tube state it ends in
        int error;     // reported at its end
    };
    const Case cases[] = {
        {"CIT0010", 0, 18, 0},
        {"CSP1234", 0, 18, 137}, // stored, then the levels checked: none adjusted here
        {"CMD", 0, 7, 0},
        {"CMP0314", 32, 7, 0},   // position 20 of 20
        {"COS", 0, 18, 0},       // nothing in the bulb: soaks, re-pulls until aborted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Status s = Exchange(c.command);
        EXPECT_EQ(s[24], c.ack);
        if (c.ack != 0) {
            Exchange("CCE");
            continue;
        }
        m_clock->advance(1s); // none of them is over at once
        if (std::string(c.command) == "COS") {
            RunUntil([](const Status& s) { return s[16] == 8; }, 10s);
            EXPECT_EQ(Exchange("CAB")[24], 0);
        }
        s = RunUntil([&](const Status& s) { return s[16] == c.idleState && s[24] == c.error; }, 30s);
        Exchange("CCE");
    }
    m_simulator.Write("/1QPL\r");
    m_clock->settle();
    EXPECT_EQ(m_host.Take(), std::vector<std::string>{"-1QPL3412\r"});
}

// The board stamps each sensor report with the 20 low bits of a clock of hundredths of a second
// since the instrument started, which wraps every 10485.76 s; a report of the middle sensor
// uncovered while the clock's bits 19-16 read 5 begins with the byte 0x55. Each stage is a
// determination of its own, the sensors moved by hand at set instants of the clock's cycle.
TEST_F(SimulatedMiniLXTest, DeterminationsTimeTrueAcrossTheSensorClocksWrapAndWhateverTheirReportBytes) {
    using ms = std::chrono::milliseconds;
    constexpr std::uint8_t kBulb1 = 3, kBulb2 = 4, kTiming = 9, kWaitingForSample = 5;
    constexpr ms kWrap{10485760};
    const auto origin = m_clock->now(); // the board's clock starts with the simulator
    Ready();
    EXPECT_EQ(Exchange("CTS")[24], 0);
    RunUntil([](const Status& s) { return s[16] >= 19 && s[16] <= 21; }, 10s);
    RunUntil([](const Status& s) { return s[16] == kNotTrainedState; }, 120s);

    struct Move {
        ms at; // since the start
        int sensor;
        bool covered;
    };
    struct Stage {
        const char* what;
        ms start;
        std::vector<Move> moves;
        std::uint8_t bulb;
        std::uint32_t efflux; // hundredths
    };
    const Stage stages[] = {
        // A slow fill (11 s to the middle sensor) chooses bulb 1, whose timing starts with the report
        // 0x55 0x09 0x10 (3300 s).
        {"a report beginning 0x55", 3000s,
         {{3100s, 0, true}, {3111s, 1, true}, {3300s, 1, false}, {3600s, 0, false}}, 1, 30000},
        {"timed across the wrap", kWrap - 300s,
         {{kWrap - 290s, 0, true}, {kWrap - 290s, 1, true}, {kWrap - 290s, 2, true}, {kWrap - 50s, 2, false},
          {kWrap + 200s, 1, false}, {kWrap + 200s, 0, false}},
         2, 25000},
        // Two seconds from the bottom to the middle sensor: no slow fill, the top one decides. (The
        // over-draw that follows lasts longer: it is reckoned from the top sensor's last report, the
        // previous stage's.)
        {"filled across the wrap", 2 * kWrap - 100s,
         {{2 * kWrap - 1s, 0, true}, {2 * kWrap + 1s, 1, true}, {2 * kWrap + 5s, 2, true},
          {2 * kWrap + 250s, 2, false}, {2 * kWrap + 500s, 1, false}, {2 * kWrap + 500s, 0, false}},
         2, 25000},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        m_clock->advanceTo(origin + stage.start);
        ASSERT_EQ(Exchange("CST80")[24], 0);
        RunUntil([&](const Status& s) { return s[16] == kWaitingForSample; }, 60s);
        std::vector<int> seen;
        Status s;
        for (const Move& move : stage.moves) {
            for (;;) {
                s = Exchange("QST");
                if (seen.empty() || seen.back() != s[16])
                    seen.push_back(s[16]);
                ASSERT_EQ(s[24], 0) << ::testing::PrintToString(seen);
                if (m_clock->now() >= origin + move.at)
                    break;
                m_clock->advanceTo(std::min(m_clock->now() + 500ms, origin + move.at));
            }
            m_simulator.SetSensorCovered(move.sensor, move.covered);
        }
        s = RunUntil([](const Status& s) { return s[16] != kTiming; }, 10s);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), stage.bulb == 1 ? kBulb1 : kBulb2), 1)
            << ::testing::PrintToString(seen);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), kTiming), 1) << ::testing::PrintToString(seen);
        EXPECT_EQ(s[24], 0);
        EXPECT_EQ(s[14], stage.bulb);
        EXPECT_EQ(std::uint32_t(s[10] | s[11] << 8 | s[12] << 16 | s[13] << 24), stage.efflux);
    }
}

// A host that finds the instrument ready and then sends its own set-point: the answer to that very
// command says heating, so that nothing reads it as ready for a tray; ready comes back only once the
// new temperature has held. The values already stored change nothing.
TEST_F(LabMiniLXTest, ANewSetPointIsAnsweredAsHeatingAndReadyComesBackOnlyAtTheNewTemperature) {
    constexpr std::uint8_t kReady = 2, kHeating = 4, kStabilising = 8;
    // Target, tolerance and correction in hundredths, high byte first.
    const std::string same = "CTE00" "0FA0" "0005" "0000", higher = "CTE00" "1004" "0005" "0000";
    RunUntil([](const Status& s) { return s[15] == kReady && s[16] == 0; }, 120s);
    EXPECT_EQ(Exchange(same)[15], kReady);
    EXPECT_EQ(Exchange(higher)[15], kHeating);
    Status s = RunUntil([](const Status& s) { return s[15] != kHeating; }, 120s);
    EXPECT_EQ(s[15], kStabilising);
    s = RunUntil([](const Status& s) { return s[15] != kStabilising; }, 120s);
    EXPECT_EQ(s[15], kReady);
    EXPECT_EQ(Word(s, 4), 4100);
    EXPECT_NEAR(Word(s, 2), 4100, 5);
}

// The simulator thread held for seconds, as a busy machine may, while the meniscus passes the top
// sensor (about 18 s into the timing): the passing is stamped when it happened, and the
// determination times what it would have on time.
TEST_F(LabMiniLXTest, AThreadHeldForSecondsNeverChangesTheTimeOfADetermination) {
    constexpr std::uint8_t kReady = 2, kTiming = 9;
    RunUntil([](const Status& s) { return (s[15] & kReady) && s[16] == 0; }, 120s);
    ASSERT_EQ(Exchange("CST80")[24], 0);
    RunUntil([](const Status& s) { return s[16] == kTiming; }, 600s);
    m_clock->advance(5s);
    m_host.HoldNext();
    m_simulator.Write("/1QST\r");
    ASSERT_TRUE(m_host.WaitHeld());
    m_host.Take();
    m_clock->advance(20s);
    m_host.Release();
    const Status s = RunUntil([](const Status& s) { return s[16] != kTiming; }, 300s);
    EXPECT_EQ(s[24], 0);
    EXPECT_EQ(s[14], 2);
    // A diesel of 3 mm²/s through bulb 2 (C = 0.025 mm²/s²): 120 s, to the sensor clock's hundredth.
    EXPECT_NEAR(s[10] | s[11] << 8 | s[12] << 16 | s[13] << 24, 12000, 2);
}

} // namespace
} // namespace MINI_LX
