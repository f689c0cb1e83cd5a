/*
 * Runs a StateController through scripted cases and compares what happened with an expected text.
 * Short tokens describe each machine's states, and the states, the machines and the test loop
 * append to one shared Trace, so the order of events across machines can be compared as a single
 * string. A case is a list of actions played in order against a new controller; errors that
 * machines leave behind gather in a separate queue that must match exactly, order included. Two
 * further tests cover states that throw and the moment at which the controller wants its next
 * step. No clock runs here: time passes only as calls to step().
 */
#include "tlx60/emulator/StateController.h"
#include "tlx60/emulator/State.h"
#include "tlx60/emulator/StateMachine.h"

#include "EmulatorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

namespace {

using namespace E_TLX60;
using emulator_test::g_sink;

// What the machines and states of a case did, in order: "A0" state 0 of machine A executed,
// "A!" machine A ended, "+A"/"-A" start accepted/refused, "|253" the controller's operation code.
using Trace = std::vector<std::string>;

// A state scripted by a token: "<stays>" stays that many times, then advances; "<stays>/<opcode>"
// also publishes the operation code; "e<hex>" ends the machine with that code at level 1;
// "x" raises a registry failure (code 5); "r" raises a standard exception.
class ScriptState : public State {
public:
    // The first character picks the form, so numbers have to start with a digit. Text that
    // std::stoi or std::stoul cannot read throws while the machine is being built, before the
    // controller sees it.
    ScriptState(std::string label, const std::string& token, Trace& trace)
        : m_label(std::move(label)), m_trace(trace) {
        if (token[0] == 'e') {
            m_code = std::uint32_t(std::stoul(token.substr(1), nullptr, 16));
        } else if (token == "x" || token == "r") {
            m_raise = token[0];
        } else {
            // "0/7" splits into no stays and operation code 7. Without a slash, find() gives npos,
            // substr() takes the whole token and m_opCode keeps the value the base class gave it,
            // which the cases treat as "publishes nothing".
            const auto slash = token.find('/');
            m_stays = std::stoi(token.substr(0, slash));
            if (slash != std::string::npos)
                m_opCode = std::uint8_t(std::stoi(token.substr(slash + 1)));
        }
    }

    // The return value steers the machine: the state itself means stay, next means advance, and an
    // empty pointer with the error fields set means end with an error.
    std::shared_ptr<State> execute(const std::shared_ptr<State>& next) override {
        // Recorded before anything can throw or fail, so a state that ends its machine still shows
        // up: "e4020" gives "A0 A!".
        m_trace.push_back(m_label);
        if (m_raise == 'x')
            BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("registry failed") << HVXCMN::tagErrorCode(5));
        if (m_raise == 'r')
            throw std::runtime_error("broken state");
        // Zero stands for no error, so a token of "e0" would act like a plain state without stays.
        if (m_code != 0) {
            m_errorCode = m_code;
            m_errorLevel = 1;
            m_fatal = isFatalErrorCode(m_code);
            return {};
        }
        // The test looks at the old value and then counts down, so "2" runs three times: it
        // returns itself at 2 and at 1, and moves on at 0.
        if (m_stays-- > 0)
            return shared_from_this();
        return next;
    }

private:
    std::string m_label;
    // The same list the machine and the test write to; a private copy would lose the order between
    // them.
    Trace& m_trace;
    int m_stays = 0;
    std::uint32_t m_code = 0;
    char m_raise = 0;
};

