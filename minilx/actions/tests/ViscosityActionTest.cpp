// The MiniLX's kinematic measure and check-standard actions on their workers against a scripted
// instrument in virtual time, storing into a real samples.mdb. A program of its own: it points the
// process's data folder and database thread at a test database.

#include "appcore/database/Sample.h"
#include "appcore/instruments/AbortedTrays.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CCheckViscLTAction.h"
#include "minilx/actions/CD2532Action.h"
#include "minilx/actions/CDemoViscAtn.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CMeasureViscLTAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RecordingServices;
using LX_41::test::RunVirtualTime;

// One stored sample as the tests compare it. The defaults cannot pass for a stored result in the
// flag: valid starts at -1, while the tests expect 0 for a failed sample and 1 for a good one.
struct Row {
    std::wstring description, tube;
    double viscosity = 0, datum = 0, temperature = 0, known = 0;
    std::int64_t valid = -1, cup = 0, tray = 0, bulb = 0;
    std::array<double, 8> constants{};
    std::array<double, 4> data{};
};

// Reads the whole Samples table through a connection of its own, so the tests see what was really
// stored and not what the action believes it stored. Ordering by Timestamp is what lets the
// multi-stage tests take rows[0], rows[1] and rows[2] as the first, second and third stage.
std::vector<Row> Rows() {
    auto connection = archivetest::TestHome::instance().open();
    std::string sql = "SELECT Description, Tray, \"Average Viscosity\", \"Average Datum\", \"Average Temperature\", "
                      "\"Known Viscosity\", Valid, Cup, \"Tray Position\", Bulb";
    // The result columns are addressed by number below: 0 to 9 are the fixed ones, the eight
    // constants follow at 10 to 17 and the four data at 18 to 21. A column added to the SELECT
    // moves those offsets.
    for (int i = 1; i <= 8; ++i)
        sql += ", \"Constant " + std::to_string(i) + "\"";
    for (int i = 1; i <= 4; ++i)
        sql += ", \"Datum " + std::to_string(i) + "\"";
    platform::database::Statement statement(connection, sql + " FROM Samples ORDER BY Timestamp");
    std::vector<Row> rows;
    while (statement.step()) {
        Row row;
        // Widens byte by byte, which is right only for ASCII text. The sample names and the tube
        // serial used in these tests keep to that.
        const auto text = [&](int i) {
            const std::string t = statement.columnText(i);
            return std::wstring(t.begin(), t.end());
        };
        // The order of these reads follows the SELECT. The column called Tray holds the tube's
        // serial number (the first test expects T-17 there), and the tray's number comes from Tray
        // Position.
        row.description = text(0);
        row.tube = text(1);
        row.viscosity = statement.columnDouble(2);
        row.datum = statement.columnDouble(3);
        row.temperature = statement.columnDouble(4);
        row.known = statement.columnDouble(5);
        row.valid = statement.columnInt64(6);
        row.cup = statement.columnInt64(7);
        row.tray = statement.columnInt64(8);
        row.bulb = statement.columnInt64(9);
        for (int i = 0; i < 8; ++i)
            row.constants[std::size_t(i)] = statement.columnDouble(10 + i);
        for (int i = 0; i < 4; ++i)
            row.data[std::size_t(i)] = statement.columnDouble(18 + i);
        rows.push_back(row);
    }
    return rows;
}

// The instrument's side of a determination and a wash, by status polls (each state lasts longer than
// a machine's step): CST goes into bulb 1, three polls later into the timing (bath readings at the
// scripted temperature), and four more later it is idle with the next scripted efflux time; CSW
// washes for three polls; a pull (CMP) and a soak (COS) keep the tube busy for six; CTE sets the
// target the status shows; CAB ends whatever runs. The payloads of CPT and CTE are kept.
class Script {
public:
    // Held through a shared pointer because the script is moved into the scripted instrument: the
    // fixture keeps its own reference and can still read the payloads afterwards. The lock covers
    // the instrument side appending while a test copies the lists.
    struct Sent {
        std::mutex lock;
        std::vector<std::string> testParams, targets;
    };
    // The times must not be empty, since Poll falls back to the last one when the list is used up.
    // One entry therefore makes every determination alike, and they agree at once. The default
    // temperature equals the target that Start gives the tube.
    explicit Script(std::vector<double> times, double temperature = 40.0)
        : m_times(std::move(times)), m_temperature(temperature) {}
    // Called with a request's code and payload and with the status string, which it edits in
    // place. Byte 16 is the tube's state: 0 idle, 3 and 9 the two phases of a determination, 5
    // busy, 11 washing. A command only sets the state and restarts a poll counter; the QST polls
    // then move things forward.
    void operator()(const std::string& code, const std::string& payload, std::string& s) {
        if (code == "CST") {
            m_polls = 0;
            s[16] = 3;
        } else if (code == "CSW") {
            m_washPolls = 0;
            s[16] = 11;
        } else if (code == "CMP" || code == "COS") {
            // A soak ends after six polls whatever duration was requested. That is how a stage
            // configured for 3 h, or 10800 s, fits into the 3600 virtual seconds that RunToEnd
            // allows.
            m_busyPolls = 0;
            s[16] = 5;
        } else if (code == "CAB") {
            // Minus one means that nothing of the kind is running. As the efflux time is taken
            // only on the eighth poll, a determination stopped before then uses up none, and the
            // next CST gets the time the stopped one would have had.
            m_polls = m_washPolls = m_busyPolls = -1;
            s[16] = 0;
        } else if (code == "CTE") {
            // Store flag, then the set point in hundredths.
            s[4] = char(std::stoi(payload.substr(2, 2), nullptr, 16));
            // The set point travels as hex digits and is kept as two bytes, high byte first. The
            // payload start 0009C4 gives 09 and C4, which is 2500 hundredths or 25.00 degrees.
            s[5] = char(std::stoi(payload.substr(4, 2), nullptr, 16));
            std::lock_guard lock(sent->lock);
            sent->targets.push_back(payload);
        } else if (code == "CPT") {
            std::lock_guard lock(sent->lock);
            sent->testParams.push_back(payload);
        } else if (code == "QST") {
            Poll(s);
        }
    }
    std::shared_ptr<Sent> sent = std::make_shared<Sent>();

private:
    void Poll(std::string& s) {
        if (m_polls >= 0) {
            // Polls one to three leave the state at 3, four to six show 9 with a new reading each,
            // the seventh repeats the sixth's status with an unchanged counter, and the eighth
            // delivers the time and goes idle.
            ++m_polls;
            if (m_polls >= 4 && m_polls <= 6) {
                s[16] = 9;
                ++m_counter;
                // Adding a half rounds to the nearest hundredth instead of cutting off. 40.0
                // degrees becomes 4000, or 0x0FA0, sent as 0F then A0.
                const int t = int(m_temperature * 100 + 0.5);
                s[0] = char(m_counter >> 8), s[1] = char(m_counter), s[2] = char(t >> 8), s[3] = char(t);
            } else if (m_polls == 8) {
                const double time = m_next < m_times.size() ? m_times[m_next++] : m_times.back();
                // Rounded as well, because 100.2 has no exact binary form and its product with 100
                // could fall just under 10020. The result, 0x00002724, goes into bytes 10 to 13
                // with the highest byte first.
                const auto hundredths = std::uint32_t(time * 100 + 0.5);
                for (int i = 0; i < 4; ++i)
                    s[std::size_t(10 + i)] = char(hundredths >> (24 - 8 * i));
                s[16] = 0;
                m_polls = -1;
            }
        }
        // The first test short-circuits, so a counter resting at -1 is not advanced by polls that
        // do not concern it.
        if (m_washPolls >= 0 && ++m_washPolls == 3) {
            s[16] = 0;
            m_washPolls = -1;
        }
        if (m_busyPolls >= 0 && ++m_busyPolls == 6) {
            s[16] = 0;
            m_busyPolls = -1;
        }
    }

