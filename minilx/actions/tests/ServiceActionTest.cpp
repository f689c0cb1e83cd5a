// The MiniLX's motor, evacuate-cup and rinse actions on their workers, against a scripted instrument
// behind a simulated serial port, in virtual time.

#include "framework/InterimPortManager.h"
#include "minilx/actions/CEvacuateCupAtn.h"
#include "minilx/actions/CMotorControlAction.h"
#include "minilx/actions/CMotorDemoAction.h"
#include "minilx/actions/CPurgeSolventLinesAtn.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"
#include "viscocommon/ActionException.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::RecordingServices;
using LX_41::test::RunVirtualTime;
using test::ScriptedMiniLX;
using test::Watcher;
using Busy = CMiniLXAction::BusyFlag;

int HexByte(const std::string& hex, std::size_t index) { return std::stoi(hex.substr(2 * index, 2), nullptr, 16); }

class ServiceActionTest : public ::testing::Test {
protected:
    void Start(wchar_t flagsA, const std::wstring& firmware = L"02.35") {
        if (m_driver)
            TearDown(); // a second instrument: the first one and its port go first
        static int port = 0;
        m_port = L"sMLXS" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.modelReply = std::wstring(L"1QMTMLX1") + flagsA + wchar_t(0x20) + firmware + L"SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        Advance(2s); // start-up commands and queries
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    void Advance(std::chrono::milliseconds span) { RunVirtualTime(*m_clock, span); }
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
        m_peer->SetOnCommand([](const std::string& code, const std::string& hex, std::string& s) {
            if (code == "CHM")
                s[17] = char(0x80);
            else if (code == "CPM")
                s[17] = char(0x80 | HexByte(hex, 1) << 5 | HexByte(hex, 0));
        });
    }
    std::vector<std::string> Sent(std::initializer_list<const char*> codes) {
        std::vector<std::string> sent;
        for (const std::string& line : m_peer->lines())
            if (std::find(codes.begin(), codes.end(), line) != codes.end())
                sent.push_back(line);
        return sent;
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedMiniLX> m_peer = std::make_shared<ScriptedMiniLX>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
    Watcher m_watcher;
};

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
        const auto before = Sent({"CHM", "CPM"}).size();
        std::unique_ptr<CMotorControlAction> action;
        if (c.demo)
            action = CMotorDemoAction::Create(*m_driver);
        else
            action = CMotorControlAction::Create(*m_driver);
        const int finished = m_watcher.finished;
        action->begin(&m_watcher, c.context);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
        ASSERT_TRUE(Await([&] { return m_watcher.finished > finished; }));
        ASSERT_TRUE(Await([&] { return !action->running(); }));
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
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceView), 1);
    action.reset();
    // Without the tray option there is no motor action.
    Start(0);
    EXPECT_EQ(CMotorControlAction::Create(*m_driver), nullptr);
    EXPECT_EQ(CMotorDemoAction::Create(*m_driver), nullptr);
}

TEST_F(ServiceActionTest, MotorAbortSendsCabAndClearsOnlyItsOwnFlag) {
    Start(0x01);
    m_peer->cup(true, 5, 0); // never at the target, never moving
    SetBusy(CMiniLXAction::kTrayRun, 1);
    auto action = CMotorControlAction::Create(*m_driver);
    action->begin(&m_watcher, L"0,3,2,0");
    ASSERT_TRUE(Await([&] { return m_peer->count("CPM") == 1; }));
    Advance(2s);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
    action->abort();
    EXPECT_EQ(m_watcher.finished, 1);
    ASSERT_TRUE(Await([&] { return m_peer->count("CAB") == 1; }));
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kTrayRun), 1); // the tray run's, not the action's
    EXPECT_EQ(action->runResult(), 0);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(ServiceActionTest, LinkLossEndsAMotorActionWithAnError) {
    Start(0x01);
    m_peer->cup(true, 5, 0);
    m_peer->SetOnCommand([](const std::string& code, const std::string&, std::string& s) {
        if (code == "CPM")
            s[16] = 26; // translating, and then silence
    });
    auto action = CMotorControlAction::Create(*m_driver);
    action->begin(&m_watcher, L"0,3,2,0");
    ASSERT_TRUE(Await([&] { return m_peer->count("CPM") == 1; }));
    Advance(2s);
    m_peer->silent = true;
    // The clock alone: the driver awaits replies that never come.
    for (int i = 0; i < 40 && action->running(); ++i)
        m_clock->advance(1s);
    EXPECT_FALSE(action->running());
    EXPECT_EQ(m_watcher.finished, 1);
    const auto reports = m_services->reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().reason.rfind(L"Motor Control Abort : Instrument Error", 0), 0u);
    EXPECT_EQ(action->runResult(), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
}

