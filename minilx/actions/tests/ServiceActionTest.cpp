// The MiniLX's motor, evacuate-cup and rinse actions on their workers, against a scripted instrument
// behind a simulated serial port, in virtual time.

#include "framework/InterimPortManager.h"
#include "minilx/actions/CEvacuateCupAtn.h"
#include "minilx/actions/CMotorControlAction.h"
#include "minilx/actions/CMotorDemoAction.h"
#include "minilx/actions/CPurgeSolventLinesAtn.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/actions/CTrainSensorAction.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/driver/MiniLXPayloads.h"
#include "viscocommon/ActionException.h"

#include <gtest/gtest.h>

#include <set>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RecordingServices;
using LX_41::test::RunVirtualTime;
using test::ScriptedMiniLX;
using test::Watcher;
using Busy = CMiniLXAction::BusyFlag;

// Two hex digits make one payload byte, so index 2 of "010078" reads the digits at offset 4, "78",
// and gives 120. The payload must reach that index: an empty or missing pair makes std::stoi or
// substr throw.
int HexByte(const std::string& hex, std::size_t index) { return std::stoi(hex.substr(2 * index, 2), nullptr, 16); }

// Fixture for one driver at a time on a scripted peer. A test calls Start, may install a peer
// script, begins an action and then moves m_clock until the awaited command or callback shows up;
// nothing here waits on real time. The peer outlives each driver, so its status bytes, script and
// recorded lines carry over from one Start to the next, and counts have to be compared with a
// count taken earlier in the test.
class ServiceActionTest : public ::testing::Test {
protected:
    // Builds a driver whose abilities come from the model reply: flagsA, flagsB and the firmware
    // text are spliced into it, and tests vary them to get another kind of instrument.
    void Start(wchar_t flagsA, const std::wstring& firmware = L"02.35", wchar_t flagsB = 0x20) {
        if (m_driver)
            TearDown(); // a second instrument: the first one and its port go first
        // The counter is static, so each Start in the process gets a port name of its own, also
        // across tests.
        static int port = 0;
        m_port = L"sMLXS" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.modelReply = std::wstring(L"1QMTMLX1") + flagsA + flagsB + firmware + L"SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        Advance(2s); // start-up commands and queries
    }
    // The driver goes before its port is closed, since it still talks through it. Tests that call
    // this themselves get it a second time from the framework, when m_driver is already empty.
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    void Advance(std::chrono::milliseconds span) { RunVirtualTime(*m_clock, span); }
    // Gives up after 300 virtual seconds and then returns false, so callers assert the result
    // instead of hanging.
    bool Await(const std::function<bool()>& done) { return RunVirtualTime(*m_clock, 300s, done); }
    std::uint8_t BusyFlag(Busy flag) {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().busy[flag];
    }
    void SetBusy(Busy flag, std::uint8_t value) {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[flag] = value;
    }
    // The motors go where they are told at once.
    void MotorsFollow() {
        // Byte 17 is put together as ScriptedMiniLX::cup does it: 0x80 for up, the mode shifted by
        // 5, the position in the low bits. A CPM with position 3 and mode 2 gives 0x80 | 0x40 |
        // 0x03 = 0xC3. The script runs before the reply is built, so the acknowledgement already
        // shows the motors in place.
        m_peer->SetOnCommand([](const std::string& code, const std::string& hex, std::string& s) {
            if (code == "CHM")
                s[17] = char(0x80);
            else if (code == "CPM")
                s[17] = char(0x80 | HexByte(hex, 1) << 5 | HexByte(hex, 0));
        });
    }
    // The instrument runs each procedure for six polls; a set point is taken at once and the motors go
    // where they are told. The log keeps the training's commands with their payloads. (The tests give
    // the instrument a tray: the worker's first sleep, in the homing, ties it to the virtual clock
    // before any procedure starts.)
    void RunsProcedures() {
        m_peer->SetOnCommand([this](const std::string& code, const std::string& hex, std::string& s) {
            if (code == "CHM")
                s[17] = char(0x80);
            else if (code == "CPM")
                s[17] = char(0x80 | HexByte(hex, 1) << 5 | HexByte(hex, 0));
            static const std::set<std::string> procedures{"CTS", "CAT", "CMP", "COS", "CSW"};
            if (code == "QST") {
                // The count drops before the poll's reply is built: the five polls after a
                // procedure's command still read busy and the sixth reads idle. The early return
                // keeps polls out of the log.
                if (m_busyPolls > 0 && --m_busyPolls == 0)
                    s[16] = 0;
                return;
            }
            // A procedure's own acknowledgement already carries the busy state, because the status
            // changes before the reply is made. A further procedure command starts the count at
            // six again.
            if (procedures.count(code)) {
                s[16] = 19;
                m_busyPolls = 6;
            }
            if (code == "CTE")
                s[4] = char(HexByte(hex, 1)), s[5] = char(HexByte(hex, 2));
            static const std::set<std::string> logged{"CTS", "CAT", "CMP", "COS", "CSW", "CIT", "CPT", "CTE"};
            if (logged.count(code)) {
                // The peer calls this under its own lock, so the order is peer first, then
                // m_logLock. Code that holds m_logLock must not call into the peer, or the two
                // threads could block each other.
                std::lock_guard lock(m_logLock);
                // Only the part of a payload the tests compare is kept: the first byte of CMP, the
                // set point of CTE in degrees, the whole payload of CIT and CPT, and the bare code
                // for the others.
                m_log.push_back(code + (code == "CMP"                    ? " " + hex.substr(0, 2)
                                        : code == "CTE"                  ? " " + Celsius(hex)
                                        : code == "CIT" || code == "CPT" ? " " + hex
                                                                         : ""));
            }
        });
    }
    // A CTE payload's set point on a low-temperature model.
    static std::string Celsius(const std::string& hex) {
        // Bytes 1 and 2 hold hundredths of a degree, shifted up by 45 degrees. A reading of 2500
        // becomes 25 - 45 = -20, and 7500 becomes 30; the integer division drops any fraction of a
        // degree.
        const int reading = HexByte(hex, 1) << 8 | HexByte(hex, 2);
        return std::to_string(reading / 100 - 45);
    }
    // Turns payload bytes into the hex text the log holds. Hex digits are plain ASCII, so copying
    // the wide characters one by one into a narrow string loses nothing.
    static std::string Hex(const std::string& bytes) {
        const std::wstring hex = LX_41::HexEncode(bytes);
        return std::string(hex.begin(), hex.end());
    }
    std::vector<std::string> Log() {
        std::lock_guard lock(m_logLock);
        return m_log;
    }
    // Moves virtual time until the instrument has had the code `count` times: a worker holds the
    // clock from its start, so what it sends before its first sleep has arrived once the clock rests.
    bool Arrives(const std::string& code, std::size_t count) {
        // The count covers the peer's whole life, not just the current action. A caller that
        // reuses the peer passes the count it read before beginning, plus what it expects.
        return Await([&] { return m_peer->count(code) >= count; });
    }
    // Begins the training and waits for its homing to reach the instrument.
    void BeginTraining(CTrainSensorAction& action, Watcher& watcher, const std::wstring& context) {
        // Read before begin: the worker may send its homing at once, and a count taken afterwards
        // could already include it.
        const auto homes = m_peer->count("CHM");
        action.begin(&watcher, context);
        EXPECT_TRUE(Arrives("CHM", homes + 1));
    }
    void SetTarget(int hundredths) {
        // High byte first, as the status has it: 4000 is 0x0FA0, so byte 4 gets 0x0F and byte 5
        // gets 0xA0. The second that follows lets the driver poll the changed status before the
        // test relies on it.
        m_peer->set([&](std::string& s) { s[4] = char(hundredths >> 8), s[5] = char(hundredths); });
        Advance(1s);
    }
    // Picks the given codes out of the peer's record in the order they arrived, duplicates
    // included. It works on a copy, so the driver may go on sending meanwhile.
    std::vector<std::string> Sent(std::initializer_list<const char*> codes) {
        std::vector<std::string> sent;
        for (const std::string& line : m_peer->lines())
            if (std::find(codes.begin(), codes.end(), line) != codes.end())
                sent.push_back(line);
        return sent;
    }