    std::vector<double> m_times;
    double m_temperature;
    std::size_t m_next = 0;
    int m_polls = -1, m_washPolls = -1, m_busyPolls = -1;
    std::uint16_t m_counter = 0;
};

// Holds one driver on a simulated serial port, the scripted instrument behind it and the action
// under test, all run by a manual clock. A test calls Start or StartLowTemperature, gets its
// action from Make, begins it, and lets virtual time pass with Run or RunToEnd before it looks at
// rows, reports and command counts.
class ViscosityActionTest : public ::testing::Test {
protected:
    // Gives the test an empty database, installs the script and brings up a driver with a known
    // tube. Tests that go through several cases call it again for each, with a new peer, so that
    // command counts and rows start from zero.
    void Start(Script script, std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>(),
               wchar_t flagsA = 0) {
        archivetest::TestHome::instance().recreateDatabase();
        // Taken before the script is moved from below; afterwards its pointer would be gone.
        m_sent = script.sent;
        m_services = std::move(services);
        // The script has to be in place before the driver exists, as the driver talks to this peer
        // from its creation on.
        m_peer->SetOnCommand(std::move(script));
        // Static, so each Start in the process gets a port name of its own and no driver meets a
        // port left by an earlier one.
        static int port = 0;
        m_port = L"sMLXV" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        // The flag is appended as a single character, so the default 0 becomes a real null
        // character inside the string and does not end it. The reply keeps its length, and the
        // fields after the flag keep their places.
        setup.modelReply = std::wstring(L"1QMTMLX1") + flagsA + wchar_t(0x20) + L"02.35SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = m_make ? m_make(setup) : C_Viscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            // The instrument data is locked first and the tube within it second. The other places
            // in this file that need both take them in the same order, which must stay so to avoid
            // a deadlock.
            ViscometerSettings& tube = m_driver->Data().tube;
            std::lock_guard tubeLock(tube);
            tube.serialNumber = L"T-17";
            tube.targetTemperature = 40.0;
            // The first entry of each array belongs to bulb 1, the one the script measures with;
            // the expected viscosities use 0.01 and 100.
            tube.c = {0.01, 0.02};
            tube.e = {100.0, 50.0};
            // Starts away from zero so the tests can tell the outcomes apart: a stored measurement
            // makes it 6, a check standard makes it 0, and 5 means it was left alone.
            tube.samplesSinceCheck = 5;
        }
        Run(2s);
    }
    // A low-temperature instrument testing at -20 degrees (the status shows it 45 degrees higher);
    // its tube's stages soak 10 s, 20 min and 3 h.
    static constexpr double kLowTarget = -20.0;
    // Calls Start first and then changes the tube under its locks. The script gets 25.0 degrees,
    // because the status reads 45 above the real -20. The units 0, 1 and 2 that go with the soak
    // times are seconds, minutes and hours.
    void StartLowTemperature(std::vector<double> times) {
        Start(Script(std::move(times), kLowTarget + 45.0), std::make_shared<RecordingServices>(),
              wchar_t(C_Viscometer::kFlagALowTemperature));
        std::lock_guard lock(m_driver->Data());
        ViscometerSettings& tube = m_driver->Data().tube;
        std::lock_guard tubeLock(tube);
        tube.targetTemperature = kLowTarget;
        tube.ltSoakCount = 3;
        tube.ltSoakTime = {10, 20, 3};
        tube.ltSoakUnit = {0, 1, 2};
        // Only what the actions send.
        std::lock_guard sentLock(m_sent->lock);
        m_sent->testParams.clear();
        m_sent->targets.clear();
    }
    std::vector<std::string> TestParams() {
        std::lock_guard lock(m_sent->lock);
        return m_sent->testParams;
    }
    std::vector<std::string> Targets() {
        std::lock_guard lock(m_sent->lock);
        return m_sent->targets;
    }
    // The action goes first, since it was created on a reference to the driver, then the driver,
    // and only then the port it was using. Tests with several cases call this at the end of a pass
    // and gtest calls it once more, so it has to work on a fixture that is already empty.
    void TearDown() override {
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // Lets virtual time pass for at most the given span, or until the condition holds. Tests
    // assert the result when they wait for something, so a wait that runs out fails there and not
    // in a later, less clear expectation.
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        return RunVirtualTime(*m_clock, span, done);
    }
    template <class A>
    A& Make(const std::wstring& sample) {
        // The fixture keeps ownership. Moving the pointer does not move the object, so the
        // returned reference stays good until the next Make or TearDown, either of which destroys
        // the action.
        auto action = A::Create(*m_driver);
        A& a = *action;
        a.setSampleID(sample);
        m_action = std::move(action);
        return a;
    }
    // The watcher's count is cumulative. A test that runs a second action must set it back to 0 or
    // wait for a higher number, or this returns at once on the earlier finish. Tests that check
    // the action's final state also wait for running() to turn false.
    bool RunToEnd(int finished = 1) { return Run(3600s, [&] { return m_watcher.finished >= finished; }); }
    std::vector<std::wstring> Reasons() {
        std::vector<std::wstring> reasons;
        for (const ExceptionInfo& info : m_services->reports())
            reasons.push_back(info.reason);
        return reasons;
    }
    int SamplesSinceCheck() {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        return m_driver->Data().tube.samplesSinceCheck;
    }

    // Declaration order matters: m_ports is built from m_clock and so must follow it, and the
    // action is declared after the watcher and the driver so that it is destroyed before both,
    // even without TearDown.
    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<test::ScriptedMiniLX> m_peer = std::make_shared<test::ScriptedMiniLX>();
    std::shared_ptr<RecordingServices> m_services;
    std::shared_ptr<Script::Sent> m_sent;
    // Builds and starts the driver in place of C_Viscometer::Create when set.
    std::function<std::unique_ptr<C_Viscometer>(const LX_41::ViscometerSetup&)> m_make;
    std::unique_ptr<C_Viscometer> m_driver;
    test::Watcher m_watcher;
    std::unique_ptr<CViscAction> m_action;
};

