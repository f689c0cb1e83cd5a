/*
 * Runs small procedures, put together from a few typical states, on a bath controller and a
 * simulated instrument that share one virtual clock. A state's execute decides the course: it
 * returns the next state to move on, stay() to be executed again, or finishWith() to end the
 * procedure with an entry in the error queue. The fixture's run() starts a procedure, lets the
 * clock advance until the controller is idle, and records the published status on the way.
 * Durations are therefore exact and can be compared for equality. The last test checks the timer
 * that the waiting states rely on.
 */
#include "tlx60/emulator/ProcedureMachine.h"
#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/ProcedureTimer.h"

#include "tlx60/emulator/ManualClock.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/SimulatedInstrument.h"
#include "tlx60/emulator/StateController.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace E_TLX62;
using namespace std::chrono_literals;
using E_TLX60::State;
using StatePtr = std::shared_ptr<State>;

// ---- procedure states of the kinds the firmware procedures are made of

class StartHomeState : public ProcedureState {
public:
    // The second argument is the op code published for the state, which the homing test reads back
    // as 15.
    explicit StartHomeState(const StateMachineParams& params) : ProcedureState(params, 15) {}
    StatePtr execute(const StatePtr& next) override {
        const std::uint16_t code = m_params.instrument->homeTrayMotors(m_params.bath);
        // A nonzero code is a refusal by the motors and becomes the queue entry. Otherwise the
        // state moves on at once and leaves the waiting to its successor.
        return code != 0 ? finishWith(code, 1) : next;
    }
};

class WaitHomeState : public ProcedureState {
public:
    explicit WaitHomeState(const StateMachineParams& params) : ProcedureState(params, 15) {}
    StatePtr execute(const StatePtr& next) override {
        const MotorStatus status = m_params.instrument->getMotorStatus(m_params.bath, true);
        // Homed and idle must both hold; until then the state is executed again.
        return m_params.instrument->trayMotorsHomed(m_params.bath) && status.busy == 0 ? next : stay();
    }
};

// Sets the target and moves on without waiting for the bath to reach it.
class SetTargetState : public ProcedureState {
public:
    SetTargetState(const StateMachineParams& params, std::int32_t target)
        : ProcedureState(params), m_target(target) {}
    StatePtr execute(const StatePtr& next) override {
        m_params.instrument->setTargetTemperature(m_params.bath, m_target);
        return next;
    }

private:
    std::int32_t m_target;
};