// A machine whose states come from a space-separated script and which notes its own end in the
// trace.
class ScriptMachine : public StateMachine {
public:
    // The label is for the trace alone, while the name is what the controller compares. Two
    // machines can thus share the name "T" and still be told apart as A1 and A2.
    ScriptMachine(const std::string& label, const std::string& name, const std::string& states,
                  bool abortable, std::vector<std::string> allowed, IStateController* controller,
                  ErrorQueue* queue, Trace& trace)
        : StateMachine(name, controller, queue, abortable, std::move(allowed)), m_label(label),
          m_trace(trace) {
        std::istringstream tokens(states);
        std::string token;
        // State labels are the machine label plus the index, so state 0 of machine "A1" reads
        // "A10". An empty script adds no state at all, which one case uses on purpose.
        for (int index = 0; tokens >> token; ++index)
            addState(std::make_shared<ScriptState>(label + std::to_string(index), token, trace));
    }
    // The cases expect this entry however the machine ends: past its last state, by an error, by a
    // stop or abort, or replaced by a machine of the same name.
    void onFinished() override { m_trace.push_back(m_label + "!"); }

private:
    std::string m_label;
    Trace& m_trace;
};

// One action of a case.
struct Action {
    enum Kind { Start, Step, Status, SetError, RequestStop, Abort };
    explicit Action(Kind what) : kind(what) {}

    Kind kind;
    std::string label;     // Start: trace label; SetError: the machine
    std::string name;      // Start: machine name (defaults to the label)
    std::string states;    // Start
    bool abortable = true; // Start
    // Start: machine names, not trace labels, that may be started while this machine is current.
    std::vector<std::string> allowed;
    int count = 1;           // Step: how many
    std::uint32_t code = 0;  // SetError
    bool expectStop = false; // RequestStop: expected result
};

Action start(std::string label, std::string states, std::vector<std::string> allowed = {},
             bool abortable = true, std::string name = {}) {
    Action action(Action::Start);
    // Has to come before the label is moved from on the next line, or the default name would be
    // taken from an emptied string.
    action.name = name.empty() ? label : name;
    action.label = std::move(label);
    action.states = std::move(states);
    action.allowed = std::move(allowed);
    action.abortable = abortable;
    return action;
}
Action steps(int count) {
    Action action(Action::Step);
    action.count = count;
    return action;
}
Action status() {
    return Action(Action::Status);
}
Action setError(std::string label, std::uint32_t code) {
    Action action(Action::SetError);
    action.label = std::move(label);
    action.code = code;
    return action;
}
// The expected answer travels with the action, because the result of a stop request is checked on
// the spot and leaves nothing in the trace.
Action requestStop(bool expected) {
    Action action(Action::RequestStop);
    action.expectStop = expected;
    return action;
}
Action abortCurrent() {
    return Action(Action::Abort);
}

// One row of the table: the actions, then the whole trace and the whole error queue they must
// leave. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct Case {
    const char* name;
    std::vector<Action> script;
    std::string trace;
    ErrorQueue queue;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct. It has to stay in the namespace of Case to be found.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