// The expected viscosity in mm2/s from the tube's two constants and a time in seconds. With 0.01,
// 100 and 100 s it is 1 - 100/10000 = 0.99; at 4 s the second term wins and the result is 0.04 -
// 6.25 = -6.21.
constexpr double KV(double c, double e, double t) { return c * t - e / (t * t); }

// The two times differ by 0.2 s, about 0.2 %, and are accepted at the second determination, so
// there are two CST and one CSW. Their mean of 100.1 s is both the stored datum and the time the
// viscosity is computed from.
TEST_F(ViscosityActionTest, AMeasurementStoresTheViscosityOfItsAgreeingTimesAndWashes) {
    Start(Script({100.0, 100.2}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"oil 4");
    // The context counts from zero and the row from one: tray 0 and position 3 are stored as tray
    // 1 and cup 4.
    action.begin(&m_watcher, L"0,3,0");
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
    EXPECT_EQ(action.tube(), 1);
    EXPECT_TRUE(action.disabled());
    EXPECT_EQ(action.runResult(), 1);
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{});
    EXPECT_EQ(m_peer->count("CST"), 2u);
    EXPECT_EQ(m_peer->count("CSW"), 1u);
    EXPECT_EQ(SamplesSinceCheck(), 6);

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.description, L"oil 4");
    EXPECT_EQ(row.tube, L"T-17");
    EXPECT_EQ(row.tray, 1);
    EXPECT_EQ(row.cup, 4);
    EXPECT_EQ(row.bulb, 1);
    EXPECT_EQ(row.valid, 1);
    EXPECT_NEAR(row.datum, 100.1, 1e-9);
    EXPECT_NEAR(row.viscosity, KV(0.01, 100.0, 100.1), 1e-12);
    EXPECT_NEAR(row.temperature, 40.0, 1e-9);
    // Compared exactly, unlike the mean and the viscosity, because these values are passed through
    // to the row and not computed. The first two are the constants of bulb 1.
    EXPECT_EQ(row.constants, (std::array<double, 8>{0.01, 100.0, 0.35, 0, 1, 0, 0, 0}));
    EXPECT_EQ(row.data, (std::array<double, 4>{100.0, 100.2, 0, 0}));
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(action.getDescription().rfind(L"KV = ", 0), 0u);
}

// No neighbouring pair agrees, 10 s being 8 to 10 % of these times, and the limit of three ends
// the run. The mean is taken over the last two, (110 + 120) / 2 = 115, and not over all three,
// which would give 110. The row is still stored, marked invalid.
TEST_F(ViscosityActionTest, TimesThatNeverAgreeAreAveragedOverTheLastRequiredAndReported) {
    Start(Script({100.0, 110.0, 120.0}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"spread");
    action.Param<DropCriteria>(L"DropCriteria")->value.maxDeterminations = 3;
    action.SyncWithInstrument(false);
    action.begin(&m_watcher, L"0,0,0");
    ASSERT_TRUE(RunToEnd());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].valid, 0);
    EXPECT_NEAR(rows[0].datum, 115.0, 1e-9);
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{
                             L"The determination (flow time) acceptance criteria has exceeded the limit."});
}

// The measured viscosity is 1.001 - 100/10020.01, about 0.991. The first case gives exactly that
// as the known value; 2.0 is about 50 % away, which counts only when the pause for tolerance is
// on; 0 cannot be divided by and is reported instead. The check count returns to 0 even where the
// row is invalid.
TEST_F(ViscosityActionTest, ACheckStandardKeepsItsKnownViscosityAndRestartsTheCheckCount) {
    struct Case {
        double known;
        bool pause;
        std::int64_t valid;
        std::vector<std::wstring> reasons;
    } cases[] = {
        {KV(0.01, 100.0, 100.1), true, 1, {}},
        {2.0, false, 1, {}}, // far off, but the tolerance is not checked
        {2.0, true, 0, {L"The % difference between the measured KV and the Check Standard KV exceeds 0.35 %."}},
        {0.0, true, 0, {L"The Check Standard KV is 0: the % difference to the measured KV cannot be checked."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.known);
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        Start(Script({100.0, 100.2}));
        CCheckViscAction& action = Make<CCheckViscAction>(L"standard");
        EXPECT_FALSE(action.configured());
        action.Param<double>(L"KnownKV")->value = c.known;
        action.Param<bool>(L"PauseForKVTolerance")->value = c.pause;
        action.SyncWithInstrument(false);
        // The watcher outlives the passes of the loop. Without this the second pass would find the
        // first one's finish and look for its row too early.
        m_watcher.finished = 0;
        action.begin(&m_watcher, L"0,1,0");
        ASSERT_TRUE(RunToEnd());
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].known, c.known);
        EXPECT_EQ(rows[0].valid, c.valid);
        EXPECT_EQ(Reasons(), c.reasons);
        EXPECT_EQ(SamplesSinceCheck(), 0);
        TearDown();
    }
    m_peer = std::make_shared<test::ScriptedMiniLX>();
}

// Records reports as its base does but refuses every row, which brings the action to its storage
// failure path without damaging the database.
class FailingStoreServices : public RecordingServices {
public:
    void storeSample(Sample&) override {
        ExceptionInfo info;
        info.reason = L"disk full";
        throw ArchiveException(info);
    }
};

// Losing the row is treated differently from a failed measurement: the action is left enabled with
// run result 0, so its sample can be run again. Exactly one report is made, carrying the storage
// error's own text, the sample's name, and number 6 for position 5.
TEST_F(ViscosityActionTest, ARowThatCannotBeStoredIsReportedAndLeavesTheSampleToRunAgain) {
    Start(Script({100.0, 100.2}), std::make_shared<FailingStoreServices>());
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"lost");
    action.begin(&m_watcher, L"0,5,0");
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
    EXPECT_EQ(action.tube(), 0);
    EXPECT_EQ(action.runResult(), 0);
    EXPECT_FALSE(action.disabled());
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, L"disk full");
    EXPECT_EQ(reports[0].sampleID, L"lost");
    EXPECT_EQ(reports[0].sample, 6);
    EXPECT_TRUE(reports[0].archived);
}