    // The order of these members matters: m_ports is built from m_clock, and m_peer is declared
    // before m_driver. The peer's script can hold a pointer to this fixture, while m_log and
    // m_logLock are destroyed before m_peer; it is TearDown, closing the port first, that keeps
    // the script from running on members already gone.
    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedMiniLX> m_peer = std::make_shared<ScriptedMiniLX>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
    Watcher m_watcher;
    int m_busyPolls = 0; // the peer's
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

// Position -1 asks for homing and is sent as CHM, another position goes out as CPM. The demo needs
// no context and makes a round of its own: home, three positions, home.
TEST_F(ServiceActionTest, MotorActionsRunToTheirEnd) {
    struct Case {
        bool demo;
        std::wstring context;
        std::vector<std::string> commands;
    } cases[] = {
        {false, L"0,-1,0,0", {"CHM"}},
        {false, L"0,3,2,0", {"CPM"}},
        {true, L"", {"CHM", "CPM", "CPM", "CPM", "CHM"}},
    };
    Start(0x01);
    MotorsFollow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        // The peer keeps the commands of the earlier cases, so the number already there marks
        // where this case's own begin; the comparison further down looks only at that tail.
        const auto before = Sent({"CHM", "CPM"}).size();
        std::unique_ptr<CMotorControlAction> action;
        if (c.demo)
            action = CMotorDemoAction::Create(*m_driver);
        else
            action = CMotorControlAction::Create(*m_driver);
        const int finished = m_watcher.finished;
        const auto first = m_peer->count(c.commands.front());
        action->begin(&m_watcher, c.context);
        // The flag is checked before virtual time moves: begin itself has to reserve the
        // instrument, not the worker later on.
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
        ASSERT_TRUE(Arrives(c.commands.front(), first + 1));
        ASSERT_TRUE(Await([&] { return m_watcher.finished > finished; }));
        // The watcher's callback and the end of the worker are awaited separately, because the
        // callback comes from the action while running() may still hold.
        ASSERT_TRUE(Await([&] { return !action->running(); }));
        // 1 stands for an action that ran to its end. The tests below see 0 after an abort or a
        // lost link and -1 after a failed rinse.
        EXPECT_EQ(action->runResult(), 1);
        const auto sent = Sent({"CHM", "CPM"});
        EXPECT_EQ(std::vector<std::string>(sent.begin() + long(before), sent.end()), c.commands);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    }
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(ServiceActionTest, MotorContextsAndRefusals) {
    Start(0x01);
    // An action goes before its instrument: its aborted worker may still be using the driver.
    auto action = std::make_unique<CMotorControlAction>(*m_driver);
    // Among the contexts turned down, -2 and 10 fall outside the positions, 3 outside the modes,
    // "0,5," has an empty mode and "05" has no separators. The second valid one shows that the
    // fourth field may be left out.
    struct Case {
        std::wstring context;
        bool valid, prompt;
        int position, mode;
    } cases[] = {
        {L"0,-1,0,1", true, true, -1, 0}, {L"0,5,2", true, false, 5, 2},  {L"0,5,3,1", false, false, 5, 3},
        {L"0,10,0,0", false, false, 10, 0}, {L"0,-2,0,0", false, false, -2, 0}, {L"0,5,", false, false, 5, 0},
        {L"05", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        EXPECT_EQ(action->parseContext(c.context), c.valid);
        try {
            // Both outcomes pass through here: a valid context must get past begin, and is stopped
            // at once so that the next case can start, while an invalid one must land in the
            // handler. No watcher is given, so begin and abort have to do without one.
            action->begin(nullptr, c.context);
            EXPECT_TRUE(c.valid);
            action->abort();
        } catch (const ActionException& e) {
            EXPECT_FALSE(c.valid);
            EXPECT_EQ(e.getInfo().reason, L"Could not start action \"Motor Control Action\" due to invalid context.");
        }
    }
    // A service view holds the instrument.
    SetBusy(CMiniLXAction::kServiceView, 1);
    EXPECT_THROW(action->begin(nullptr, L"0,2,0,0"), ActionException);
    // A refused begin must leave the holder's flag as it found it.
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceView), 1);
    // Start takes the first driver down, and the action still refers to it, so the action has to
    // go first.
    action.reset();
    // Without the tray option there is no motor action.
    Start(0);
    // Create answers a missing option with null rather than an exception, so callers must test the
    // pointer before they use it.
    EXPECT_EQ(CMotorControlAction::Create(*m_driver), nullptr);
    EXPECT_EQ(CMotorDemoAction::Create(*m_driver), nullptr);
}

