// The MiniLX state machines against a scripted instrument behind a simulated serial port, in
// virtual time: the test steps each machine itself, as the action's runner would.

#include "appcore/instruments/ActionWatcher.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/actions/CMotorControlStateMachine.h"
#include "minilx/actions/CWashStateMachine.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/actions/SensorStateMachines.h"
#include "minilx/actions/TestStateMachines.h"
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

struct Condition : MachineStatusCondition {
    bool isMet(ActionRun&) override { return met; }
    std::atomic<bool> met{false};
};

class StateMachineTest : public ::testing::TestWithParam<int> {
protected:
    void Start(wchar_t flagsA) {
        static int port = 0;
        m_port = L"sMLXA" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.modelReply = std::wstring(L"1QMTMLX1") + flagsA + wchar_t(0x20) + L"02.35SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = m_peer;
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = C_Viscometer::Create(setup);
        m_driver->SetPromptHandler([this](unsigned id, bool show) { m_prompts.push_back(show ? int(id) : -1); });
        m_run = std::make_unique<ActionRun>(*m_driver, &m_watcher, nullptr, L"0,4");
        m_run->sampleIndex = 4;
        Advance(2s); // start-up commands and queries
    }
    void TearDown() override {
        m_run.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    void Advance(std::chrono::milliseconds span) { RunVirtualTime(*m_clock, span); }
    // One step of the runner, after the driver has polled what the peer was last told.
    bool Step(CStateMachine& machine) {
        Advance(600ms);
        return machine.step();
    }
    // Steps until the machine ends or the limit of steps; the number of steps taken.
    int RunOut(CStateMachine& machine, int limit = 40) {
        int steps = 1;
        while (Step(machine) && steps < limit)
            ++steps;
        return steps;
    }
    std::wstring FailureOf(CStateMachine& machine, int limit) {
        try {
            for (int i = 0; i < limit && machine.step(); ++i) {
            }
        } catch (const ActionException& e) {
            return e.getInfo().reason;
        }
        return L"(no failure)";
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<ScriptedMiniLX> m_peer = std::make_shared<ScriptedMiniLX>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
    Watcher m_watcher;
    std::unique_ptr<ActionRun> m_run;
    std::vector<int> m_prompts;
};

TEST_F(StateMachineTest, SetTemperatureWaitsForTheBathThroughAToleratedError) {
    Start(0);
    Condition bath;
    auto machine = CSetTargetTempStateMachine::Create(*m_run, 40.0, 0x100, &bath);
    EXPECT_TRUE(Step(*machine)); // CTE
    EXPECT_TRUE(Step(*machine)); // "TE"
    m_peer->error = CSetTargetTempStateMachine::kToleratedError;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Step(*machine));
    bath.met = true;
    EXPECT_FALSE(Step(*machine));
    EXPECT_EQ(m_peer->count("CTE"), 2u); // start-up and this one
}

TEST_F(StateMachineTest, ReadyOrEquilibratingTakesEquilibratingUnlessReadyOnly) {
    Start(0);
    struct Case {
        std::uint8_t status;
        bool readyOnly, met;
    } cases[] = {
        {0x02, true, true}, {0x08, true, false}, {0x08, false, true}, {0x0A, false, true}, {0x00, false, false},
    };
    for (const Case& c : cases) {
        m_peer->set([&](std::string& s) { s[15] = char(c.status); });
        Advance(1s);
        CInstrReadyOrInstrEquilibratingCondition condition(c.readyOnly);
        EXPECT_EQ(condition.isMet(*m_run), c.met) << int(c.status) << c.readyOnly;
    }
}

TEST_F(StateMachineTest, RefusalsTimeOutsAndInstrumentErrorsGiveTheirTexts) {
    Start(0);
    struct Case {
        std::function<std::unique_ptr<CStateMachine>(ActionRun&)> make;
        std::function<void(ScriptedMiniLX&)> script;
        std::wstring text;
        int level;
    } cases[] = {
        {[](ActionRun& r) { return CSetWashParamsStateMachine::Create(r, 0); }, [](ScriptedMiniLX& p) { p.refuse = 1; },
         L"Set Wash Params Abort : Bad Command Response (CPW)", 1},
        {[](ActionRun& r) { return CSetAdvParamsStateMachine::Create(r, 0); }, [](ScriptedMiniLX& p) { p.setUnanswered("CPR"); },
         L"Set Advanced Params Abort : Instrument Response Timeout (CPR)", 1},
        {[](ActionRun& r) { return CThermalSoakStateMachine::Create(r); }, [](ScriptedMiniLX& p) { p.set([](std::string& s) { s[15] = 0; }); },
         L"Thermal Soak Abort : Instrument not ready", 1},
        {[](ActionRun& r) { return CLearnSensorStateMachine::Create(r); }, [](ScriptedMiniLX&) {},
         L"Train Sensors Abort : Training Timeout", 1}, // never leaves idle
        {[](ActionRun& r) { return CSetTestParamsStateMachine::Create(r, nullptr, 0); }, [](ScriptedMiniLX& p) { p.tube(5); p.error = 0x21; },
         L"Instrument Error: 0x21", 0},
        {[](ActionRun& r) { return CSetTestParamsStateMachine::Create(r, nullptr, 0); }, [](ScriptedMiniLX& p) { p.tube(5); p.error = 0x61; },
         L"Set Test Params Abort : Instrument Error", 1},
    };
    for (auto& c : cases) {
        m_peer->set([](std::string& s) { s[15] = 0x02, s[16] = 0; });
        m_peer->setUnanswered({});
        auto machine = c.make(*m_run);
        c.script(*m_peer);
        try {
            for (int i = 0; i < 40 && Step(*machine); ++i) {
            }
            ADD_FAILURE() << "no failure: " << std::string(c.text.begin(), c.text.end());
        } catch (const ActionException& e) {
            if (c.level == 0)
                EXPECT_EQ(e.getInfo().reason, C_Viscometer::GetErrorText(0x21));
            else
                EXPECT_EQ(e.getInfo().reason, c.text);
            EXPECT_EQ(e.getInfo().level, c.level);
            EXPECT_EQ(e.getInfo().sample, 5);
            EXPECT_TRUE(e.getInfo().archived);
        }
    }
    // A time-out is not given before the command time-out has passed.
    m_peer->setUnanswered("CPW");
    auto machine = CSetWashParamsStateMachine::Create(*m_run, 0);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(Step(*machine)) << i;
    m_peer->setUnanswered({});
}

TEST_F(StateMachineTest, ATestRunsToItsEndWithTheHostsMeasurements) {
    Start(0);
    TestRunResult result;
    auto machine = CTestStateMachine::Create(*m_run, 4, 0, 0x0101, &result);
    EXPECT_TRUE(Step(*machine)); // CST
    m_peer->cup(false);
    EXPECT_TRUE(Step(*machine)); // "ST", cup down: prompt
    EXPECT_EQ(m_prompts, std::vector<int>{688});
    m_peer->cup(true);
    m_peer->tube(6, 7);
    EXPECT_TRUE(Step(*machine)); // cup up
    EXPECT_TRUE(Step(*machine)); // started
    m_peer->tube(3, 7);
    EXPECT_TRUE(Step(*machine)); // bulb 1
    m_peer->tube(9, 7);
    m_peer->reading(1, 40.0);
    EXPECT_TRUE(Step(*machine));
    m_peer->tube(9, 5); // middle sensor clear: host timing starts
    m_peer->reading(2, 40.2);
    EXPECT_TRUE(Step(*machine));
    Advance(10s);
    m_peer->reading(3, 40.1);
    EXPECT_TRUE(Step(*machine));
    m_peer->tube(0, 0);
    m_peer->set([](std::string& s) { s[12] = 0x12, s[13] = 0x34; });
    EXPECT_FALSE(Step(*machine));
    EXPECT_DOUBLE_EQ(result.effluxTime, 46.6);
    EXPECT_NEAR(result.meanTemperature, 40.1, 1e-9);
    EXPECT_GE(result.hostTime, 11000u);
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().currentBulb, 1);
    // Determination 1, with its timing.
    EXPECT_TRUE(std::any_of(m_watcher.texts.begin(), m_watcher.texts.end(),
                            [](const std::wstring& t) { return t.rfind(L"Drop Start - (1) 00:00:1", 0) == 0; }));
}