// Unlike a row that could not be stored, a refused CST leaves the action disabled. Two reports are
// expected in this order: the cause, naming the command, and then the level 1 abort of the action.
// Without a determination there is neither a row nor a wash.
TEST_F(ViscosityActionTest, ARefusedDeterminationEndsTheRunWithoutARowOrAWash) {
    Start(Script({100.0, 100.2}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"refused");
    // Set only after Start, so the commands of the driver's own startup are not the ones refused.
    m_peer->refuse = 1; // the next command, CST
    action.begin(&m_watcher, L"0,2,0");
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(action.disabled());
    EXPECT_EQ(action.tube(), -1);
    EXPECT_EQ(m_peer->count("CSW"), 0u);
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].reason, L"Sample drop abort : Bad Command Response (CST)");
    EXPECT_EQ(reports[1].reason, L"refused action aborted due to error.");
    EXPECT_EQ(reports[1].level, 1);
    EXPECT_EQ(reports[1].sample, 3);
}

TEST_F(ViscosityActionTest, AbortStopsTheDeterminationAndStoresNothing) {
    Start(Script({100.0, 100.2}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"stopped");
    action.begin(&m_watcher, L"0,0,0");
    ASSERT_TRUE(Run(60s, [&] { return m_peer->count("CST") == 1; }));
    // abort() takes effect for the caller at once: running() is false and the watcher has been
    // told before any more virtual time passes. The CAB reaches the instrument only afterwards, so
    // the test has to wait for it.
    action.abort();
    EXPECT_FALSE(action.running());
    EXPECT_EQ(m_watcher.finished, 1);
    ASSERT_TRUE(Run(10s, [&] { return m_peer->count("CAB") == 1; }));
    // Gives the stopped worker time to end, to show that it neither stores a late row nor tells
    // the watcher a second time.
    Run(30s);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_watcher.finished, 1);
    EXPECT_FALSE(action.disabled());
    // Begun again: the new run is not cleared by the old worker's end.
    action.begin(&m_watcher, L"0,0,0");
    EXPECT_TRUE(action.running());
    // Waits for a count of two because the abort was already counted as the first finish.
    ASSERT_TRUE(RunToEnd(2));
    EXPECT_EQ(Rows().size(), 1u);
}

// The five contexts lack the third part, leave it empty, point beyond either end of the tray, or
// are empty altogether. begin() reports them by throwing to its caller, before a run exists, and
// not through the services as errors during a run are.
TEST_F(ViscosityActionTest, ContextsOutsideTheTrayOrWithoutTheirThirdPartAreRefused) {
    Start(Script({100.0}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"x");
    for (const wchar_t* context : {L"0,3", L"0,3,", L"0,99,0", L"0,-1,0", L""}) {
        SCOPED_TRACE(std::wstring(context).size());
        try {
            action.begin(&m_watcher, context);
            // Only records the failure and goes on, so one accepted context does not keep the
            // remaining ones from being tried.
            ADD_FAILURE() << "begun";
        } catch (const ActionException& e) {
            EXPECT_EQ(e.getInfo().reason,
                      L"Could not start action \"Measure Viscosity Action\" due to invalid context.");
            EXPECT_EQ(e.getInfo().level, 1);
        }
    }
    EXPECT_FALSE(action.running());
}

// In these lines a tab ends each field, so counting tabs counts fields: 16 for a measurement and
// 20 for a check standard. The older layouts have 13, 17 or 18 fields, so the count alone tells
// which layout a line has. A new layout must not reuse one of these numbers.
TEST_F(ViscosityActionTest, StateLinesRoundTripAndOlderLinesAreRead) {
    Start(Script({100.0}));
    CMeasureViscAction measure(*m_driver);
    measure.setSampleID(L"m");
    measure.Param<bool>(L"WetTube")->value = true;
    measure.Param<DropCriteria>(L"DropCriteria")->value.maxPercentDifference = 0.125;
    measure.Param<DropCriteria>(L"DropCriteria")->value.mode = DropCriteria::kAny;
    measure.SyncWithInstrument(false);
    const std::wstring line = measure.getState();
    EXPECT_EQ(std::count(line.begin(), line.end(), L'\t'), 16);
    // Shows the current order: the wet tube flag is field 2 and the criteria start at field 3, one
    // place earlier than in the older lines, where the known viscosity comes between.
    EXPECT_EQ(line.substr(0, 27), L"1\tm\t1\t0.125000000000000\t2\t2");
    CMeasureViscAction copy(*m_driver);
    copy.setState(line);
    EXPECT_EQ(copy.getState(), line);

    CCheckViscAction check(*m_driver);
    check.setSampleID(L"c");
    check.Param<double>(L"KnownKV")->value = 3.25;
    check.Param<double>(L"KVTolerance")->value = 1.5;
    check.SyncWithInstrument(false);
    const std::wstring checkLine = check.getState();
    EXPECT_EQ(std::count(checkLine.begin(), checkLine.end(), L'\t'), 20);
    CCheckViscAction checkCopy(*m_driver);
    checkCopy.setState(checkLine);
    EXPECT_EQ(checkCopy.getState(), checkLine);

    // Older lines: field 2 the known viscosity, WetTube 3, the criteria from 4; with 18 fields the
    // target temperature in 17.
    std::wstring old = L"1\told\t2.5\t1\t0.5\t3\t0\t2\t0.3\t1\t0\t1\t";
    for (int fields : {13, 17, 18}) {
        SCOPED_TRACE(fields);
        std::wstring text = old;
        // The base line already holds fields 0 to 11, so filling starts at 12. Only the 18-field
        // line reaches index 17 and gets a temperature of its own; for the shorter ones the
        // expected 40.0 is the tube's target set in Start.
        for (int i = 12; i < fields; ++i)
            text += i == 17 ? L"41.5\t" : L"0\t";
        CMeasureViscAction older(*m_driver);
        older.setState(text);
        CCheckViscAction olderCheck(*m_driver);
        olderCheck.setState(text);
        const auto criteria = older.Param<DropCriteria>(L"DropCriteria")->value;
        EXPECT_EQ(older.getSampleID(), L"old");
        EXPECT_TRUE(older.Param<bool>(L"WetTube")->value);
        EXPECT_EQ(criteria.maxPercentDifference, 0.5);
        EXPECT_EQ(criteria.maxDeterminations, 3);
        EXPECT_EQ(criteria.mode, 0);
        EXPECT_EQ(criteria.requiredDeterminations, 2);
        EXPECT_EQ(criteria.maxAbsoluteDifference, 0.3);
        EXPECT_TRUE(criteria.useAbsoluteDifference);
        EXPECT_FALSE(criteria.useGreater);
        EXPECT_TRUE(criteria.usePercentDifference);
        EXPECT_EQ(older.Param<double>(L"TargetTemp")->value, fields == 18 ? 41.5 : 40.0);
        EXPECT_EQ(olderCheck.Param<double>(L"KnownKV")->value, 2.5);
    }
}

// An error of level 0 spoils the sample but not the run. The first determination had already given
// 100.0 s, yet the row holds no datum and has 1e-7 as its temperature, the mark of a failed row.
// The tube is washed all the same and the action counts as done.
TEST_F(ViscosityActionTest, ALevelZeroInstrumentErrorStoresAFailedRowAndStillWashes) {
    Start(Script({100.0, 100.2}));
    CMeasureViscAction& action = Make<CMeasureViscAction>(L"interrupted");
    action.begin(&m_watcher, L"0,2,0");
    ASSERT_TRUE(Run(120s, [&] { return m_peer->count("CST") == 2; }));
    m_peer->error = 0x41; // a sample error the instrument reports during the second determination
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].valid, 0);
    EXPECT_EQ(rows[0].temperature, 1e-7);
    EXPECT_EQ(rows[0].datum, 0.0);
    EXPECT_EQ(m_peer->count("CSW"), 1u);
    EXPECT_EQ(action.tube(), 1);
    EXPECT_TRUE(action.disabled());
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 0);
    EXPECT_EQ(reports[0].reason, C_Viscometer::GetErrorText(0x41));
    EXPECT_EQ(action.getDescription(), L"Test Failure");
}