// An abort is followed from both sides: the caller sees the watcher told at once, the instrument
// gets its CAB a little later, and a busy flag that belongs to someone else stays up.
TEST_F(ServiceActionTest, MotorAbortSendsCabAndClearsOnlyItsOwnFlag) {
    Start(0x01);
    // The cup stays at position 5 while the action asks for 3, and no script moves it, so the
    // action goes on waiting until the abort.
    m_peer->cup(true, 5, 0); // never at the target, never moving
    SetBusy(CMiniLXAction::kTrayRun, 1);
    auto action = CMotorControlAction::Create(*m_driver);
    action->begin(&m_watcher, L"0,3,2,0");
    ASSERT_TRUE(Arrives("CPM", 1));
    Advance(2s);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
    action->abort();
    // No virtual time passes between abort and this check, so the watcher must be told within
    // abort itself. The CAB still has to travel over the link and is awaited below.
    EXPECT_EQ(m_watcher.finished, 1);
    ASSERT_TRUE(Await([&] { return m_peer->count("CAB") == 1; }));
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kTrayRun), 1); // the tray run's, not the action's
    EXPECT_EQ(action->runResult(), 0);
    EXPECT_TRUE(m_services->reports().empty());
}

// The link is cut only after the CPM was taken and a moving state reported, so the loss hits an
// action in the middle of its work and not its first command.
TEST_F(ServiceActionTest, LinkLossEndsAMotorActionWithAnError) {
    Start(0x01);
    m_peer->cup(true, 5, 0);
    m_peer->SetOnCommand([](const std::string& code, const std::string&, std::string& s) {
        if (code == "CPM")
            s[16] = 26; // translating, and then silence
    });
    auto action = CMotorControlAction::Create(*m_driver);
    action->begin(&m_watcher, L"0,3,2,0");
    ASSERT_TRUE(Arrives("CPM", 1));
    Advance(2s);
    // The peer still records what it receives but sends nothing back, which to the driver looks
    // like a dead instrument.
    m_peer->silent = true;
    // The clock alone: the driver awaits replies that never come.
    for (int i = 0; i < 40 && action->running(); ++i)
        m_clock->advance(1s);
    EXPECT_FALSE(action->running());
    EXPECT_EQ(m_watcher.finished, 1);
    const auto reports = m_services->reports();
    // Asserted, not just expected: back() on an empty vector would be undefined.
    ASSERT_FALSE(reports.empty());
    // rfind with start 0 can match only at the front, so this checks the beginning of the reason
    // and leaves the rest of the text open.
    EXPECT_EQ(reports.back().reason.rfind(L"Motor Control Abort : Instrument Error", 0), 0u);
    EXPECT_EQ(action->runResult(), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
}

TEST_F(ServiceActionTest, EvacuateHoldsTheValvesOpenUntilStopped) {
    Start(0);
    std::vector<int> valves;
    std::mutex valveLock;
    // The hook is declared after the vector and mutex it captures, so it is destroyed before them
    // and takes the script back while they still exist. Drop the returned object and the script
    // would be removed at once.
    const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
        std::lock_guard lock(valveLock);
        if (code == "CSB")
            valves.push_back(HexByte(hex, 0));
    });
    CEvacuateCupAtn action(*m_driver);
    // A running tray alone keeps the action out; once the paused flag joins it, the same begin is
    // accepted although kTrayRun is still set.
    SetBusy(CMiniLXAction::kTrayRun, 1);
    EXPECT_THROW(action.begin(&m_watcher, L""), ActionException); // a tray runs
    SetBusy(CMiniLXAction::kTrayPaused, 1);
    action.begin(&m_watcher, L"");
    ASSERT_TRUE(Arrives("CSB", 3));
    Advance(5s);
    // Five more seconds bring no fourth command: the valves stay as they are until the abort,
    // which adds the last two bytes.
    EXPECT_EQ(m_peer->count("CSB"), 3u);
    EXPECT_EQ(m_watcher.Texts(), std::vector<std::wstring>{L"Evacuating Sample Cup"});
    action.abort();
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 5; }));
    {
        // The peer holds its lock while the hook takes valveLock, so the count is awaited first
        // and valveLock taken afterwards. Calling the peer with valveLock held would reverse the
        // order and could deadlock.
        std::lock_guard lock(valveLock);
        EXPECT_EQ(valves, (std::vector<int>{0x00, 0x80, 0x81, 0x00, 0x00}));
    }
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kTrayRun), 1);
}