// The pull into the bulb, its over-draw and the draining after it have a bound of their own: the
// instrument bounds the pull alone by the Maximum Bulb Empty Time and stays at its bulb through what
// follows, so a pull that took that long is not ended there. An instrument that stays at its bulb past
// the bound ends the test with an error that names the time, long before the whole test's time; one
// that has gone on to the soak or the drop is not held to it.
TEST_F(StateMachineTest, AnInstrumentThatStaysAtItsBulbPastItsPullAndOverDrawEndsTheTest) {
    struct Case {
        std::uint8_t bulb, after; // the tube state held, then the one after 40 s (the same: stays)
        bool fails;
    };
    const Case cases[] = {{3, 3, true}, {4, 4, true}, {4, 8, false}, {3, 9, false}};
    Start(0);
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        ViscometerSettings& settings = m_driver->Data().tube;
        settings.maxBulbEmpty = settings.maxBulb1Fill = 20;
        // 10 s, or 10 % of at most 40 s
        settings.overDraw = {10, 4};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bulb) << " then " << int(c.after));
        m_peer->tube(0, 0);
        auto machine = CTestStateMachine::Create(*m_run, 4, 0, 1, nullptr);
        ASSERT_EQ(machine->BulbTimeout(), (20 + 10 + CTestStateMachine::kSettleSeconds) * 1250);
        EXPECT_TRUE(Step(*machine)); // CST
        m_peer->tube(6, 7);
        EXPECT_TRUE(Step(*machine)); // "ST"
        EXPECT_TRUE(Step(*machine)); // started
        m_peer->tube(c.bulb, 7);
        EXPECT_TRUE(Step(*machine)); // at the bulb
        // A pull of the whole Maximum Bulb Empty Time, its over-draw and the draining.
        Advance(40s);
        EXPECT_TRUE(Step(*machine));
        m_peer->tube(c.after, 7);
        EXPECT_TRUE(Step(*machine));
        Advance(36s);
        if (!c.fails) {
            EXPECT_TRUE(Step(*machine));
            continue;
        }
        try {
            Step(*machine);
            ADD_FAILURE() << "no failure";
        } catch (const ActionException& e) {
            EXPECT_EQ(e.getInfo().reason, L"Sample drop abort : The sample was not drawn into its bulb within the "
                                          L"Maximum Bulb Empty Time (20 s).");
            EXPECT_EQ(e.getInfo().level, 1);
            EXPECT_TRUE(e.getInfo().archived);
        }
    }
}