// ---- Low-temperature actions ----

TEST_F(ViscosityActionTest, D2532StoresARowForEachOfItsOneToThreeStages) {
    // Stage counts outside the range are brought into it: 7 runs three stages and 0 runs one.
    struct Case {
        std::uint16_t stages;
        std::size_t rows;
    } cases[] = {{3, 3}, {1, 1}, {7, 3}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stages);
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        StartLowTemperature({100.0});
        CD2532Action& action = Make<CD2532Action>(L"d2532");
        EXPECT_FALSE(action.configured());
        action.Param<D2532Params>(L"D2532Params")->value.stageCount = c.stages;
        action.SyncWithInstrument(false);
        m_watcher.finished = 0;
        action.begin(&m_watcher, L"0,1,0");
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), c.rows);
        for (const Row& row : rows) {
            EXPECT_EQ(row.description, L"d2532");
            EXPECT_EQ(row.cup, 2);
            EXPECT_EQ(row.valid, 1);
            EXPECT_NEAR(row.temperature, kLowTarget, 1e-9);
            EXPECT_NEAR(row.viscosity, KV(0.01, 100.0, 100.0), 1e-12);
        }
        EXPECT_EQ(Reasons(), std::vector<std::wstring>{});
        // The script repeats 100.0 s, so each stage agrees after two determinations: three stages
        // make six CST, with one pull and one soak per stage. The wash comes once, after the last
        // stage.
        EXPECT_EQ(m_peer->count("CST"), 2 * c.rows);
        EXPECT_EQ(m_peer->count("COS"), c.rows);
        EXPECT_EQ(m_peer->count("CMP"), c.rows);
        EXPECT_EQ(m_peer->count("CMD"), c.rows);
        EXPECT_EQ(m_peer->count("CSW"), 1u);
        EXPECT_EQ(SamplesSinceCheck(), int(5 + c.rows));
        // Each stage soaks for its own time and unit; later stages send theirs again after measuring.
        const std::vector<std::string> stage = {"01000A000A00", "010014001401", "010003000302"};
        // The payloads hold the soak time twice as four hex digits and then the unit: 20 minutes
        // appear as 0014, 0014 and 01, and 3 hours as 0003, 0003 and 02. With three rows the
        // expected list has five entries, the first stage's once and the other two twice.
        std::vector<std::string> expected = {stage[0]};
        for (std::size_t k = 1; k < c.rows; ++k)
            expected.insert(expected.end(), {stage[k], stage[k]});
        EXPECT_EQ(TestParams(), expected);
        // At the standby already: to the test temperature for the soak, back to the standby (stored).
        std::vector<std::string> targets;
        // Only the first six digits are compared, the store flag and the set point; what follows
        // them in the payload does not matter here.
        for (const std::string& target : Targets())
            targets.push_back(target.substr(0, 6));
        // 0x09C4 is 25.00, which is the tube's -20 degrees sent 45 higher. 0x1D4C is 75.00, or 30
        // degrees, and carries 80 as its flag where the first carries 00. Three stages still
        // change the temperature only twice, so the bath stays cold between them.
        EXPECT_EQ(targets, (std::vector<std::string>{"0009C4", "801D4C"}));
        EXPECT_EQ(action.tube(), 1);
        EXPECT_TRUE(action.disabled());
        TearDown();
    }
    m_peer = std::make_shared<test::ScriptedMiniLX>();
}

// Both actions make one stage although the tube is set up for three, so only the first soak
// setting is sent. They differ in what they leave behind: the check standard keeps its known
// viscosity and resets the count, the measurement stores 0 there and adds one to it.
TEST_F(ViscosityActionTest, TheLowTemperatureCheckAndMeasureActionsSoakOnceAndStoreTheirRow) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check);
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        StartLowTemperature({100.0});
        CViscAction* action = nullptr;
        if (check) {
            CCheckViscLTAction& a = Make<CCheckViscLTAction>(L"lt standard");
            EXPECT_FALSE(a.configured());
            a.SyncWithInstrument(true);
            EXPECT_EQ(a.Param<double>(L"KnownKV")->value, 1.0);
            // About a tenth below the 0.99 that the script leads to, and the row is still expected
            // to be valid: with the parameters as they are here, a difference from the known value
            // does not fail it.
            a.Param<double>(L"KnownKV")->value = 0.9;
            action = &a;
        } else {
            CMeasureViscLTAction& a = Make<CMeasureViscLTAction>(L"lt sample");
            EXPECT_TRUE(a.configured());
            action = &a;
        }
        m_watcher.finished = 0;
        action->begin(&m_watcher, L"0,0,0");
        ASSERT_TRUE(RunToEnd());
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), 1u); // one stage, whatever the tube's count
        EXPECT_EQ(rows[0].valid, 1);
        EXPECT_EQ(rows[0].known, check ? 0.9 : 0.0);
        EXPECT_NEAR(rows[0].viscosity, KV(0.01, 100.0, 100.0), 1e-12);
        EXPECT_EQ(SamplesSinceCheck(), check ? 0 : 6);
        EXPECT_EQ(TestParams(), std::vector<std::string>{"01000A000A00"});
        EXPECT_EQ(m_peer->count("CSW"), 1u);
        TearDown();
    }
    m_peer = std::make_shared<test::ScriptedMiniLX>();
}