TEST_F(ServiceActionTest, PurgeOpensTheChosenLinesThirtySecondsEach) {
    // The context is a sum of bits, 1 for A, 2 for B and 4 for C: 5 purges A and C, 6 purges B and
    // C. The expected bytes only gain bits until the close: for 7, 0x51 becomes 0x71 and then
    // 0x75, with a byte sent again where a step adds nothing new. The waits equal the number of
    // lines chosen.
    struct Case {
        std::wstring context;
        std::vector<int> valves;
        std::vector<std::wstring> statuses;
        int waits;
    } cases[] = {
        {L"5", {0x00, 0x50, 0x51, 0x75, 0x75, 0x00, 0x00}, {L"Purging Solvent A Line", L"Purging Solvent C Line"}, 2},
        {L"7",
         {0x00, 0x50, 0x51, 0x71, 0x71, 0x75, 0x75, 0x00, 0x00},
         {L"Purging Solvent A Line", L"Purging Solvent B Line", L"Purging Solvent C Line"},
         3},
        {L"4", {0x00, 0x50, 0x74, 0x75, 0x00, 0x00}, {L"Purging Solvent C Line"}, 1},
        {L"6", {0x00, 0x50, 0x70, 0x71, 0x75, 0x75, 0x00, 0x00}, {L"Purging Solvent B Line", L"Purging Solvent C Line"}, 2},
        // No line (or no number): the valves only open and close.
        {L"0", {0x00, 0x50, 0x00, 0x00}, {}, 0},
        {L"lines", {0x00, 0x50, 0x00, 0x00}, {}, 0},
    };
    Start(0);
    std::mutex valveLock;
    std::vector<int> valves;
    std::vector<HVXCMN::IClock::TimePoint> times;
    const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
        std::lock_guard lock(valveLock);
        if (code == "CSB") {
            valves.push_back(HexByte(hex, 0));
            times.push_back(m_clock->now());
        }
    });
    CPurgeSolventLinesAtn action(*m_driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        {
            // One hook and one action serve all the cases, so the record is emptied before each
            // begin.
            std::lock_guard lock(valveLock);
            valves.clear();
            times.clear();
        }
        m_watcher.texts.clear();
        const int finished = m_watcher.finished;
        const auto sent = m_peer->count("CSB");
        action.begin(&m_watcher, c.context);
        // Every selection sends three valve bytes before its first wait; without a line, all of them.
        ASSERT_TRUE(Arrives("CSB", sent + (c.waits ? 3 : c.valves.size())));
        ASSERT_TRUE(Await([&] { return m_watcher.finished > finished && !action.running(); }));
        // The watcher can hear of the end before the closing bytes have crossed the link, so the
        // test waits for the full number before it compares them.
        ASSERT_TRUE(Await([&] {
            std::lock_guard lock(valveLock);
            return valves.size() == c.valves.size();
        }));
        std::lock_guard lock(valveLock);
        EXPECT_EQ(valves, c.valves);
        EXPECT_EQ(m_watcher.Texts(), c.statuses);
        // Arrival times: the link's queue shifts each command by up to a poll period; the span counts
        // the waits.
        const auto span = times.back() - times.front();
        // The span runs from the first valve byte to the last. With two lines it must lie between
        // two purge times less a second and two and a half purge times, so a skipped or an extra
        // wait falls outside.
        EXPECT_GT(span, c.waits * CPurgeSolventLinesAtn::kPurgeTime - 1s);
        EXPECT_LT(span, c.waits * CPurgeSolventLinesAtn::kPurgeTime + CPurgeSolventLinesAtn::kPurgeTime / 2);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    }
    EXPECT_TRUE(m_services->reports().empty());
    // A list of numbers is refused, while the text without a number in the table above is accepted
    // and counts as no line.
    EXPECT_THROW(action.begin(&m_watcher, L"1,2"), ActionException);
    SetBusy(CMiniLXAction::kServiceView, 1);
    EXPECT_THROW(action.begin(&m_watcher, L"1"), ActionException);
}

