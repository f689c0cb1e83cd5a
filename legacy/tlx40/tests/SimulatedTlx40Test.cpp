// The simulated TLX-40 in virtual time, frame by frame: its 15-byte record with Ready inverted, a
// parameter block per side, its command lengths and refusal code; then the TLX-40 driver against
// it: the driver restores its parameters and the instrument becomes ready at the target.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedViscometer.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/SimulatedTlx40.h"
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

namespace LX_40 {
namespace {

using namespace std::chrono_literals;
using Status = std::vector<std::uint8_t>;

// Record fields (16-bit fields low byte first).
constexpr std::size_t kState = 6, kAcknowledgement = 7;
constexpr std::uint8_t kReadyInverted = 0x02;

std::uint16_t word(const Status& status, std::size_t at) { return std::uint16_t(status[at] | status[at + 1] << 8); }
std::uint8_t tubeState(const Status& status, int side) { return status[4 + std::size_t(side)]; }
std::uint16_t efflux(const Status& status, int side) { return word(status, 9 + 2 * std::size_t(side)); }

std::string hex(std::initializer_list<int> bytes) {
    std::string text;
    for (int byte : bytes)
        text += char(byte);
    std::string out;
    HVXCMN::StringToASCIIHex(text, out);
    return out;
}

class ReplyLog : public LX_41::ISimulatorHost {
public:
    char GetSimulatorAddress() override { return '0'; }
    void OnSimulatorReply(const std::wstring& frame) override {
        std::lock_guard lock(m_mutex);
        m_frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_frames, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_frames;
};

class SimulatedTlx40Test : public ::testing::Test {
protected:
    SimulatedTlx40Test() { m_clock->settle(); }