// The first stage takes the bath to the tube's test temperature, not to the one the action carries.
TEST_F(ViscosityActionTest, TheFirstLowTemperatureStageSoaksAtTheTubesTargetTemperature) {
    StartLowTemperature({100.0});
    CMeasureViscLTAction& action = Make<CMeasureViscLTAction>(L"lt sample");
    action.SyncWithInstrument(true);
    // Minus 25 degrees would go out as 2000 hundredths, 07D0, so the expected 09C4 can only have
    // come from the tube.
    action.Param<double>(L"TargetTemp")->value = kLowTarget - 5.0;
    action.begin(&m_watcher, L"0,0,0");
    ASSERT_TRUE(RunToEnd());
    const std::vector<std::string> targets = Targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0].substr(0, 6), "0009C4") << "the tube's -20 degrees, sent 45 higher";
}

// A failed stage costs only its own row. The rows must remain three and in order, with the failed
// one in the middle, the tube washed once at the end, and the description taken from the last
// stage, which succeeded.
TEST_F(ViscosityActionTest, ALevelZeroErrorInAStageStoresItsRowAndTheNextStageFollows) {
    StartLowTemperature({100.0});
    CD2532Action& action = Make<CD2532Action>(L"three");
    action.SyncWithInstrument(true);
    action.begin(&m_watcher, L"0,1,0");
    // The first determination of the second stage.
    ASSERT_TRUE(Run(600s, [&] { return m_peer->count("CST") == 3; }));
    m_peer->error = 0x41;
    ASSERT_TRUE(RunToEnd());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].valid, 1);
    // No determination made: the failed row.
    EXPECT_EQ(rows[1].valid, 0);
    EXPECT_EQ(rows[1].temperature, 1e-7);
    EXPECT_EQ(rows[1].viscosity, 0.0);
    EXPECT_EQ(rows[2].valid, 1);
    EXPECT_EQ(m_peer->count("CSW"), 1u);
    EXPECT_EQ(Reasons(), std::vector<std::wstring>{C_Viscometer::GetErrorText(0x41)});
    EXPECT_EQ(action.getDescription().rfind(L"KV = ", 0), 0u);
}

// A three-stage position of a tray stopped in any of its stages (Pause now, then Resume) goes on with
// the stages it has not stored: each stage is stored once, in order, none failed, and the tube is
// washed once, before the next position.
TEST_F(ViscosityActionTest, AThreeStagePositionPausedInAnyStageStoresEachStageOnceAfterResume) {
    const struct {
        const char* code; // the pause comes as the instrument gets this request the count-th time
        std::size_t count;
    } cases[] = {{"CST", 1}, {"CMP", 2}, {"CST", 3}, {"CMP", 3}, {"CST", 5}, {"CST", 6}};
    // Two CST and one CMP make a stage, so these stop it in the first stage's first determination,
    // at the second stage's pull and first determination, and at the third stage's pull and both
    // its determinations.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.count);
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        CTrayViscometer* tray = nullptr;
        // The lambda hands out the concrete tray driver, since m_driver knows it only as a
        // C_Viscometer. The plain pointer does not own it and is good until TearDown.
        m_make = [&tray](const LX_41::ViscometerSetup& setup) -> std::unique_ptr<C_Viscometer> {
            auto made = CTrayViscometer::Create(setup);
            tray = made.get();
            return made;
        };
        StartLowTemperature({100.0});
        {
            std::lock_guard lock(tray->Data());
            std::lock_guard tubeLock(tray->Data().tube);
            tray->Data().tube.noWaitAtTrayEnd = true;
        }
        // The created action is owned here until Replace takes it over, and the tray is changed
        // only under its own lock.
        const auto place = [&](int position, const std::wstring& name, const std::wstring& sample) {
            std::unique_ptr<Action> action(tray->createActionByName(name));
            action->setSampleID(sample);
            std::lock_guard lock(tray->Tray().Lock());
            tray->Tray().Replace(position, std::move(action));
        };
        place(0, L"D2532 Action", L"A");
        place(1, L"Measure Viscosity LT Action", L"B");
        LX_41::test::TrayReports reports;
        tray->executeTray(0, &reports);
        // Waits for at least the count, as further commands may arrive within the same step of
        // virtual time.
        ASSERT_TRUE(Run(3600s, [&] { return m_peer->count(c.code) >= c.count; }));
        tray->pauseTray(0, true);
        // Both conditions are needed: the report tells that the pause was announced, and the
        // second that the tray will accept a resume.
        ASSERT_TRUE(Run(600s, [&] { return reports.Has("paused") && tray->trayAvailableToResume(0); }));
        Run(60s);
        tray->resumeTray(0);
        ASSERT_TRUE(Run(7200s, [&] { return reports.Has("finished"); }));
        std::vector<std::wstring> stored;
        for (const Row& row : Rows()) {
            stored.push_back(row.description);
            EXPECT_EQ(row.valid, 1);
        }
        // Four rows and no more, all valid: a stage interrupted by the pause is measured again and
        // leaves no failed row, and a stage already stored is not repeated. The two washes are one
        // for each position.
        EXPECT_EQ(stored, (std::vector<std::wstring>{L"A", L"A", L"A", L"B"}));
        EXPECT_EQ(m_peer->count("CSW"), 2u);
        EXPECT_EQ(Reasons(), std::vector<std::wstring>{});
        TearDown();
        // The lambda refers to the local tray pointer of this pass, so it must not outlive it.
        m_make = nullptr;
    }
    m_peer = std::make_shared<test::ScriptedMiniLX>();
}