TEST_F(ServiceActionTest, AStoppedPurgeSkipsTheOtherLinesAndClosesTheValves) {
    Start(0);
    std::mutex valveLock;
    std::vector<int> valves;
    const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
        std::lock_guard lock(valveLock);
        if (code == "CSB")
            valves.push_back(HexByte(hex, 0));
    });
    CPurgeSolventLinesAtn action(*m_driver);
    action.begin(&m_watcher, L"7");
    // The third byte is the one for line A, so the abort ten seconds later falls into the first
    // line's wait.
    ASSERT_TRUE(Arrives("CSB", 3));
    Advance(10s);
    action.abort();
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 5 && !action.running(); }));
    // Extra time in which a worker that had carried on would open line B; the exact list below
    // would then show its bytes.
    Advance(40s);
    std::lock_guard lock(valveLock);
    EXPECT_EQ(valves, (std::vector<int>{0x00, 0x50, 0x51, 0x00, 0x00}));
    EXPECT_EQ(m_watcher.Texts(), std::vector<std::wstring>{L"Purging Solvent A Line"});
}

// The third field of the context is read as bits. With 1 in it the cup stays and the wash starts
// directly; with 128 the wash is not counted, which adds 0x20 to the command: 0xD0 for 1 and 0xF0
// for 129. A plain 128 lacks the 1, so the cup is released first.
TEST_F(ServiceActionTest, WashContextsChooseTheCupAndTheCount) {
    struct Case {
        std::wstring context;
        bool valid;
        int cswBits; // A 0x80, B 0x40, no count 0x20, C 0x10 (the instrument has three solvents)
        bool cupReleased;
    } cases[] = {
        {L"2,0,1", true, 0xD0, false}, // the wash-tray worker's: counted, cup kept
        {L"0,0,129", true, 0xF0, false},
        {L"0,0,128", true, 0, true}, // the cup is released before the wash
        {L"0,0", false, 0, false},
        {L"0,0,", false, 0, false},
        {L"0,99,0", false, 0, false},
        {L"0,-1,0", false, 0, false},
    };
    Start(0);
    std::mutex lock;
    std::vector<int> csw;
    const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
        std::lock_guard guard(lock);
        if (code == "CSW")
            csw.push_back(HexByte(hex, 0));
    });
    {
        // Locks are taken from the outside in, the driver's data and then its tube. The pause is
        // set for every case, so the two that keep the cup show that they send no CRC in spite of
        // it.
        std::lock_guard data(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.pauseBeforeWash = true;
    }
    CWashAction action(*m_driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        if (!c.valid) {
            EXPECT_THROW(action.begin(&m_watcher, c.context), ActionException);
            continue;
        }
        const auto crcBefore = m_peer->count("CRC"), cswBefore = m_peer->count("CSW");
        action.begin(&m_watcher, c.context);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
        if (c.cupReleased) {
            ASSERT_TRUE(Arrives("CRC", crcBefore + 1));
        } else {
            ASSERT_TRUE(Arrives("CSW", cswBefore + 1));
            // Before the hook's lock: the peer calls the hook under its own.
            EXPECT_EQ(m_peer->count("CRC"), crcBefore);
            std::lock_guard guard(lock);
            // back() has an element here: the peer records a line and calls the hook under one
            // lock, so once the CSW is counted its byte is stored too.
            EXPECT_EQ(csw.back(), c.cswBits);
        }
        action.abort();
        ASSERT_TRUE(Await([&] { return !action.running(); }));
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
        std::lock_guard guard(lock);
        csw.clear();
    }
}

TEST_F(ServiceActionTest, ARinseFailingAtLevelOneSkipsTheWashAndIsReported) {
    Start(0);
    // The refusal is used up by the next C command, so it must be set after the start-up commands
    // and right before the action. Later commands are accepted again.
    m_peer->refuse = 1; // the first pull is refused
    CRinseAction action(*m_driver);
    action.setSampleID(L"S-7");
    action.begin(&m_watcher, L"0,4");
    ASSERT_TRUE(Await([&] { return m_watcher.begun >= 1; }));
    ASSERT_TRUE(Await([&] { return m_services->reports().size() == 2 && !action.running(); }));
    const auto reports = m_services->reports();
    // One failure gives two reports, in this order: the step that failed with its command, then
    // the action under its sample's name. The report counts positions from 1, so position 4 of the
    // context appears as sample 5.
    EXPECT_EQ(reports[0].reason, L"Pull Oil abort : Bad Command Response (CMP)");
    EXPECT_EQ(reports[1].reason, L"S-7 action aborted due to error.");
    EXPECT_EQ(reports[1].sample, 5);
    EXPECT_EQ(reports[1].level, 1);
    EXPECT_EQ(m_peer->count("CSW"), 0u);
    EXPECT_EQ(action.runResult(), -1);
    // After the failure the action is disabled, and the very context it accepted before is now
    // refused.
    EXPECT_TRUE(action.disabled());
    EXPECT_THROW(action.begin(&m_watcher, L"0,4"), ActionException);
}