TEST_F(StateMachineTest, TestTimeOutFollowsTheTubeSettings) {
    ViscometerSettings tube;
    tube.maxBulb1Fill = 120, tube.soak = {600, 10}, tube.soakUnit = 0, tube.maxBulbEmpty = 60, tube.overDraw = {5, 8};
    EXPECT_EQ(CTestStateMachine::TestTimeout(tube, false), 980000);
    tube.ltSoakCount = 2, tube.ltSoakTime = {10, 700, 99}, tube.ltSoakUnit = {1, 0, 2};
    EXPECT_EQ(CTestStateMachine::TestTimeout(tube, true), (120 + 700 + 60 + 4) * 1250);
    tube.rinseA = {3, 2}, tube.rinseB = {2, 2}, tube.fillA = 20, tube.fillB = 25, tube.flushA = 10, tube.flushB = 12;
    tube.tipSoak = 5, tube.solventEmpty = 15, tube.airDry = 60, tube.cupEmpty = 10;
    EXPECT_EQ(CWashStateMachine::WashTimeout(tube, CWashStateMachine::kSolventA | CWashStateMachine::kSolventB), 478000);
}

TEST_F(StateMachineTest, AWashRunsToItsEndCountingRinses) {
    Start(0);
    auto machine = CWashStateMachine::Create(*m_run, CWashStateMachine::kSolventA | CWashStateMachine::kNoCount,
                                             CWashStateMachine::kPrompt);
    EXPECT_TRUE(Step(*machine)); // CSW
    m_peer->tube(11);
    EXPECT_TRUE(Step(*machine)); // "SW", cup up
    for (std::uint8_t state : {12, 16, 11})
    {
        m_peer->tube(state);
        EXPECT_TRUE(Step(*machine));
    }
    EXPECT_EQ(m_watcher.texts.back(), L"Measure Solvent A - (2)");
    m_peer->tube(0);
    EXPECT_FALSE(Step(*machine));
    EXPECT_EQ(m_peer->count("CRC"), 0u);
}

TEST_F(StateMachineTest, SensorLearningRunsToItsEnd) {
    Start(0);
    auto machine = CLearnSensorStateMachine::Create(*m_run);
    EXPECT_TRUE(Step(*machine)); // CTS
    m_peer->tube(19);
    EXPECT_TRUE(Step(*machine)); // "TS"
    EXPECT_TRUE(Step(*machine)); // started
    Advance(60s);
    m_peer->tube(0);
    EXPECT_TRUE(Step(*machine)); // ended: QLS next
    EXPECT_TRUE(Step(*machine));
    EXPECT_FALSE(Step(*machine)); // "LS"
    EXPECT_EQ(m_peer->count("QLS"), 2u); // start-up and this one
}