// A three-stage position aborted while it is paused after its first stage was stored: the record
// names the stages not measured and the unwashed tube.
TEST_F(ViscosityActionTest, AThreeStagePositionAbortedBetweenItsStagesNamesTheStagesNotMeasured) {
    CTrayViscometer* tray = nullptr;
    m_make = [&tray](const LX_41::ViscometerSetup& setup) -> std::unique_ptr<C_Viscometer> {
        auto made = CTrayViscometer::Create(setup);
        tray = made.get();
        return made;
    };
    StartLowTemperature({100.0});
    for (const auto& [position, sample] : {std::pair{0, L"A"}, std::pair{1, L"B"}}) {
        std::unique_ptr<Action> action(tray->createActionByName(L"D2532 Action"));
        action->setSampleID(sample);
        std::lock_guard lock(tray->Tray().Lock());
        tray->Tray().Replace(position, std::move(action));
    }
    LX_41::test::TrayReports reports;
    tray->executeTray(0, &reports);
    // Uses the stored row itself as the signal, which places the pause after the first stage's
    // result is safely in the table and before the second has one.
    ASSERT_TRUE(Run(3600s, [&] { return Rows().size() == 1; }));
    tray->pauseTray(0, true);
    ASSERT_TRUE(Run(600s, [&] { return reports.Has("paused") && tray->trayAvailableToResume(0); }));
    Run(60s);
    tray->setName(L"MiniLX");
    // Built while the tray is still paused, because the record describes the state an abort would
    // end. Positions are given from one: tray 0 is named Tray 1, and sample A at position 0 is
    // Sample 1.
    const ExceptionInfo record = APPCORE::abortedTrayRecord(*tray, L"sMiniLX", L"1", 0);
    EXPECT_EQ(record.reason,
              L"Tray 1 (sMiniLX, MiniLX), paused, aborted at the end of the session. Sample 1 (A): "
              L"1 of its 3 stages are stored; stages not measured: 2, 3. The tube was not washed. "
              L"Samples not measured: 2 (B).");
    EXPECT_EQ(record.sample, 1);
    // Ends the tray before the test body does: reports is a local whose address was given to
    // executeTray, while the driver lives on until TearDown.
    tray->abortTray(0);
    m_make = nullptr;
}

// Field counts choose the layout here too: 23 for the check standard, which has the known
// viscosity as an extra field 2, and 22 for D2532 and the low-temperature measurement, which can
// read each other's lines.
TEST_F(ViscosityActionTest, LowTemperatureStateLinesRoundTripAndShortLinesAreReadByTheirCount) {
    StartLowTemperature({100.0});
    CCheckViscLTAction check(*m_driver);
    check.setSampleID(L"c");
    check.Param<double>(L"KnownKV")->value = 3.25;
    check.SyncWithInstrument(false);
    const std::wstring checkLine = check.getState();
    EXPECT_EQ(std::count(checkLine.begin(), checkLine.end(), L'\t'), 23);
    EXPECT_EQ(checkLine.substr(0, 24), L"1\tc\t3.250000000000000\t0\t");
    CCheckViscLTAction checkCopy(*m_driver);
    checkCopy.setState(checkLine);
    EXPECT_EQ(checkCopy.getState(), checkLine);

    CD2532Action d2532(*m_driver);
    d2532.setSampleID(L"d");
    d2532.Param<bool>(L"SkipWash")->value = true;
    d2532.Param<DropCriteria>(L"DropCriteria")->value.maxRsd = 0.5;
    d2532.SyncWithInstrument(false);
    const std::wstring line = d2532.getState();
    EXPECT_EQ(std::count(line.begin(), line.end(), L'\t'), 22);
    CD2532Action copy(*m_driver);
    copy.setState(line);
    EXPECT_EQ(copy.getState(), line);
    CMeasureViscLTAction measure(*m_driver);
    measure.setState(line);
    EXPECT_EQ(measure.getState(), line);

    // 19 fields: up to the units. The measure action reads them; D2532 needs 20 and keeps nothing
    // but the criteria's defaults.
    std::wstring short19;
    // Each turn finds the next tab and keeps the text up to and including it, so after 19 turns
    // the line ends with its nineteenth field closed. The skip wash flag lies beyond that, which
    // is why it reads back as false although the full line had it set.
    for (std::size_t i = 0, at = 0; i < 19; ++i)
        at = line.find(L'\t', at) + 1, short19 = line.substr(0, at);
    CMeasureViscLTAction fromShort(*m_driver);
    fromShort.setState(short19);
    EXPECT_EQ(fromShort.getSampleID(), L"d");
    EXPECT_EQ(fromShort.Param<D2532Params>(L"D2532Params")->value.stageCount, 3);
    EXPECT_FALSE(fromShort.Param<bool>(L"SkipWash")->value);
    CD2532Action ignoring(*m_driver);
    ignoring.setSampleID(L"kept");
    ignoring.Param<DropCriteria>(L"DropCriteria")->value.maxRsd = 0.5;
    ignoring.setState(short19);
    EXPECT_EQ(ignoring.getSampleID(), L"kept");
    EXPECT_EQ(ignoring.Param<DropCriteria>(L"DropCriteria")->value.maxRsd, DropCriteria().maxRsd);

    // An older 18-field line: the known KV in field 2, the target temperature in 17, the stages of
    // the tube.
    std::wstring old = L"1\told\t2.5\t1\t0.5\t3\t0\t2\t0.3\t1\t0\t1\t0\t0\t0\t0\t0\t-25.5\t";
    CCheckViscLTAction olderCheck(*m_driver);
    olderCheck.setState(old);
    EXPECT_EQ(olderCheck.Param<double>(L"KnownKV")->value, 2.5);
    CD2532Action older(*m_driver);
    older.setState(old);
    EXPECT_EQ(older.getSampleID(), L"old");
    EXPECT_TRUE(older.Param<bool>(L"WetTube")->value);
    EXPECT_EQ(older.Param<DropCriteria>(L"DropCriteria")->value.maxDeterminations, 3);
    EXPECT_EQ(older.Param<D2532Params>(L"D2532Params")->value.stageCount, 3);
    const std::wstring olderLine = older.getState();
    // The rewritten line has the old temperature followed by what the old layout lacked, taken
    // from the tube: three stages, their times 10, 20 and 3, and their units 0, 1 and 2.
    EXPECT_NE(olderLine.find(L"\t-25.500000000000000\t3\t10\t20\t3\t0\t1\t2\t"), std::wstring::npos);
}