TEST_F(ServiceActionTest, RinseStateLineAndContexts) {
    Start(0);
    CRinseAction action(*m_driver);
    // Tab-separated fields: the configured flag, the sample and the number of rinses, with a tab
    // at the end. getState has to give back the same text, that last tab included.
    action.setState(L"1\tS-12\t4\t");
    EXPECT_TRUE(action.configured());
    EXPECT_EQ(action.getSampleID(), L"S-12");
    EXPECT_EQ(action.Rinses(), 4);
    EXPECT_EQ(action.getState(), L"1\tS-12\t4\t");
    action.setState(L"0\tS-13"); // too few fields: no change
    EXPECT_EQ(action.getState(), L"1\tS-12\t4\t");
    // The first context lacks the position, the others give one below and one beyond the range.
    for (const wchar_t* context : {L"0", L"0,-1", L"0,40"})
        EXPECT_THROW(action.begin(nullptr, context), ActionException) << context;
}

TEST_F(ServiceActionTest, TrainingAtTheSetPointFollowsTheFirmwareAndSensors) {
    // Built with the driver's own payload function, so the table pins which trip point is chosen,
    // 250 or 550, and not how it is encoded.
    const std::string thin = " " + Hex(Payload::OpticalTripPoint(250.0));
    const std::string thick = " " + Hex(Payload::OpticalTripPoint(550.0));
    // The 1 in the context's third field puts a wash first. The first case, with 3 and a learned
    // sensor, skips CTS; the third, with 0, learns again although the sensor is learned. Firmware
    // and flagsB then decide the trip point, the first byte of CMP and whether anything follows
    // CIT at all: 02.20 stops there, and so never reports ADJUSTED.
    struct Case {
        std::wstring firmware;
        wchar_t flagsB;
        int target; // hundredths of a degree
        std::wstring context;
        bool learned; // at the target
        std::vector<std::string> log;
        std::vector<std::wstring> marks;
    } cases[] = {
        // Washed first; learning skipped where the sensor is learned.
        {L"02.35", 0x20, 4000, L"0,1,3", true,
         {"CSW", "CIT" + thin, "CMP 03", "COS", "CAT", "CSW"}, {L"ADJUSTED"}},
        {L"02.35", 0x20, 4000, L"0,1,2", false,
         {"CTS", "CIT" + thin, "CMP 03", "COS", "CAT", "CSW"}, {L"LEARNED", L"ADJUSTED"}},
        {L"02.35", 0x20, 2500, L"0,1,0", true,
         {"CTS", "CIT" + thick, "CMP 03", "COS", "CAT", "CSW"}, {L"LEARNED", L"ADJUSTED"}},
        // These firmwares set an optical trip point and nothing else.
        {L"02.20", 0x21, 2500, L"0,1,0", false, {"CTS", "CIT" + thin}, {L"LEARNED"}},
        {L"02.22", 0x21, 2500, L"0,1,0", false,
         {"CTS", "CIT" + thin, "CMP 03", "COS", "CAT", "CSW"}, {L"LEARNED", L"ADJUSTED"}},
        {L"02.22", 0x25, 2500, L"0,1,0", false,
         {"CTS", "CIT" + thin, "CMP 01", "COS", "CAT", "CSW"}, {L"LEARNED", L"ADJUSTED"}},
        {L"02.15", 0x21, 2500, L"0,1,0", false,
         {"CTS", "CIT" + thin, "CMP 01", "COS", "CAT", "CSW"}, {L"LEARNED", L"ADJUSTED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware.begin(), c.firmware.end()) + " " +
                     std::string(c.context.begin(), c.context.end()));
        // Fresh services before Start, which hands them to the new driver: otherwise a report from
        // an earlier case would count against this one.
        m_services = std::make_shared<RecordingServices>();
        Start(C_Viscometer::kFlagAMotorTray, c.firmware, c.flagsB);
        SetTarget(c.target);
        if (c.learned) {
            std::lock_guard lock(m_driver->Data());
            // The word carries the temperature's index in its high byte and 1 in its low byte. The
            // index comes from the driver's own conversion, so the entry matches the target
            // whatever the model's scale is.
            m_driver->Data().training[0] = std::uint16_t(m_driver->TemperatureToOffsetIndex(c.target / 100.0) << 8 | 1);
        }
        RunsProcedures();
        {
            std::lock_guard lock(m_logLock);
            // The script stays on the peer between cases, so the log may hold the last case's
            // commands and those of this start-up; the comparison must begin empty.
            m_log.clear();
        }
        Watcher watcher;
        auto action = CTrainSensorAction::Create(*m_driver);
        // The factory picks the class by the model's flags: without the low-temperature flag it
        // has to be the standard training.
        ASSERT_NE(dynamic_cast<CTrainSensors*>(action.get()), nullptr);
        BeginTraining(*action, watcher, c.context);
        // Training reserves the instrument with a flag of its own and leaves kServiceAction down.
        EXPECT_EQ(BusyFlag(CMiniLXAction::kSensorTraining), 1);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
        ASSERT_TRUE(Await([&] { return watcher.finished == 1 && !action->running(); }));
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(watcher.Marks({CTrainSensorAction::kLearned, CTrainSensorAction::kAdjusted}), c.marks);
        const auto texts = watcher.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), L"Preparing to train sensors."), c.context == L"0,1,3" ? 1 : 0);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kSensorTraining), 0);
        // A clean run reports nothing; anything found fails the test with its own text, which
        // tells more than a wrong count.
        for (const auto& report : m_services->reports())
            ADD_FAILURE() << std::string(report.reason.begin(), report.reason.end());
        // The action refers to the driver, so it is released before TearDown destroys that driver.
        action.reset();
        TearDown();
    }
}