TEST_F(StateMachineTest, MotorsGoHomeOnceTheTrayIsEngaged) {
    Start(0x01);
    m_peer->cup(false, 3, 2);
    auto machine = CMotorControlStateMachine::Create(*m_run, -1, 0, 1);
    EXPECT_TRUE(Step(*machine)); // CHM
    EXPECT_TRUE(Step(*machine)); // "HM", tray out: prompt
    EXPECT_EQ(m_prompts, std::vector<int>{689});
    m_peer->cup(true, 3, 2);
    m_peer->tube(26);
    EXPECT_TRUE(Step(*machine)); // engaged
    EXPECT_TRUE(Step(*machine)); // moving
    m_peer->tube(0);
    m_peer->cup(true, 0, 0);
    EXPECT_FALSE(Step(*machine));
    EXPECT_EQ(m_prompts, (std::vector<int>{689, -1}));
    EXPECT_EQ(m_peer->count("CHM"), 1u);
}

TEST_F(StateMachineTest, WithoutTheTrayOptionTheMotorMachineHasNothingToDo) {
    Start(0);
    auto machine = CMotorControlStateMachine::Create(*m_run, 2, 1, 0);
    EXPECT_FALSE(Step(*machine));
    EXPECT_EQ(m_peer->count("CPM"), 0u);
}

TEST_F(StateMachineTest, AbortSendsCabAndTheRunnerStops) {
    Start(0);
    auto machine = CWashStateMachine::Create(*m_run, CWashStateMachine::kSolventA, 0);
    EXPECT_TRUE(Step(*machine));
    machine->abort();
    Advance(1s);
    EXPECT_EQ(m_peer->count("CAB"), 1u);
    EXPECT_FALSE(Step(*machine));
    // The runner: a stop of the run aborts the machine and throws the step code.
    m_run->stop();
    try {
        RunStateMachine(*m_run, CSetWashParamsStateMachine::Create(*m_run, 0), 7);
        ADD_FAILURE();
    } catch (int step) {
        EXPECT_EQ(step, 7);
    }
}

TEST_F(StateMachineTest, LinkLossEndsAMachineWithAnError) {
    Start(0);
    Condition bath;
    auto machine = CSetTargetTempStateMachine::Create(*m_run, 40.0, 0, &bath);
    EXPECT_TRUE(Step(*machine));
    EXPECT_TRUE(Step(*machine));
    m_peer->silent = true;
    // The clock alone: the driver awaits replies that never come.
    for (int i = 0; i < 25; ++i)
        m_clock->advance(1s);
    const std::wstring reason = FailureOf(*machine, 1);
    EXPECT_EQ(reason, L"Set Temperature Abort : Instrument Error (Communication loss abort)");
}

// Past the command time-out a busy instrument counts as having taken a command it did not
// acknowledge while it still answers; a silent one's last busy status does not.
TEST_F(StateMachineTest, ABusyInstrumentTakesAnUnacknowledgedCommandOnlyWhileItAnswers) {
    Start(0);
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        m_peer->tube(5);
        Advance(1s);
        ASSERT_EQ(m_driver->GetTubeStatus(), 5);
        m_peer->setUnanswered("CPR");
        m_peer->silent = silent;
        auto machine = CSetAdvParamsStateMachine::Create(*m_run, 0);
        std::wstring failure;
        int steps = 0;
        try {
            while (Step(*machine) && ++steps < 40) {
            }
        } catch (const ActionException& e) {
            failure = e.getInfo().reason;
        }
        EXPECT_LT(steps, 40);
        EXPECT_EQ(failure, silent ? L"Set Advanced Params Abort : Instrument Response Timeout (CPR)" : L"");
    }
}

TEST_F(StateMachineTest, DrainWaitsTheScaledTubeEmptyTime) {
    Start(0);
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.maxTubeEmpty = 50;
    }
    m_peer->tube(5, 7);
    auto machine = CManualDrainOilStateMachine::Create(*m_run);
    EXPECT_TRUE(Step(*machine)); // CMD
    EXPECT_TRUE(Step(*machine)); // "MD"
    m_peer->tube(5, 3);
    EXPECT_TRUE(Step(*machine)); // top clear
    m_peer->tube(5, 1);
    EXPECT_TRUE(Step(*machine)); // middle clear: timing
    Advance(7500ms);
    m_peer->tube(0, 0);
    EXPECT_TRUE(Step(*machine)); // lowest clear after 8000 ms: wait 4000 ms more
    int steps = RunOut(*machine);
    EXPECT_GE(steps, 6); // 4000 ms in steps of 600
    EXPECT_LE(steps, 8);
    EXPECT_EQ(m_watcher.texts.back(), L"Drain Tube");
}

} // namespace
} // namespace MINI_LX