// The mean covers the last required times, or as many as there are. Of four times with three
// required it is (20 + 30 + 40) / 3 = 30; with two it divides by two and not three; with none it
// gives 0 instead of dividing by zero.
TEST(MeanEffluxTimeTest, AveragesOnlyTheTimesThatExist) {
    DropCriteria criteria;
    criteria.requiredDeterminations = 3;
    struct Case {
        std::vector<double> times;
        double mean;
    } cases[] = {
        {{10.0}, 10.0},
        {{10.0, 20.0}, 15.0},
        {{10.0, 20.0, 30.0, 40.0}, 30.0},
        {{}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CViscAction::MeanEffluxTime(std::nullopt, c.times, criteria), c.mean);
}

// The demo's outputs go out as CSB (pull, hold, drop) and its drop time, in seconds, is the efflux
// time; the bath shows the tube's 40 degrees, or 45 to fail the temperature check.
TEST_F(ViscosityActionTest, TheDemoStoresItsDropTimesInSecondsAndARunThatDoesNotAgreeOrHoldItsTemperatureInvalid) {
    // The first case agrees on 4 s twice. The second allows one determination, too few to agree,
    // but still stores its single time as the mean. The third agrees on its times and fails on a
    // bath 5 degrees above the tube's target.
    struct Case {
        int maxDeterminations;
        double bath;
        std::int64_t valid;
        std::vector<std::wstring> reasons;
        std::array<double, 4> data;
    };
    const std::wstring noAgreement = L"The determination (flow time) acceptance criteria has exceeded the limit.";
    const Case cases[] = {
        {2, 40.0, 1, {}, {4, 4, 0, 0}},
        {1, 40.0, 0, {noAgreement}, {4, 0, 0, 0}},
        {2, 45.0, 0, {L"The average temperature swing during sample testing exceeded \u00b10.05\u00b0C"}, {4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDeterminations * 100 + c.bath);
        // The same order as in TearDown, done at the start of the pass. The old driver must be
        // gone before its peer is replaced and before Start recreates the database.
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        m_watcher.finished = 0;
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        Start(Script({100.0}));
        // The script writes a bath temperature only while a CST runs, and the demo sends none, so
        // this reading stays for the whole run.
        m_peer->reading(7, c.bath);
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tube(m_driver->Data().tube);
            m_driver->Data().tube.soak = {2, 2};
        }
        CDemoViscAtn& action = Make<CDemoViscAtn>(L"demo");
        // The last field, 4, is the drop time in seconds that comes back as each efflux time; the
        // row's data and datum below follow from it.
        action.setState(L"1\tdemo\t3\t4\t");
        action.Param<DropCriteria>(L"DropCriteria")->value.maxDeterminations = c.maxDeterminations;
        action.begin(&m_watcher, L"0,1,0");
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
        // Pull, hold and drop are one CSB each, so two determinations send six and a single one
        // sends three.
        EXPECT_EQ(m_peer->count("CSB"), 3u * std::size_t(c.maxDeterminations));
        EXPECT_EQ(m_peer->count("CST"), 0u);
        EXPECT_EQ(m_peer->count("CSW"), 1u);
        EXPECT_EQ(Reasons(), c.reasons);
        EXPECT_TRUE(action.disabled());
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].valid, c.valid);
        EXPECT_DOUBLE_EQ(rows[0].datum, 4.0);
        EXPECT_NEAR(rows[0].viscosity, KV(0.01, 100.0, 4.0), 1e-12);
        EXPECT_NEAR(rows[0].temperature, c.bath, 1e-9);
        EXPECT_EQ(rows[0].data, c.data);
    }
}

// The pauses the actions ask of the instrument's tray.
class PauseRecordingDriver : public C_Viscometer {
public:
    using C_Viscometer::C_Viscometer;
    using C_Viscometer::Start;
    // Only notes the request and does not pass it to the base class, so the test sees what the
    // action asked for without the tray really pausing. The lock is there because the request can
    // come from the action's worker while the test reads the list.
    void pauseTray(int tray, bool now) override {
        std::lock_guard lock(m_lock);
        m_pauses.emplace_back(tray, now);
    }
    std::vector<std::pair<int, bool>> Pauses() {
        std::lock_guard lock(m_lock);
        return m_pauses;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<int, bool>> m_pauses;
};

// A tube fault (class 0x20) in the middle of a demo determination pauses the tray at once before the
// run fails with the instrument's text; a fault of class 0x40 below 5 fails it without a pause.
TEST_F(ViscosityActionTest, ATubeFaultPausesTheTrayBeforeTheDemoFails) {
    for (const std::uint8_t code : {std::uint8_t(0x23), std::uint8_t(0x41)}) {
        SCOPED_TRACE(int(code));
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        m_watcher.finished = 0;
        m_peer = std::make_shared<test::ScriptedMiniLX>();
        PauseRecordingDriver* driver = nullptr;
        m_make = [&driver](const LX_41::ViscometerSetup& setup) {
            auto made = std::make_unique<PauseRecordingDriver>(setup);
            // Building the class directly does not start it, so the factory has to do so before it
            // hands the driver over.
            made->Start();
            driver = made.get();
            return std::unique_ptr<C_Viscometer>(std::move(made));
        };
        Start(Script({100.0}));
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tube(m_driver->Data().tube);
            m_driver->Data().tube.soak = {2, 2};
        }
        CDemoViscAtn& action = Make<CDemoViscAtn>(L"demo");
        action.setState(L"1\tdemo\t3\t4\t");
        action.begin(&m_watcher, L"0,1,0");
        ASSERT_TRUE(Run(600s, [&] { return m_peer->count("CSB") >= 1; }));
        m_peer->error = code;
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(Run(10s, [&] { return !action.running(); }));
        const std::vector<std::wstring> reasons = Reasons();
        // Searched for anywhere in the list, since the run's failure may add reports of its own
        // around the instrument's text.
        EXPECT_NE(std::find(reasons.begin(), reasons.end(), C_Viscometer::GetErrorText(code)), reasons.end());
        // The high half of the code is its class: 0x23 gives 0x20 and is expected to ask once for
        // tray 0 to pause at once, while 0x41 gives 0x40 and asks for nothing.
        if ((code & 0xF0) == 0x20)
            EXPECT_EQ(driver->Pauses(), (std::vector<std::pair<int, bool>>{{0, true}}));
        else
            EXPECT_TRUE(driver->Pauses().empty());
    }
}

TEST_F(ViscosityActionTest, TheDemoRefusesABusyTubeAndKeepsItsStateLineWhenAFieldIsMissing) {
    Start(Script({100.0}));
    CDemoViscAtn& action = Make<CDemoViscAtn>(L"demo");
    EXPECT_EQ(action.getState(), L"0\tdemo\t3\t4\t");
    action.setState(L"1\tshow\t7\t9\t");
    EXPECT_EQ(action.getState(), L"1\tshow\t7\t9\t");
    // One field short, so the line is dropped as a whole: not even the name or the first number is
    // taken from it.
    action.setState(L"0\tother\t1\t");
    EXPECT_EQ(action.getState(), L"1\tshow\t7\t9\t");

    m_peer->tube(11); // washing
    // Lets the driver poll the status, so that it knows the tube is washing before the action
    // asks. The refusal then comes before any output is switched, hence no CSB.
    Run(1s);
    action.begin(&m_watcher, L"0,1,0");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_peer->count("CSB"), 0u);
    ASSERT_FALSE(Reasons().empty());
    EXPECT_EQ(Reasons()[0], L"Sample drop abort: Tube Already In Use");
}

} // namespace
} // namespace MINI_LX