TEST_F(ServiceActionTest, LowTemperatureTrainingVisitsEachTemperatureAndRestores) {
    // The fourth field is the soak time for the training: 60 is 0x3C, seen in the first CPT, and
    // the last CPT puts back 120, 0x78. Each listed temperature is visited twice, once to learn
    // and once to adjust, so two temperatures give four marks.
    struct Case {
        std::wstring context;
        std::vector<std::string> log;
        int marks;
    } cases[] = {
        {L"0,0,1,60,-20|-40|",
         {"CSW", "CPT 01003C003C00", "CTE -20", "CTS", "CTE -40", "CTS",
          // To the standby temperature for the pull, then each temperature again, and back.
          "CTE 30", "CIT " + Hex(Payload::OpticalTripPoint(250.0)), "CMP 01", "CTE -20", "COS", "CAT", "CTE -40",
          "COS", "CAT", "CTE 30", "CSW",
          // The tube's own test parameters.
          "CPT 010078007800"},
         4},
        // An empty list: only the return to the standby temperature and the wash.
        {L"0,0,0,60,", {"CPT 01003C003C00", "CTE 30", "CSW", "CPT 010078007800"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        Start(C_Viscometer::kFlagALowTemperature | C_Viscometer::kFlagAMotorTray);
        SetTarget(4000); // -5 degrees
        RunsProcedures();
        {
            std::lock_guard lock(m_logLock);
            m_log.clear();
        }
        Watcher watcher;
        auto action = CTrainSensorAction::Create(*m_driver);
        ASSERT_NE(dynamic_cast<CLTTrainSensors*>(action.get()), nullptr);
        BeginTraining(*action, watcher, c.context);
        ASSERT_TRUE(Await([&] { return watcher.finished == 1 && !action->running(); }));
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(int(watcher.Marks({CTrainSensorAction::kLearned, CTrainSensorAction::kAdjusted}).size()), c.marks);
        EXPECT_TRUE(m_services->reports().empty());
        action.reset();
        TearDown();
    }
}

TEST_F(ServiceActionTest, TrainingContexts) {
    Start(C_Viscometer::kFlagALowTemperature);
    CLTTrainSensors low(*m_driver);
    EXPECT_EQ(low.TrainingTime(), 120); // the tube's bulb 1 soak time until a context says otherwise
    // Five fields are needed, and each temperature counts only when closed by a "|". The list may
    // be empty, but the comma before it may not be missing: "0,0,0,60," is valid and "0,0,0,60" is
    // not.
    struct Case {
        std::wstring context;
        bool valid;
        int time;
        std::vector<double> temperatures;
    } cases[] = {
        {L"0,0,1,60,-20|-40|", true, 60, {-20, -40}},
        {L"0,0,0,45,25|30", true, 45, {25}}, // after the last "|": ignored
        {L"0,0,0,60,", true, 60, {}},
        {L"0,0,0,60", false, 0, {}},
        {L"0,0,0", false, 0, {}},
        {L"0,20,0,60,", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context.begin(), c.context.end()));
        EXPECT_EQ(low.parseContext(c.context), c.valid);
        if (c.valid) {
            EXPECT_EQ(low.TrainingTime(), c.time);
            EXPECT_EQ(low.Temperatures(), c.temperatures);
        } else {
            // A refused context must leave no temperatures behind that a later run could pick up.
            EXPECT_TRUE(low.Temperatures().empty());
        }
    }
    CTrainSensors standard(*m_driver);
    // The standard training takes three fields and no list; the second must lie within the
    // positions and the third may not be empty.
    for (const auto& [context, valid] : {std::pair{L"0,1,3", true}, {L"0,1", false}, {L"0,1,", false},
                                         {L"0,-1,0", false}, {L"0,20,0", false}})
        EXPECT_EQ(standard.parseContext(context), valid) << std::string(context, context + wcslen(context));
    EXPECT_EQ(CTrainSensorAction::GetActionName(*m_driver), L"Train Sensors Action");
    try {
        // Four fields, one short of what this class needs. The position is still read for the
        // report: 1 in the context becomes sample 2.
        low.begin(nullptr, L"0,1,0,60");
        FAIL();
    } catch (const ActionException& e) {
        EXPECT_EQ(e.getInfo().reason, L"Could not start action \"Train Sensors Action\" due to invalid context.");
        EXPECT_EQ(e.getInfo().level, 1);
        EXPECT_EQ(e.getInfo().sample, 2);
    }
}

// Three states in turn: a tray running unpaused refuses the training, a paused tray with a service
// action still refuses it, and a paused tray alone lets it begin.
TEST_F(ServiceActionTest, TrainingWaitsForAPausedTrayAndForServiceActions) {
    Start(0);
    CTrainSensors action(*m_driver);
    SetBusy(CMiniLXAction::kTrayRun, 1);
    try {
        action.begin(&m_watcher, L"0,1,0");
        FAIL();
    } catch (const ActionException& e) {
        EXPECT_EQ(e.getInfo().reason, L"\"Train Sensors Action\" is running.");
    }
    SetBusy(CMiniLXAction::kTrayPaused, 1);
    SetBusy(CMiniLXAction::kServiceAction, 1);
    EXPECT_THROW(action.begin(&m_watcher, L"0,1,0"), ActionException);
    SetBusy(CMiniLXAction::kServiceAction, 0);
    action.begin(&m_watcher, L"0,1,0");
    EXPECT_EQ(BusyFlag(CMiniLXAction::kSensorTraining), 1);
    action.abort();
    // The abort frees the training's flag before it returns, and the tray's flag is left to the
    // tray.
    EXPECT_EQ(BusyFlag(CMiniLXAction::kSensorTraining), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kTrayRun), 1);
}