std::string joined(const Trace& trace) {
    std::string text;
    for (const std::string& entry : trace)
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

class StateControllerRules : public ::testing::TestWithParam<Case> {};

TEST_P(StateControllerRules, FollowTheScript) {
    const Case& c = GetParam();
    StateController controller;
    ErrorQueue queue;
    Trace trace;
    // Lets a later SetError reach a machine by its label. A label that was never started makes
    // at() throw and fails the case.
    std::map<std::string, std::shared_ptr<ScriptMachine>> machines;
    for (const Action& action : c.script) {
        switch (action.kind) {
        case Action::Start: {
            auto machine =
                std::make_shared<ScriptMachine>(action.label, action.name, action.states, action.abortable,
                                                action.allowed, &controller, &queue, trace);
            machines[action.label] = machine;
            // start() runs before the entry is added, so whatever it causes is listed first: in
            // "+A1 A10 A1! +A2" the old machine ended inside the call that accepted the new one.
            trace.push_back((controller.start(machine) ? "+" : "-") + action.label);
            break;
        }
        case Action::Step:
            for (int i = 0; i < action.count; ++i)
                controller.step();
            break;
        case Action::Status:
            trace.push_back("|" + std::to_string(controller.status().opCode));
            break;
        case Action::SetError:
            machines.at(action.label)->setError(action.code, 1);
            break;
        case Action::RequestStop:
            EXPECT_EQ(controller.requestStop(), action.expectStop);
            break;
        case Action::Abort:
            controller.abortCurrent();
            break;
        }
    }
    EXPECT_EQ(joined(trace), c.trace);
    EXPECT_EQ(queue, c.queue);
}

// In the first row the status is 255 before the first step and 253 from then on, even right after
// the step that ends the machine; one more step brings back 255. The fatal rows differ in the high
// bits: 0xC020 (bits 15 and 14) and 0xA001 (15 and 13) make the controller refuse B, while 0x8001
// and 0x4020 do not.
const Case kCases[] = {
    {"ThreeStatesEndOnTheThirdStep",
     {start("A", "0 0 0"), status(), steps(1), status(), steps(2), status(), steps(1), status()},
     "+A |255 A0 |253 A1 A2 A! |253 |255",
     {}},
    {"StateErrorIsQueuedAndTheControllerTakesNewWork",
     {start("A", "e4020"), steps(1), status(), steps(1), status(), start("B", "0"), steps(1)},
     "+A A0 A! |255 |255 +B B0 B!",
     {{0x4020, 1}}},
    {"FatalErrorLatches",
     {start("A", "eC020"), steps(1), status(), steps(1), status(), start("B", "0"), steps(1), status()},
     "+A A0 A! |254 |254 -B |254",
     {{0xC020, 1}}},
    {"FatalWithBits15And13", {start("A", "eA001"), steps(1), start("B", "0")}, "+A A0 A! -B", {{0xA001, 1}}},
    {"BitFifteenAloneIsNotFatal",
     {start("A", "e8001"), steps(1), start("B", "0"), steps(1)},
     "+A A0 A! +B B0 B!",
     {{0x8001, 1}}},
    {"ReportedErrorEndsTheMachineAtItsNextStep",
     {start("A", "9"), steps(1), setError("A", 0x2025), steps(1), status()},
     "+A A0 A! |255",
     {{0x2025, 1}}},
    {"NestedMachineSuspendsAndResumesWhereItStopped",
     {start("A", "0 2 0", {"B"}), steps(2), start("B", "0 0"), steps(7)},
     "+A A0 A1 +B B0 B1 B! A1 A1 A2 A!",
     {}},
    {"UnlistedMachineIsRefusedWhileBusy", {start("A", "3"), start("B", "0"), steps(1)}, "+A -B A0", {}},
    {"SameNameReplacesTheCurrentMachineWithoutError",
     {start("A1", "5", {"T"}, false, "T"), steps(1), start("A2", "0", {}, true, "T"), steps(2)},
     "+A1 A10 A1! +A2 A20 A2!",
     {}},
    {"SameNameRestartKeepsTheSuspendedMachine",
     {start("X", "0 1 0", {"T"}), steps(2), start("T1", "9", {"T"}, true, "T"), steps(1),
      start("T2", "0", {}, true, "T"), steps(6)},
     "+X X0 X1 +T1 T10 T1! +T2 T20 T2! X1 X2 X!",
     {}},
    {"StopRequestEndsAnAbortableMachineWithoutError",
     {start("A", "9"), steps(1), requestStop(true), steps(1), status()},
     "+A A0 A! |253",
     {}},
    {"StopRequestLeavesAnUnabortableMachineRunning",
     {start("A", "3", {}, false), steps(1), requestStop(false), steps(4)},
     "+A A0 A0 A0 A0 A!",
     {}},
    {"StopRequestOnAnIdleControllerIsGranted", {requestStop(true), steps(1), status()}, "|255", {}},
    {"SuspendedMachineMarkedForStopEndsWhenItResumes",
     {start("X", "0 5", {"B"}), steps(1), start("B", "1", {}, false), requestStop(false), steps(3)},
     "+X X0 +B B0 B0 B! X!",
     {}},
    {"AbortCurrentEndsEvenAnUnabortableMachine",
     {start("A", "9", {}, false), steps(1), abortCurrent(), status()},
     "+A A0 A! |253",
     {}},
    {"UnpublishedOperationCodeKeepsTheStatus",
     {start("A", "0/7 0 1/9"), steps(1), status(), steps(1), status(), steps(1), status()},
     "+A A0 |7 A1 |7 A2 |9",
     {}},
    {"MachineWithoutStatesEndsAtOnceWithoutError",
     {start("A", ""), steps(1), status(), steps(1), status()},
     "+A A! |253 |255",
     {}},
    {"ErrorsQueueInTheOrderMachinesEnd",
     {start("A", "1 e4021", {"B"}), steps(1), start("B", "e2022"), steps(4)},
     "+A A0 +B B0 B! A0 A1 A!",
     {{0x2022, 1}, {0x4021, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Table, StateControllerRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A state that raises: the procedure ends with an error of level 1 and the failure is logged;
// nothing escapes the controller's step.
TEST(StateControllerFailures, StateExceptionsEndTheMachineAndAreLogged) {
    struct Row {
        const char* token;
        ErrorEntry expected;
    };
    // Code 5 is the one attached to the exception that "x" throws; a plain std::runtime_error
    // carries no code, so the machine's general failure code is expected.
    for (const Row& row : {Row{"x", {5, 1}}, Row{"r", {StateMachine::kFailureCode, 1}}}) {
        SCOPED_TRACE(row.token);
        // Drops earlier log entries, so that the count of one at the end belongs to this row.
        g_sink->take();
        StateController controller;
        ErrorQueue queue;
        Trace trace;
        auto machine = std::make_shared<ScriptMachine>("A", "A", row.token, true, std::vector<std::string>{},
                                                       &controller, &queue, trace);
        ASSERT_TRUE(controller.start(machine));
        EXPECT_NO_THROW(controller.step());
        EXPECT_EQ(joined(trace), "A0 A!");
        EXPECT_EQ(queue, ErrorQueue{row.expected});
        EXPECT_FALSE(controller.fatalLatched());
        EXPECT_FALSE(controller.busy());
        EXPECT_EQ(g_sink->take().size(), 1u);
    }
}

// The controller tells its loop when to step again: at once after a start or a move, at a state's
// requested moment while it waits, never while idle.
TEST(StateControllerSchedule, NextStepTimeFollowsTheMachine) {
    using TimePoint = IStateController::TimePoint;
    const TimePoint later = TimePoint() + std::chrono::hours(5);

    // Asks for the same moment on each of its two waits and then advances, so the third step ends
    // the machine.
    class WaitingState : public State {
    public:
        WaitingState(IStateController& controller, TimePoint when) : m_controller(controller), m_when(when) {}
        std::shared_ptr<State> execute(const std::shared_ptr<State>& next) override {
            if (m_waits-- > 0) {
                m_controller.requestStepAt(m_when);
                return shared_from_this();
            }
            return next;
        }

    private:
        IStateController& m_controller;
        TimePoint m_when;
        int m_waits = 2;
    };
    class Machine : public StateMachine {
    public:
        // Has no error queue, since this machine is not expected to fail.
        explicit Machine(StateController& controller) : StateMachine("M", &controller, nullptr, true, {}) {}
        void onFinished() override {}
    };

    StateController controller;
    EXPECT_EQ(controller.nextStepTime(), TimePoint::max());
    auto machine = std::make_shared<Machine>(controller);
    machine->addState(std::make_shared<WaitingState>(controller, later));
    ASSERT_TRUE(controller.start(machine));
    // The earliest possible time means "step at once", the latest one "nothing to do".
    EXPECT_EQ(controller.nextStepTime(), TimePoint::min());
    controller.step();
    EXPECT_EQ(controller.nextStepTime(), later);
    controller.step();
    EXPECT_EQ(controller.nextStepTime(), later);
    controller.step(); // advances past the last state: the machine ends
    // The ended machine still calls for one more step, and only that step brings the controller to
    // idle. It is the same extra step that turns 253 into 255 in the table.
    EXPECT_EQ(controller.nextStepTime(), TimePoint::min());
    controller.step();
    EXPECT_EQ(controller.nextStepTime(), TimePoint::max());
}

} // namespace