// Waits until the bath has kept within its stored tolerance of the set point for 30 s.
class WaitStabilityState : public ProcedureState {
public:
    explicit WaitStabilityState(const StateMachineParams& params)
        : ProcedureState(params, 2), m_model(params.instrument->modelKey()), m_timer(makeTimer()) {}
    StatePtr execute(const StatePtr& next) override {
        BathSettings settings;
        // Read anew at each execution, so a tolerance changed during the wait takes effect. The
        // default of 20 gives 0.02 degree; without stored settings 0.05 applies.
        const double tolerance = m_model.getBathSettings(m_params.bath, settings)
                                     ? settings.equilibrationTolerance / 1000.0
                                     : 0.05;
        const double difference =
            std::fabs(m_params.instrument->getTargetTemperature(m_params.bath) / 1000.0 -
                      m_params.instrument->getBathTemperature(m_params.bath) / 1000.0);
        // The absolute difference counts, so a bath that is too warm fails the test just as one
        // that is too cold.
        if (difference < tolerance) {
            // The first execution within the tolerance arms the timer and the countdown; the
            // window counts from here and not from the start of the state.
            if (!m_running) {
                m_timer.setDurationMs(30'000);
                setCountdown(30);
                m_running = true;
                return stay();
            }
            // Tested before the countdown is updated, so the state ends without publishing 0 and
            // the last value seen is 1.
            if (m_timer.expired())
                return next;
            countDown();
        } else if (m_running) {
            // The timer restarts only when its duration changes. Without the change to 0, the
            // 30000 set on the next entry would be the same value, and the time spent before the
            // bath left the tolerance would still count.
            m_timer.setDurationMs(0);
            m_running = false;
            // A negative countdown stands for none, so the abandoned one is withdrawn.
            setCountdown(-1);
        }
        return stay();
    }

private:
    Model m_model;
    ProcedureTimer m_timer;
    bool m_running = false;
};

// Waits for a condition with a 2000 ms time-out armed at its first execution.
class WaitWithTimeoutState : public ProcedureState {
public:
    WaitWithTimeoutState(const StateMachineParams& params, std::function<bool()> condition)
        : ProcedureState(params), m_condition(std::move(condition)), m_timer(makeTimer()) {}
    StatePtr execute(const StatePtr& next) override {
        // States are built before the procedure runs. Arming the timer in the constructor would
        // charge this state with the time its predecessors take.
        if (!m_timerStarted) {
            m_timer.setDurationMs(2000);
            m_timerStarted = true;
        }
        // The condition comes before the time-out, so one that becomes true exactly at 2000 ms
        // still succeeds.
        if (m_condition())
            return next;
        // bathCode() adds the part that depends on the bath: for bath 0, 0x0D becomes the 0x400D
        // expected below.
        return m_timer.expired() ? finishWith(bathCode(0x0D), 1) : stay();
    }

private:
    std::function<bool()> m_condition;
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

class StartWashState : public ProcedureState {
public:
    StartWashState(const StateMachineParams& params, const WashParams& wash)
        : ProcedureState(params), m_wash(wash) {}
    StatePtr execute(const StatePtr& next) override {
        const E_TLX60::CommandResult result = m_params.instrument->sendWashParams(m_params.bath, m_wash);
        // Refused parameters end the procedure with the instrument's own code and level, before
        // any wash is started.
        if (result.code != 0)
            return finishWith(result.code, result.level);
        m_params.instrument->startWash(m_params.bath, 0);
        return next;
    }

private:
    WashParams m_wash;
};

// Watches nothing but the washing flag. A fault during the wash is not looked for here; it ends
// the procedure from outside, as the bath fault test shows.
class WaitWashState : public ProcedureState {
public:
    explicit WaitWashState(const StateMachineParams& params) : ProcedureState(params) {}
    StatePtr execute(const StatePtr& next) override {
        return m_params.instrument->getActivityFlags(m_params.bath).washing ? stay() : next;
    }
};

// Gives a procedure a step that reads the store and ignores the answer, so that an exception from
// the model is the one thing that can go wrong in it.
class ReadSettingsState : public ProcedureState {
public:
    explicit ReadSettingsState(const StateMachineParams& params) : ProcedureState(params) {}
    StatePtr execute(const StatePtr& next) override {
        BathSettings settings;
        Model(m_params.instrument->modelKey()).getBathSettings(m_params.bath, settings);
        return next;
    }
};

class TestProcedure : public ProcedureMachine {
public:
    TestProcedure(const StateMachineParams& params, std::initializer_list<StatePtr> states)
        : ProcedureMachine(params, "TestProcedureSM", true) {
        // The order of the list is the order of execution: each state is handed its successor as
        // next.
        for (const StatePtr& state : states)
            addState(state);
    }
};

// ---- fixture: a simulated instrument in virtual time with one bath controller

class ProcedurePatternTest : public ::testing::Test {
protected:
    void SetUp() override {
        emulator_test::useFreshRegistry();
        m_clock = std::make_shared<ManualClock>();
        m_instrument = std::make_unique<SimulatedInstrument>(
            std::make_shared<ModelKey>(ModelKey::forAddress('3')), m_clock);
        // The parameters hold plain pointers to the fixture's members. States and procedures copy
        // them, so these must not outlive the fixture.
        m_params = StateMachineParams{m_instrument.get(), &m_controller, &m_queue, 0, {}};
    }