// Two ways to cut a training short, on one action: a refused command, then an abort. In both the
// soak time and the standby temperature must be put back, as the CPT and CTE that end each log
// show.
TEST_F(ServiceActionTest, AFailedOrStoppedLowTemperatureTrainingStillRestores) {
    Start(C_Viscometer::kFlagALowTemperature | C_Viscometer::kFlagAMotorTray);
    SetTarget(4000);
    RunsProcedures();
    // Failed: the first soak-time command is refused.
    auto procedures = m_peer->OnCommandScript();
    m_peer->SetOnCommand([this, procedures, refused = false](const std::string& code, const std::string& hex,
                                                              std::string& s) mutable {
        // The ordinary script runs first, so the refused command is logged like the others. The
        // captured copy is needed because SetOnCommand replaces the script.
        procedures(code, hex, s);
        // std::exchange returns the old value, so the condition holds for the first CPT only. The
        // reply to that same command is built after the script returns and takes the refusal, so
        // the restoring CPT goes through.
        if (code == "CPT" && !std::exchange(refused, true))
            m_peer->refuse = 1;
    });
    auto action = CTrainSensorAction::Create(*m_driver);
    action->setSampleID(L"T-1");
    BeginTraining(*action, m_watcher, L"0,3,0,60,-20|");
    ASSERT_TRUE(Await([&] { return m_watcher.finished == 1 && !action->running(); }));
    // The refusal comes before any learning, so no CTS appears: the log goes straight from the
    // refused soak time to the restore.
    EXPECT_EQ(Log(), (std::vector<std::string>{"CPT 01003C003C00", "CPT 010078007800", "CTE 30"}));
    auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].reason, L"Train Tube Sensors action aborted due to error.");
    EXPECT_EQ(reports[1].sample, 4);
    EXPECT_EQ(reports[1].sampleID, L"T-1");
    EXPECT_EQ(reports[1].level, 1);
    EXPECT_TRUE(reports[1].archived);
    // Stopped while learning: the restore still runs, though the instrument is free at once.
    SetTarget(4000);
    {
        std::lock_guard lock(m_logLock);
        m_log.clear();
    }
    // Puts the instrument back to idle by hand, so the second training does not begin on a state
    // left by the first.
    m_peer->set([](std::string& s) { s[16] = 0; });
    BeginTraining(*action, m_watcher, L"0,3,0,60,-20|");
    // The first training never got as far as CTS, so a total of one means the second is now
    // learning.
    ASSERT_TRUE(Await([&] { return m_peer->count("CTS") == 1; }));
    // The order matters: the CTE to -20 has been acknowledged by now. Set any earlier, the
    // training itself would stick there and never reach CTS.
    m_peer->setUnanswered("CTE"); // holds the restore in its return to the standby temperature
    action->abort();
    // The flag is down although the restore is still under way. That is why the action must turn
    // down a new begin by itself: the flag no longer tells.
    EXPECT_EQ(BusyFlag(CMiniLXAction::kSensorTraining), 0);
    ASSERT_TRUE(Await([&] { return Log().size() == 5; }));
    EXPECT_EQ(Log(), (std::vector<std::string>{"CPT 01003C003C00", "CTE -20", "CTS", "CPT 010078007800", "CTE 30"}));
    // A new training waits for the restore to end; closing the action ends it.
    EXPECT_THROW(action->begin(&m_watcher, L"0,3,0,60,-20|"), ActionException);
    // The restore is still waiting for an answer that will not come, so destroying the action has
    // to end that wait.
    action.reset();
    // Still the two reports of the failed run: a training stopped on request adds none, not even
    // with its restore cut off.
    EXPECT_EQ(m_services->reports().size(), 2u);
}

} // namespace
} // namespace MINI_LX