TEST_F(ServiceActionTest, EvacuateHoldsTheValvesOpenUntilStopped) {
    Start(0);
    std::vector<int> valves;
    std::mutex valveLock;
    const auto hook = m_peer->OnCommand([&](const std::string& code, const std::string& hex, std::string&) {
        std::lock_guard lock(valveLock);
        if (code == "CSB")
            valves.push_back(HexByte(hex, 0));
    });
    CEvacuateCupAtn action(*m_driver);
    SetBusy(CMiniLXAction::kTrayRun, 1);
    EXPECT_THROW(action.begin(&m_watcher, L""), ActionException); // a tray runs
    SetBusy(CMiniLXAction::kTrayPaused, 1);
    action.begin(&m_watcher, L"");
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 3; }));
    Advance(5s);
    EXPECT_EQ(m_peer->count("CSB"), 3u);
    EXPECT_EQ(m_watcher.Texts(), std::vector<std::wstring>{L"Evacuating Sample Cup"});
    action.abort();
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 5; }));
    {
        std::lock_guard lock(valveLock);
        EXPECT_EQ(valves, (std::vector<int>{0x00, 0x80, 0x81, 0x00, 0x00}));
    }
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    EXPECT_EQ(BusyFlag(CMiniLXAction::kTrayRun), 1);
}

TEST_F(ServiceActionTest, PurgeOpensTheChosenLinesThirtySecondsEach) {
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
            std::lock_guard lock(valveLock);
            valves.clear();
            times.clear();
        }
        m_watcher.texts.clear();
        const int finished = m_watcher.finished;
        action.begin(&m_watcher, c.context);
        ASSERT_TRUE(Await([&] { return m_watcher.finished > finished && !action.running(); }));
        ASSERT_TRUE(Await([&] {
            std::lock_guard lock(valveLock);
            return valves.size() == c.valves.size();
        }));
        std::lock_guard lock(valveLock);
        EXPECT_EQ(valves, c.valves);
        EXPECT_EQ(m_watcher.Texts(), c.statuses);
        // Arrival times: the link's queue shifts each command by up to a poll period.
        const auto span = times.back() - times.front();
        EXPECT_GT(span, c.waits * CPurgeSolventLinesAtn::kPurgeTime - 1s);
        EXPECT_LT(span, c.waits * CPurgeSolventLinesAtn::kPurgeTime + 3s);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    }
    EXPECT_TRUE(m_services->reports().empty());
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
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 3; }));
    Advance(10s);
    action.abort();
    EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 0);
    ASSERT_TRUE(Await([&] { return m_peer->count("CSB") == 5 && !action.running(); }));
    Advance(40s);
    std::lock_guard lock(valveLock);
    EXPECT_EQ(valves, (std::vector<int>{0x00, 0x50, 0x51, 0x00, 0x00}));
    EXPECT_EQ(m_watcher.Texts(), std::vector<std::wstring>{L"Purging Solvent A Line"});
}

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
        const auto crcBefore = m_peer->count("CRC");
        action.begin(&m_watcher, c.context);
        EXPECT_EQ(BusyFlag(CMiniLXAction::kServiceAction), 1);
        if (c.cupReleased) {
            ASSERT_TRUE(Await([&] { return m_peer->count("CRC") > crcBefore; }));
        } else {
            ASSERT_TRUE(Await([&] {
                std::lock_guard guard(lock);
                return !csw.empty();
            }));
            std::lock_guard guard(lock);
            EXPECT_EQ(csw.back(), c.cswBits);
            EXPECT_EQ(m_peer->count("CRC"), crcBefore);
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
    m_peer->refuse = 1; // the first pull is refused
    CRinseAction action(*m_driver);
    action.setSampleID(L"S-7");
    action.begin(&m_watcher, L"0,4");
    ASSERT_TRUE(Await([&] { return m_services->reports().size() == 2 && !action.running(); }));
    const auto reports = m_services->reports();
    EXPECT_EQ(reports[0].reason, L"Pull Oil abort : Bad Command Response (CMP)");
    EXPECT_EQ(reports[1].reason, L"S-7 action aborted due to error.");
    EXPECT_EQ(reports[1].sample, 5);
    EXPECT_EQ(reports[1].level, 1);
    EXPECT_EQ(m_peer->count("CSW"), 0u);
    EXPECT_EQ(action.runResult(), -1);
    EXPECT_TRUE(action.disabled());
    EXPECT_THROW(action.begin(&m_watcher, L"0,4"), ActionException);
}

TEST_F(ServiceActionTest, RinseStateLineAndContexts) {
    Start(0);
    CRinseAction action(*m_driver);
    action.setState(L"1\tS-12\t4\t");
    EXPECT_TRUE(action.configured());
    EXPECT_EQ(action.getSampleID(), L"S-12");
    EXPECT_EQ(action.Rinses(), 4);
    EXPECT_EQ(action.getState(), L"1\tS-12\t4\t");
    action.setState(L"0\tS-13"); // too few fields: no change
    EXPECT_EQ(action.getState(), L"1\tS-12\t4\t");
    for (const wchar_t* context : {L"0", L"0,-1", L"0,40"})
        EXPECT_THROW(action.begin(nullptr, context), ActionException) << context;
}

} // namespace
} // namespace MINI_LX