    std::vector<std::string> Write(const std::string& text) {
        m_simulator.Write(text);
        m_clock->settle();
        return m_host.Take();
    }
    Status Exchange(const std::string& body) {
        const std::vector<std::string> replies = Write("/0" + body + "\r");
        if (replies.size() != 1 || replies.front().size() != 36 || replies.front().compare(0, 5, "-0QST") != 0) {
            ADD_FAILURE() << body << " answered " << ::testing::PrintToString(replies);
            return Status(15);
        }
        std::string bytes;
        HVXCMN::ASCIIHexToString(replies.front().substr(5, 30), bytes);
        return Status(bytes.begin(), bytes.end());
    }
    Status Poll() { return Exchange("QST"); }
    Status RunUntil(const std::function<bool(const Status&)>& done, std::chrono::seconds limit,
                    std::chrono::milliseconds period = 125ms) {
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
    // One side's blocks: fill limits 60 s, bulb-1 selection 0.1 s and bulb-2 fill 1 s minimum,
    // soaks of 1 s (bulb 3's as given), the given rinses of each solvent, wash times of 2 s.
    void Configure(int side, int bulb3Soak, int rinsesA, int rinsesB) {
        const int which = 0x80 | side;
        EXPECT_EQ(Exchange("CPR" + hex({which, 60, 0, 1, 10, 60, 0, 60}))[kAcknowledgement], 0);
        EXPECT_EQ(Exchange("CPT" + hex({which, 1, 1, bulb3Soak}))[kAcknowledgement], 0);
        EXPECT_EQ(Exchange("CPW" + hex({which, rinsesA, rinsesA, rinsesA, rinsesB, rinsesB, rinsesB, 2, 2, 2, 0}))
                      [kAcknowledgement],
                  0);
    }
    Status MakeReady() {
        EXPECT_EQ(Exchange("CTE" + hex({0x0F, 0xA0, 'C'}))[kAcknowledgement], 0); // 40.00 degrees
        return RunUntil([](const Status& s) { return (s[kState] & kReadyInverted) == 0; }, 120s, 500ms);
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    ReplyLog m_host;
    LX_41::SimulatedViscometer m_simulator{m_host, m_clock, &kSimulatedTlx40};
};

TEST_F(SimulatedTlx40Test, TheRecordCarriesReadyInvertedAndTheParametersChangedUntilABlockArrives) {
    const Status fresh = Poll();
    EXPECT_EQ(fresh[kState], 0x44 ^ kReadyInverted); // not ready: the bit is set
    EXPECT_EQ(word(fresh, 0), 2000);
    EXPECT_EQ(word(fresh, 2), 2000);
    EXPECT_EQ(fresh[8], 0);

    Configure(0, 1, 1, 0);
    // Any block is taken at once: no apply flag.
    EXPECT_EQ(Poll()[kState], 0x04 ^ kReadyInverted);
    const Status ready = MakeReady();
    EXPECT_EQ(ready[kState], 0x00);
    EXPECT_EQ(word(ready, 0), 4000);
    EXPECT_EQ(word(ready, 2), 4000);
}

TEST_F(SimulatedTlx40Test, CommandsHaveTheTlx40LengthsAndBlocksPerSide) {
    // Side byte 0x01 names side 2; the overdraw ticks after the seven received bytes stay 10, 5, 2.
    Exchange("CPR01" + hex({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Write("/0QPR\r"),
              std::vector<std::string>{"-0QPR" + hex({0, 0, 0, 0, 0, 0, 0, 10, 5, 2, 1, 2, 3, 4, 5, 6, 7, 10, 5, 2}) +
                                       "\r"});
    Exchange("CPT00" + hex({7, 8, 9}));
    EXPECT_EQ(Write("/0QPT\r"), std::vector<std::string>{"-0QPT" + hex({7, 8, 9, 0, 0, 0}) + "\r"});

    const struct {
        std::string body;
        std::uint8_t acknowledgement;
    } cases[] = {
        {"CTE00" + hex({0x0F, 0xA0, 'C'}), 138}, // a side byte: the TLX-42's form
        {"CTE" + hex({0x07, 0xD0, 'C'}), 0},
        {"CCE", 138},                         // no clear-error command
        {"CPR00" + hex({1, 2, 3, 4, 5, 6, 7, 8}), 138},
        {"CPT00" + hex({1, 2}), 138},
        {"CPW00" + hex({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0},
        {"CST00", 0},
        {"CST0000", 138},
        {"CXY", 138},
        {"QZZ", 138},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Exchange(c.body)[kAcknowledgement], c.acknowledgement);
    }
}

TEST_F(SimulatedTlx40Test, EachSideRunsOnItsOwnBlocks) {
    Configure(0, 1, 1, 0); // bulb 3 and solvent A on side 1
    Configure(1, 0, 0, 1); // no bulb 3 and solvent B on side 2
    MakeReady();
    const struct {
        int side;
        std::uint16_t efflux;
    } tests[] = {{0, 2380}, {1, 1880}};
    for (const auto& t : tests) {
        SCOPED_TRACE(t.side);
        ASSERT_EQ(Exchange("CST" + hex({0x80 | t.side}))[kAcknowledgement], 0);
        std::vector<std::uint8_t> states;
        const Status done = RunUntil(
            [&](const Status& s) {
                if (states.empty() || states.back() != tubeState(s, t.side))
                    states.push_back(tubeState(s, t.side));
                return efflux(s, t.side) != 0 || s[kAcknowledgement] != 0;
            },
            120s);
        EXPECT_EQ(done[kAcknowledgement], 0);
        EXPECT_EQ(efflux(done, t.side), t.efflux);
    }
    const struct {
        int side;
        std::vector<std::uint8_t> states;
    } washes[] = {{0, {12, 14, 16, 18, 0}}, {1, {13, 15, 17, 18, 0}}};
    for (const auto& w : washes) {
        SCOPED_TRACE(w.side);
        ASSERT_EQ(Exchange("CSW" + hex({0xC0 | w.side}))[kAcknowledgement], 0);
        std::vector<std::uint8_t> states;
        RunUntil(
            [&](const Status& s) {
                if (states.empty() || states.back() != tubeState(s, w.side))
                    states.push_back(tubeState(s, w.side));
                return states.size() > 1 && tubeState(s, w.side) == 0;
            },
            300s, 500ms);
        EXPECT_EQ(states, w.states);
    }
}

TEST_F(SimulatedTlx40Test, TheChosenBulbShowsLongerThanAStatusPoll) {
    // With every sensor covered bulb 2 is chosen, or bulb 3 when it has a soak. Its fill and its
    // overdraw of 5 or 2 ticks take under a second; its state still shows for 1.5 s, so a driver
    // polling once a second sees which bulb its test uses (missing it, the test ran out of time).
    const struct {
        int bulb3Soak;
        std::uint8_t state;
    } cases[] = {{0, 4}, {1, 5}};
    Configure(0, cases[0].bulb3Soak, 0, 0);
    Configure(1, cases[1].bulb3Soak, 0, 0);
    MakeReady();
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        const std::uint8_t bulbState = cases[std::size_t(side)].state;
        ASSERT_EQ(Exchange("CST" + hex({0x80 | side}))[kAcknowledgement], 0);
        RunUntil([&](const Status& s) { return tubeState(s, side) == bulbState; }, 60s);
        const auto start = m_clock->now();
        const Status after = RunUntil([&](const Status& s) { return tubeState(s, side) != bulbState; }, 10s);
        EXPECT_EQ(tubeState(after, side), 9) << "the thermal soak follows";
        EXPECT_GE(m_clock->now() - start, 1375ms);
        EXPECT_LE(m_clock->now() - start, 1625ms);
    }
}

// ---- The TLX-40 driver against the simulated instrument ----

TEST(SimulatedTlx40DriverTest, TheDriverRestoresItsParametersAndSeesReadyTurnedBack) {
    auto clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts ports{clock};
    auto services = std::make_shared<LX_41::test::RecordingServices>();
    LX_41::ViscometerSetup setup;
    setup.portName = L"sLX40s1";
    setup.address = L'1';
    setup.simulated = true;
    setup.portType = HVXCMN::HVXPortSimulatedSerial;
    setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedTlx40(clock));
    setup.services = services;
    setup.clock = clock;
    auto driver = CTlx40Viscometer::Create(setup);
    // The instrument starts with its parameters changed: the driver's restore sends the target.
    ASSERT_TRUE(LX_41::test::RunVirtualTime(*clock, 600s, [&] {
        return (driver->GetStatusFlags() & CTlx40Viscometer::kStatusReady) != 0;
    })) << "never ready";
    LX_41::InstrumentStatus status;
    driver->GetStatusSnapshot(status);
    EXPECT_EQ(status.bathTemperatureReading[0], 4000);
    EXPECT_EQ(status.bathTargetReading[0], 4000);
    EXPECT_EQ(driver->GetStatusFlags() & 0x40, 0) << "the restore cleared the changed parameters";
    EXPECT_TRUE(services->reports().empty()) << services->reports().front().reason;
    driver.reset();
    ORVANTA_CMN::GetPortManager().closePort(setup.portName);
}

TEST(Tlx40SimulateSettingTest, ReadsTheLx40Switch) {
    namespace reg = platform::registry;
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("lx40-simulate-" + std::to_string(::getpid()));
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    reg::resetForTests();
    EXPECT_FALSE(ReadTlx40SimulateSetting());
    const std::wstring base = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\";
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, base + L"LX42", L"Simulate", 1), reg::kSuccess);
    EXPECT_FALSE(ReadTlx40SimulateSetting());
    ASSERT_EQ(reg::writeDword(reg::kLocalMachine, base + L"LX40", L"Simulate", 1), reg::kSuccess);
    EXPECT_TRUE(ReadTlx40SimulateSetting());
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace LX_40