    // Starts the procedure as a starter does and runs it to its end; answers the virtual time it took.
    std::chrono::steady_clock::duration run(const std::shared_ptr<TestProcedure>& procedure,
                                            std::chrono::steady_clock::duration limit = 10min) {
        const auto start = m_clock->now();
        EXPECT_TRUE(m_controller.start(procedure));
        m_instrument->pushActivity(m_params.bath, procedure);
        EXPECT_TRUE(emulator_test::runController(*m_clock, m_controller, limit, [&] {
            // Records the status together with the time since this run began. The list is not
            // cleared between runs, so a second run in the same test would add to it with times
            // starting from 0 again.
            m_published.emplace_back(m_clock->now() - start, m_controller.status());
            return !m_controller.busy();
        }));
        return m_clock->now() - start;
    }

    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<SimulatedInstrument> m_instrument;
    E_TLX60::StateController m_controller;
    E_TLX60::ErrorQueue m_queue;
    StateMachineParams m_params;
    std::vector<std::pair<std::chrono::steady_clock::duration, E_TLX60::ControllerStatus>> m_published;
};

TEST_F(ProcedurePatternTest, HomingTakesFourteenSeconds) {
    auto procedure = std::make_shared<TestProcedure>(
        m_params, std::initializer_list<StatePtr>{std::make_shared<StartHomeState>(m_params),
                                                  std::make_shared<WaitHomeState>(m_params)});
    EXPECT_EQ(run(procedure), 14s);
    EXPECT_TRUE(m_queue.empty());
    EXPECT_TRUE(m_instrument->trayMotorsHomed(0));
    // The op code of the last state stays visible after the procedure has ended.
    EXPECT_EQ(m_controller.status().opCode, 15);
}

TEST_F(ProcedurePatternTest, RampToTwentyDegreesReachesStability) {
    auto procedure = std::make_shared<TestProcedure>(
        m_params, std::initializer_list<StatePtr>{std::make_shared<SetTargetState>(m_params, 20000),
                                                  std::make_shared<WaitStabilityState>(m_params)});
    // 40 ramp steps of half a second, then the 30 s stability window.
    EXPECT_EQ(run(procedure), 50s);
    EXPECT_TRUE(m_queue.empty());
    EXPECT_EQ(m_instrument->getBathTemperature(0), 20000);

    // The window's countdown is published from 30 on and drops one whole second at a time.
    std::vector<std::pair<std::chrono::steady_clock::duration, std::int32_t>> countdowns;
    // Keeps the first publication of each countdown value, since the same value may be published
    // several times within a second.
    for (const auto& [at, status] : m_published) {
        if (status.opCode == 2 && status.countdown >= 0 &&
            (countdowns.empty() || countdowns.back().second != status.countdown))
            countdowns.emplace_back(at, status.countdown);
    }
    // The values run from 30 down to 1. The window is over when 0 would be due, so there are 30
    // and not 31.
    ASSERT_EQ(countdowns.size(), 30u);
    for (std::int32_t k = 0; k < 30; ++k) {
        // The bath arrives after 20 s, where 30 appears; the 1 follows at 49 s, and the procedure
        // ends at 50 s.
        EXPECT_EQ(countdowns[k].first, 20s + std::chrono::seconds(k));
        EXPECT_EQ(countdowns[k].second, 30 - k);
    }
}

// A time-out of 2000 ms must strike at exactly 2 s and not one clock step later, while a condition
// that holds from the start costs no time and queues nothing.
TEST_F(ProcedurePatternTest, WaitTimeOutIsTestedWithAtLeast) {
    const struct {
        const char* name;
        bool holds;
        std::chrono::steady_clock::duration took;
        E_TLX60::ErrorQueue queue;
    } rows[] = {
        {"condition already holds", true, 0s, {}},
        {"condition never holds", false, 2s, {{0x400D, 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so an entry left by one row would spoil the comparison of
        // the next.
        m_queue.clear();
        auto procedure = std::make_shared<TestProcedure>(
            m_params, std::initializer_list<StatePtr>{
                          std::make_shared<WaitWithTimeoutState>(m_params, [&] { return row.holds; })});
        EXPECT_EQ(run(procedure), row.took);
        EXPECT_EQ(m_queue, row.queue);
    }
}

TEST_F(ProcedurePatternTest, BathFaultEndsTheRunningProcedure) {
    WashParams wash = Model::defaultWashParams();
    wash[4] = 2; // two rinses with solvent 0
    wash[7] = 1; // the first rinse may take 1 s, but it takes 3 s
    auto procedure = std::make_shared<TestProcedure>(
        m_params, std::initializer_list<StatePtr>{std::make_shared<StartWashState>(m_params, wash),
                                                  std::make_shared<WaitWashState>(m_params)});
    // The limit has to be exceeded, not just reached: at 1 s the rinse is still in order, and the
    // fault comes one microsecond later. The timer of the waiting states differs in this, as it
    // expires on reaching its duration.
    EXPECT_EQ(run(procedure), 1s + 1us);
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{0x4012, 1}}));
    // The fault also stops the wash itself, although neither of the two rinses was completed.
    EXPECT_EQ(m_instrument->getActivityFlags(0).washing, 0);
}

TEST_F(ProcedurePatternTest, ModelFailureEndsTheProcedureAndIsLogged) {
    // Discards what was logged earlier, so that the count below covers this procedure alone.
    emulator_test::g_sink->take();
    Model model(m_instrument->modelKey());
    model.selectBath(0);
    // Stores text where the bath settings need a number, which makes the model raise inside
    // execute.
    model.setValue(Model::valueName(ModelValueId::CurrentTemperature), std::wstring(L"hot"));
    auto failing = std::make_shared<TestProcedure>(
        m_params, std::initializer_list<StatePtr>{std::make_shared<ReadSettingsState>(m_params)});
    run(failing);
    EXPECT_EQ(m_queue, (E_TLX60::ErrorQueue{{E_TLX60::StateMachine::kFailureCode, 1}}));
    EXPECT_EQ(emulator_test::g_sink->take().size(), 1u);
    // The exception ends the procedure with the general failure code but is not fatal, so the
    // controller accepts the homing that follows.
    EXPECT_FALSE(m_controller.fatalLatched());
    // The bath goes on working for the next procedure.
    auto homing = std::make_shared<TestProcedure>(
        m_params, std::initializer_list<StatePtr>{std::make_shared<StartHomeState>(m_params),
                                                  std::make_shared<WaitHomeState>(m_params)});
    EXPECT_EQ(run(homing), 14s);
}

TEST(ProcedureTimerTest, DurationRestartsTheTimerOnlyWhenItChanges) {
    ManualClock clock;
    ProcedureTimer timer(clock);
    const auto origin = clock.now();
    EXPECT_TRUE(timer.expired()); // duration 0
    timer.setDurationMs(2000);
    clock.advanceTo(origin + 1500ms);
    timer.setDurationMs(2000); // the same: the start stays
    // Elapsed time is in microseconds, so this is 1.5 s. A restart by the second call would give
    // 0.
    EXPECT_EQ(timer.elapsed(), 1'500'000);
    clock.advanceTo(origin + 2s - 1us);
    EXPECT_FALSE(timer.expired());
    clock.advanceTo(origin + 2s);
    EXPECT_TRUE(timer.expired());
    timer.setDurationMs(3000); // changed: restarted now
    EXPECT_EQ(timer.elapsed(), 0);
    // The new duration counts from the change at 2 s, which puts the deadline at 5 s and not at 3
    // s.
    EXPECT_EQ(timer.deadline(), origin + 5s);
}

} // namespace
