/*
 * Runs the instrument as two state machines that Step advances together: a lettered one (m_inst)
 * for power-up, heating, loading levels, readiness and faults, and a numbered one (m_proc) for
 * learning, adjusting, tests and washes. Command methods only check their conditions, store
 * parameters and enter a first state; later steps do the work. Both machines send board commands
 * through the same sensor link and wait for it to fall idle. A procedure's own error ends in state
 * 2, while a fault is handed to the lettered machine, which may stop the instrument. Link must be
 * called before the first step or command.
 */
#include "minilx/simulator/SimulatedSequencer.h"

#include "minilx/simulator/MotorSlaveLink.h"
#include "minilx/simulator/SimulatedController.h"
#include "minilx/simulator/SimulatedHardware.h"
#include "minilx/simulator/SlaveMicroLink.h"

#include <tuple>
#include <utility>

namespace MINI_LX {

namespace simulatedsequencer {
using R = SlaveMicro::Register;
constexpr std::uint8_t kCupNotUp = 41, kNoSample = 64, kNotPulled = 65, kMotorRefused = 67, kNotEmptied = 68,
                       kNotTrained = 136, kNotAllAdjusted = 137, kWatchdog = 229, kOpen = 230, kShorted = 231;
// Faults above this, here 229 to 231, stop the instrument in state g; a lower one such as 136 is
// reported and the instrument returns to d.
constexpr std::uint8_t kFatalAbove = 223;
// The state that sends a procedure's first board command (no state of the instrument's own).
constexpr int kBegin = 104;
constexpr std::uint8_t kSolventNotFull = 16, kCupNotLowered = 40;
// Per solvent A, B, C: wash block bytes of the rinse counts (bulb 1; bulb 2 is the next), the fill
// limit (the flush time is the next); tube states of filling and emptying; outputs of the purge.
struct Solvent {
    int rinses, fill;
    std::uint8_t filling, emptying, purge;
};
// Solvent A, for example, takes its rinse counts from wash bytes 1 and 2, its fill limit from byte
// 5 and its flush time from byte 6. With the default block that is one rinse, 15 s and 2 s.
constexpr Solvent kSolvents[3] = {{1, 5, 11, 12, 0x8A}, {3, 7, 13, 14, 0x8E}, {14, 16, 32, 33, 0xAE}};
} // namespace simulatedsequencer
using namespace simulatedsequencer;

SimulatedSequencer::SimulatedSequencer(SimulatedHardware& hardware, SlaveMicroLink& sensors)
    : m_hardware(hardware), m_sensors(sensors) {}

// The pointers are used without a check, so both objects must be linked before Step runs and must
// outlive the sequencer's use of them.
void SimulatedSequencer::Link(SimulatedController& controller, MotorSlaveLink& motors) {
    m_controller = &controller;
    m_motors = &motors;
}

// The order matters: the sensor link goes first so that both machines see its fresh copies, and
// the motors go before the tube so that a finished move is noticed in the same step. A link error
// is raised last, so that no transition of this step can replace state f. The snapshot taken at
// the start tells whether anything changed.
bool SimulatedSequencer::Step() {
    const auto before = std::tuple(m_inst, m_proc, m_outputs, m_tubeState, m_index, m_sensors.Busy());
    bool active = false;
    const std::uint8_t linkError = m_sensors.Step(active);
    // A base value only: states with a status of their own replace it in StepInstrument below.
    // State e sets none, so a fill error stays visible there as 1.
    m_controller->SetInstrumentStatus(m_fillError ? 1 : 0);
    StepInstrument();
    const bool moved = m_motors->Step();
    StepTube();
    if (linkError != 0)
        Fault(linkError);
    return active || moved || before != std::tuple(m_inst, m_proc, m_outputs, m_tubeState, m_index, m_sensors.Busy());
}

HVXCMN::IClock::TimePoint SimulatedSequencer::NextDeadline() const {
    // At rest no state counts time, so no tick needs to wake the simulator. Elsewhere waits are
    // counted in ticks, and the next tick is the earliest moment one can end.
    const bool resting = (m_inst == 'd' || m_inst == 'g') && (m_proc == 1 || m_proc == 3);
    return resting ? HVXCMN::IClock::kNever : m_hardware.NextTick();
}

// The 16-bit subtraction survives the wrap of the tick counter: entered at 65530 and read at 4, it
// gives 10 ticks, or 5 s.
std::uint16_t SimulatedSequencer::Waited() const { return std::uint16_t(m_hardware.Ticks() - m_entered); }

// Entering a state restarts its wait, also when it is the state already running.
void SimulatedSequencer::Enter(int proc) {
    m_proc = proc;
    m_entered = m_hardware.Ticks();
}

void SimulatedSequencer::EnterInstrument(char state) {
    // State g is final: later transitions are ignored here, and SetPointChanged, which sets the
    // state directly, makes the same check.
    if (m_inst == 'g')
        return;
    m_inst = state;
    m_instEntered = m_hardware.Ticks();
}

// Ends the running procedure. State 2 pushes the code once the board has been sent its command,
// and state 0 then resets everything.
void SimulatedSequencer::Fail(std::uint8_t code) {
    m_error = code;
    Enter(2);
}

// Only records the code; state f reports it at a later step. A second fault before then replaces
// the first.
void SimulatedSequencer::Fault(std::uint8_t code) {
    m_pendingFault = code;
    EnterInstrument('f');
}

// Queues a board command and waits in state 105 until the link is idle before entering the next
// state. When the queue refuses, the state stays as it was and the same command is tried at the
// next step, so callers advance their index only on true. It overwrites m_return, so it must not
// be used while that still holds a procedure's return state.
bool SimulatedSequencer::Command(std::uint8_t command, int next, std::uint16_t value) {
    if (!m_sensors.Queue(command, value))
        return false;
    Enter(105);
    m_return = next;
    return true;
}

// Lets a host command start a procedure without depending on the queue at that moment: state
// kBegin repeats the first board command until it is accepted.
void SimulatedSequencer::Begin(std::uint8_t command, int next) {
    m_firstCommand = command;
    m_firstNext = next;
    Enter(kBegin);
}

bool SimulatedSequencer::AllCovered(std::uint8_t mask) const { return (m_sensors.Copy(R::kCovered) & mask) == mask; }

// State 6 asks the motors, state 7 waits for them, and then the given state is entered with the
// given tube state shown.
void SimulatedSequencer::Move(int tray, int lift, int then, std::uint8_t tubeState) {
    m_moveTray = tray;
    m_moveLift = lift;
    m_moveThen = then;
    m_moveTubeState = tubeState;
    m_refusals = 0;
    Enter(6);
}

void SimulatedSequencer::StatusCode(std::uint8_t code) { m_controller->SetInstrumentStatus(code); }

void SimulatedSequencer::StepInstrument() {
    // The lettered counterpart of Command: state i waits for the link and then enters m_after. On
    // refusal the state is unchanged and tries again.
    const auto instCommand = [&](std::uint8_t command, char next, std::uint16_t value = 0) {
        if (m_sensors.Queue(command, value)) {
            m_after = next;
            EnterInstrument('i');
        }
    };
    const std::uint8_t tube = m_hardware.TubeMask();
    const int row = m_hardware.TemperatureRow();
    switch (m_inst) {
    case 'r':
        m_motors->PowerUp();
        // Used only to fill in the move's fields. The state is then set to 7, past the request in
        // state 6, because PowerUp has already started the motors.
        Move(0, 0, 0, 0);
        m_proc = 7; // only wait for the power-up
        m_return = 0;
        EnterInstrument('s');
        break;
    case 's':
        m_sensors.Poll(R::kLearned, true);
        // Held true until state | has seen the sensors learned, so the tube shows 18 while idle in
        // the meantime.
        m_notTrained = true;
        instCommand(0x34, 't');
        break;
    case 't':
        instCommand(0x28, 'u');
        break;
    case 'u':
        m_hardware.bath.SetSetPoint(m_hardware.target, m_hardware.Now());
        EnterInstrument('v');
        break;
    case 'v':
        StatusCode(kHeating);
        if (m_hardware.WithinTolerance()) {
            m_index = 0;
            EnterInstrument('x');
        }
        break;
    case 'x':
        instCommand(0x7C, 'y', m_hardware.LowTemperature() ? 9831 : m_hardware.powerLevel);
        break;
    case 'y':
    case 'z':
        // Walks the sensors twice, learned levels in y and adjusted levels in z. With three
        // sensors the commands are 0x64 to 0x66, then 0x6C to 0x6E. A learned level of 0 or 0xFFFF
        // means none is stored for this temperature row and raises 136; adjusted levels are sent
        // unchecked.
        if (m_index >= m_hardware.TubeSensors()) {
            m_index = 0;
            EnterInstrument(m_inst == 'y' ? 'z' : '{');
        } else if (const std::uint16_t level = (m_inst == 'y' ? m_hardware.learnedLevels
                                                                : m_hardware.adjustedLevels)[row][m_index];
                   m_inst == 'y' && (level == 0 || level == 0xFFFF)) {
            m_notTrained = true;
            Fault(kNotTrained);
        } else {
            // Kept because instCommand changes m_inst to i on success, which is also how the next
            // lines know that the index may advance.
            const char at = m_inst;
            instCommand(std::uint8_t((at == 'y' ? 0x64 : 0x6C) + m_index), at, level);
            if (m_inst == 'i')
                ++m_index;
        }
        break;
    case '{':
        instCommand(0x2C, '|');
        break;
    case '|':
        // Gives the polled copy of the learned bits three ticks (1.5 s) to catch up before it is
        // judged.
        if (std::uint16_t(m_hardware.Ticks() - m_instEntered) < 3)
            break;
        if ((m_sensors.Copy(R::kLearned) & tube) == tube) {
            m_notTrained = false;
            instCommand(0x30, 'w');
        } else {
            m_notTrained = true;
            m_sensors.Poll(R::kLearned, false);
            Fault(kNotTrained);
        }
        break;
    case 'w':
        StatusCode(kStabilising);
        // A single reading outside the tolerance restarts the count, so the bath must stay within
        // it for 61 ticks (30.5 s) on end.
        if (!m_hardware.WithinTolerance())
            m_instEntered = m_hardware.Ticks();
        else if (std::uint16_t(m_hardware.Ticks() - m_instEntered) >= 61) {
            m_sensors.LoadLevels(row);
            EnterInstrument('d');
        }
        break;
    case 'd':
        // A fault can still be pending here when a new set-point moved the machine from f to s
        // before f was handled; it is reported now.
        StatusCode(kReady);
        if (m_pendingFault != 0)
            EnterInstrument('f');
        else if (m_fillError)
            EnterInstrument('e');
        break;
    // Held until StartWash clears the fill error.
    case 'e':
        if (!m_fillError)
            EnterInstrument('d');
        break;
    case 'f': {
        // The code is taken out before the transition, so that it is reported once.
        const std::uint8_t code = std::exchange(m_pendingFault, 0);
        m_controller->PushError(code);
        if (code > kFatalAbove) {
            // State g is entered before Abort, so the instrument is already stopped when the
            // motors and the tube are reset.
            EnterInstrument('g');
            Abort();
        } else {
            EnterInstrument('d');
        }
        break;
    }
    case 'g':
        StatusCode(kStopped);
        break;
    case 'i':
        if (!m_sensors.Busy())
            EnterInstrument(m_after);
        break;
    default:
        break;
    }
}

// Sets the stop sensor, soak time and over-draw value for the bulb chosen in m_selection: 0 pulls
// without a test, 1 and 2 name a bulb, and 3 leaves the choice to states 35 and 36, which then
// come back here through state 37 with 1 or 2.
void SimulatedSequencer::SetupBulb() {
    const bool lowT = m_hardware.LowTemperature();
    const auto soak = [&](int byte) {
        static constexpr std::uint32_t kUnit[3] = {1, 60, 3600};
        // The result is in ticks, two per second. Test byte 5 picks seconds, minutes or hours, so
        // the default 15 with unit 0 gives 30 ticks.
        return 2u * m_hardware.Test16(byte) * kUnit[m_hardware.Test(5) % 3];
    };
    switch (m_selection) {
    case 0:
        m_tubeState = 2;
        m_stopMask = lowT ? 0x02 : 0x04;
        m_drainValue = m_hardware.Advanced(lowT || m_hardware.SingleBulb() ? 7 : 8);
        Enter(41);
        return;
    case 1:
    case 2:
        // A low-temperature instrument stops at sensor 1 for either bulb.
        if (m_selection == 1 || lowT) {
            m_tubeState = 3;
            m_startSensor = 1;
            m_stopMask = 0x02;
            m_soakLimit = soak(1);
        } else {
            m_tubeState = 4;
            m_startSensor = 2;
            m_stopMask = 0x04;
            m_soakLimit = soak(3);
        }
        m_drainValue = m_hardware.Advanced(m_selection == 1 ? 7 : 8);
        // State 36 chose bulb 1 because of a slow rise past sensors 0 and 1, so the stop sensor is
        // already covered and the filling states are skipped.
        if (m_selection == 1 && m_bulb1Forced) {
            Enter(39);
            return;
        }
        break;
    default:
        m_tubeState = 5;
        break;
    }
    // Low-temperature pulls of bulb 1 or 2 go straight to state 38, so the stop sensor's command,
    // which state 35 sends otherwise, has to be sent here.
    if (lowT)
        m_sensors.Queue(std::uint8_t(0x10 | m_stopMask));
    Enter(lowT ? (m_selection == 3 ? 35 : 38) : 35);
}

// Advances the running procedure by at most one state. Between states 30 and 43 commands are
// queued directly rather than through Command, because m_return already holds where the pull
// leads: 44 for a test, 3 for a manual pull.
void SimulatedSequencer::StepTube() {
    const bool idleBus = !m_sensors.Busy();
    const bool lowT = m_hardware.LowTemperature();
    const std::uint8_t tube = m_hardware.TubeMask();
    const bool cupUp = m_hardware.Motorised() ? m_motors->CupSwitch() : bool(m_hardware.cupUp);
    // Seconds become ticks: the defaults of 200 and 400 s give limits of 400 and 800 ticks.
    const std::uint32_t maxFill = 2u * m_hardware.Advanced16(1), maxEmpty = 2u * m_hardware.Advanced16(4);
    const auto disable = [&] { return m_sensors.Queue(std::uint8_t(0x00 | tube)); };
    // A manual cup that drops during a watched procedure fails it. States 6 and 7 are left out
    // because the cup may still be on its way up there. Clearing the watch first keeps the error
    // from being raised again.
    if (m_cupWatch && !m_hardware.Motorised() && !m_hardware.cupUp && m_proc != 6 && m_proc != 7) {
        m_cupWatch = false;
        Fail(kCupNotUp);
    }
    switch (m_proc) {
    // The common reset. Outputs go off at once, but the flags and the tube state are cleared only
    // when the board has accepted the command that disables its sensors.
    case 0:
        m_outputs = 0;
        if (idleBus && disable()) {
            m_sensors.ClearSensorData();
            m_bulb1Forced = m_skip = m_byTest = false;
            m_error = 0;
            m_tubeState = 0;
            Enter(1);
            m_return = 1;
        }
        break;
    case 1:
        m_tubeState = m_notTrained ? 18 : 0;
        break;
    case 2:
        if (idleBus && m_sensors.Queue(0x3C)) {
            m_controller->PushError(m_error);
            Enter(0);
        }
        break;
    case 3:
        // Forgetting the selection makes the next StartTest choose a bulb afresh, unless the test
        // was asked to skip the soak and adjustment.
        if (!m_skip)
            m_selection = 0;
        m_bulb1Forced = false;
        m_tubeState = 7;
        break;
    case 5:
        m_outputs = std::uint8_t((m_outputs | 0x01) & ~0x50);
        Enter(m_return);
        break;
    case 6:
        if (m_motors->RequestMove(m_moveTray, m_moveLift)) {
            m_return = m_moveThen;
            // One request per step; the tenth refusal gives up with 67.
            Enter(7);
        } else if (++m_refusals >= 10) {
            Fail(kMotorRefused);
        }
        break;
    case 7:
        if (m_hardware.Motorised())
            m_tubeState = m_motors->Display();
        // For the first four ticks (2 s) neither an error nor the end of the move is acted on.
        if (Waited() < 4)
            break;
        if (m_motors->HasError()) {
            m_controller->PushError(m_motors->TakeError());
            Enter(2);
        } else if (!m_motors->Busy()) {
            m_tubeState = m_moveTubeState;
            Enter(m_return);
        }
        break;
    case 105:
        if (idleBus)
            Enter(m_return);
        break;
    case kBegin:
        Command(m_firstCommand, m_firstNext);
        break;
    // The pull is over: polling stops and the sensor data is cleared before the return state.
    // State 55 turns the polls on again for the measurement. A link still busy after 10 ticks is a
    // watchdog fault.
    case 43:
        if (idleBus) {
            m_sensors.Poll(R::kEnabled, false);
            m_sensors.Poll(R::kReportCount, false);
            m_sensors.ClearSensorData();
            Enter(m_return);
        } else if (Waited() > 10) {
            Fault(kWatchdog);
            Enter(0);
        }
        break;
    // ---- learning ----
    case 10:
        if (Waited() >= 2) {
            m_sensors.Poll(R::kLearned, true);
            m_tubeState = 19;
            m_index = 0;
            Command(0x34, 11);
        }
        break;
    case 11:
        if (m_index < m_hardware.TubeSensors()) {
            // Each accepted command passes through 105 and re-enters this state, so the 8 ticks
            // below count from the last sensor's zero level.
            if (Command(std::uint8_t(0x64 + m_index), 11, 0))
                ++m_index;
        } else if (Waited() >= 8) {
            m_index = 0;
            Enter(12);
        }
        break;
    case 12:
        Command(0x2C, 13);
        break;
    case 13:
        Command(std::uint8_t(0x20 + m_index), 14);
        break;
    // The learning bit must first appear, within 11 ticks; only then can state 15 take its
    // disappearance as the end of learning. That may take up to 1201 ticks, about 10 minutes.
    case 14:
        if (m_sensors.Copy(R::kStatus) & SlaveMicro::kLearning)
            Enter(15);
        else if (Waited() > 11) {
            Fault(kWatchdog);
            Enter(0);
        }
        break;
    case 15:
        if (m_sensors.Copy(R::kStatus) & SlaveMicro::kLearning) {
            if (Waited() > 1201) {
                Fault(kWatchdog);
                Enter(0);
            }
        } else if (idleBus && m_sensors.Queue(std::uint8_t(0x84 + m_index))) {
            // The index already names the next sensor here: after sensor 0 it is 1, and the tube
            // state becomes 20.
            if (++m_index < m_hardware.TubeSensors()) {
                m_tubeState = std::uint8_t(20 + m_index - 1);
                Enter(105);
                m_return = 13;
            } else {
                for (R r : {R::kOpened, R::kShorted, R::kLearned})
                    m_sensors.Poll(r, true);
                Enter(105);
                m_return = 16;
            }
        }
        break;
    case 16:
        // Leaves nine ticks for the three registers, whose polling began after the last sensor, to
        // be read.
        if (Waited() >= 9) {
            const std::uint8_t learned = m_sensors.Copy(R::kLearned) & tube;
            const bool open = m_sensors.Copy(R::kOpened) & tube, shorted = m_sensors.Copy(R::kShorted) & tube;
            if (learned == 0 || open || shorted) {
                // An open sensor outranks a shorted one, and no learned sensor at all counts as a
                // watchdog fault. All three codes stop the instrument.
                Fault(open ? kOpen : shorted ? kShorted : kWatchdog);
                Enter(0);
            } else {
                m_sensors.Poll(R::kOpened, false);
                m_sensors.Poll(R::kShorted, false);
                Command(0x30, 17);
            }
        }
        break;
    case 17:
        m_sensors.StoreLevels(m_hardware.TemperatureRow());
        m_sensors.RebuildList(false);
        Enter(0);
        break;
    // ---- adjusting, also the adjust stage of a test ----
    case 21:
    case 52:
        // The covered sensors are noted before adjusting starts, and the walk goes from the top
        // sensor down: the mask runs 4, 2, 1, 0 with three sensors.
        m_snapshot = m_sensors.Copy(R::kCovered);
        m_index = m_hardware.TwoSensorTube() ? 1 : 2;
        m_mask = std::uint8_t(1u << m_index);
        Command(0x34, 22);
        break;
    case 22:
        if (m_mask == 0) {
            if (m_byTest)
                Enter(53);
            else if (idleBus) {
                m_sensors.StoreLevels(m_hardware.TemperatureRow());
                Enter(25);
            }
        } else if (lowT || (m_snapshot & m_mask)) {
            m_tubeState = std::uint8_t(22 + m_index);
            Command(std::uint8_t(0x38 + m_index), 23);
        } else {
            --m_index;
            m_mask >>= 1;
        }
        break;
    case 23:
        // The busy bit needs time to rise, so its absence counts as the end only after more than 6
        // ticks.
        if (Waited() > 6 && !(m_sensors.Copy(R::kStatus) & SlaveMicro::kBusy))
            Command(std::uint8_t(0x84 + m_index), 24);
        else if (Waited() > 1201) {
            Fault(kWatchdog);
            Enter(0);
        }
        break;
    case 24:
        // The command needs the present index, so index and mask move down only after it was
        // accepted; a refusal repeats the same sensor.
        if (Command(std::uint8_t((m_byTest ? 0x9C : 0xAC) + m_index), 22)) {
            --m_index;
            m_mask >>= 1;
        }
        break;
    case 25:
        Command(0x30, 124);
        break;
    // Shared by adjusting and the power level. It succeeds when the rebuilt list has an entry for
    // the present temperature row with 3 as its first byte; otherwise the instrument counts as
    // untrained and 137 is reported.
    case 124:
        if (Waited() >= 3) {
            m_notTrained = false;
            m_sensors.RebuildList(true);
            const auto& list = m_sensors.LearnedList();
            bool adjusted = false;
            for (const auto& entry : list)
                adjusted = adjusted || (entry[1] == m_hardware.TemperatureRow() && entry[0] == 3);
            m_sensors.Poll(R::kLearned, false);
            if (adjusted) {
                Enter(3);
            } else {
                m_notTrained = true;
                Fail(kNotAllAdjusted);
            }
        }
        break;
    // ---- optical trip point: on cold two-sensor tubes and low-temperature instruments each sensor's
    // reference is moved down by the trip value ----
    case 26:
        if (m_index < m_hardware.TubeSensors() &&
            ((m_hardware.target < 3778 && m_hardware.TwoSensorTube()) || lowT))
            Command(std::uint8_t(0x8C + m_index), 27);
        else
            Enter(28);
        break;
    case 27:
        // The next state is worked out with the old index, which advances afterwards. Two sensors
        // run 26, 27, 26, 27, 28.
        if (Command(std::uint8_t(0x6C + m_index),
                    m_index + 1 < m_hardware.TubeSensors() ? 26 : 28,
                    std::uint16_t(m_sensors.Value(m_index, 0x8C) - m_tripPoint)))
            ++m_index;
        break;
    case 28:
        Command(0x30, 0);
        break;
    // ---- power level ----
    case 95:
        Command(0x28, 96);
        break;
    case 96:
        Command(0x7C, 97, m_powerValue);
        break;
    case 97:
        Command(0x2C, 98);
        break;
    case 98:
        // The stored level changes only once the last command is accepted, so an aborted change
        // leaves the old value for PL queries and for state x.
        if (Command(0x30, 124))
            m_hardware.powerLevel = m_powerValue;
        break;
    // ---- test ----
    case 30:
    case 31:
        if (!cupUp) {
            Fail(kCupNotUp);
        } else if (idleBus && m_sensors.Queue(0x11)) {
            if (m_proc == 31 && lowT)
                m_outputs |= 0x40;
            // This return state has to last through the whole pull until state 43 uses it.
            m_return = m_proc == 30 ? 44 : 3;
            Enter(32);
        }
        break;
    case 32:
        if (Waited() >= 3 && idleBus && m_sensors.Queue(0x3C)) {
            m_outputs = std::uint8_t((m_outputs & ~0x0A) | 0x30 | (lowT ? 0 : 0x40));
            Enter(lowT ? 34 : 33);
        }
        break;
    case 33:
        // Option 1 bit 4 shortens this wait from 15 ticks (7.5 s) to 3.
        if (Waited() >= (m_hardware.Option1(4) ? 3 : 15) && idleBus) {
            m_outputs &= 0xFE;
            Enter(34);
        }
        break;
    case 34:
        if (Waited() >= (lowT ? 1 : 3) && idleBus) {
            if (lowT)
                m_outputs &= 0xFE;
            m_outputs |= 0x80;
            Enter(37);
        }
        break;
    case 37:
        if (Waited() >= 3)
            SetupBulb();
        break;
    case 35:
        // Waits for the sample at the bottom sensor. A chosen bulb then gets its stop sensor
        // enabled. For an automatic choice sensor 1 is watched, and if it is covered already the
        // rise was quick and bulb 2 is taken.
        if (m_sensors.Copy(R::kCovered) & 0x01) {
            if (m_selection < 3) {
                if (m_sensors.Queue(std::uint8_t(0x10 | m_stopMask)))
                    Enter(m_selection == 0 ? 41 : 38);
            } else if (m_sensors.Queue(0x12)) {
                m_tubeState = 6;
                const bool twoBulbs = !m_hardware.SingleBulb();
                if ((m_sensors.Copy(R::kCovered) & 0x02) && twoBulbs) {
                    m_selection = 2;
                    Enter(37);
                } else {
                    Enter(36);
                }
            }
        } else if (Waited() > maxFill) {
            Fail(kNoSample);
        }
        break;
    case 36: {
        if (Waited() < 3 || !idleBus)
            break;
        const std::uint8_t top = m_hardware.SingleBulb() ? 0x02 : 0x04;
        const auto& r0 = m_sensors.LatestReport(0);
        const auto& r1 = m_sensors.LatestReport(1);
        // The top sensor being reached settles the choice. Failing that, a slow rise from sensor 0
        // to sensor 1 chooses bulb 1: with the default 105 the limit is 1050 counts, or 10.5 s at
        // 10 ms each.
        if (m_sensors.Copy(R::kCovered) & top) {
            m_selection = m_hardware.SingleBulb() ? 1 : 2;
            Enter(37);
        } else if (r0.valid && r1.valid && r0.Covered() && r1.Covered()) {
            const std::uint32_t between = r1.Since(r0);
            if (between > 10u * m_hardware.Advanced16(12)) {
                m_selection = 1;
                m_bulb1Forced = true;
                Enter(37);
            }
        } else if (Waited() > maxFill) {
            Fail(kNoSample);
        }
        break;
    }
    case 38:
        if (Waited() > 4 && AllCovered(m_stopMask)) {
            Enter(39);
        } else if (Waited() > maxEmpty) {
            Fail(kNotPulled);
        } else {
            // The output pulses in a 10-tick cycle. A value of 4 gives four ticks on and six off;
            // the default 10 keeps it on throughout.
            const bool on = Waited() % 10 < m_hardware.Advanced(9);
            m_outputs = std::uint8_t(on ? m_outputs | 1 : m_outputs & ~1);
        }
        break;
    case 41:
        m_tubeState = 7;
        if (AllCovered(m_stopMask))
            Enter(39);
        break;
    case 39:
        if (Waited() >= 3 && idleBus && disable()) {
            // The over-draw is normally a percentage of the time the sample took from sensor 0 to
            // the start sensor. 1000 counts are 20 ticks, and at 30 percent that gives 6.
            // Whole-number division can reach zero, and a missing report counts as zero, so one
            // tick is the least. Otherwise the value is taken as ticks directly.
            if (!lowT && !m_hardware.Option2(6)) {
                const auto& r0 = m_sensors.LatestReport(0);
                const auto& rs = m_sensors.LatestReport(m_startSensor);
                const std::uint32_t counts = r0.valid && rs.valid ? rs.Since(r0) : 0;
                m_drainTicks = std::max<std::uint32_t>(1, counts / 50 * m_drainValue / 100);
            } else {
                m_drainTicks = m_drainValue;
            }
            m_outputs |= 0x10;
            Enter(40);
        }
        break;
    case 40:
        if (Waited() >= m_drainTicks) {
            m_outputs &= std::uint8_t(lowT ? ~0xB0 : ~0x30);
            m_bulb1Forced = false;
            Enter(42);
        }
        break;
    case 42:
        if (Waited() >= 1 && idleBus && m_sensors.Queue(0x3C)) {
            m_outputs = std::uint8_t((m_outputs & (lowT ? ~0xC0 : ~0x80)) | 0x10);
            Enter(43);
        }
        break;
    case 44:
        // Low-temperature instruments wait 30 ticks (15 s) and measure without soak or adjustment.
        // A test that skips them measures at once; other tests soak first and then adjust through
        // state 52.
        if (lowT) {
            if (Waited() >= 30)
                Enter(55);
        } else if (m_skip) {
            Enter(55);
        } else {
            m_return = 52;
            m_byTest = true;
            Enter(45);
        }
        break;
    // ---- thermal soak ----
    case 45:
        if (Waited() >= 3) {
            m_outputs |= 0x01;
            m_tubeState = 8;
            m_soakTicks = 0;
            m_lastSoakTick = m_hardware.Ticks();
            Enter(47);
        }
        break;
    case 47: {
        const std::uint16_t now = m_hardware.Ticks();
        // If the sample sinks below the stop sensor, states 48 to 51 pull it up again. The ticks
        // soaked so far are kept.
        if (!lowT && !AllCovered(m_stopMask)) {
            m_outputs = std::uint8_t((m_outputs & ~0x01) | 0x20);
            Enter(48);
        } else {
            m_soakTicks += std::uint16_t(now - m_lastSoakTick);
            m_lastSoakTick = now;
            if (m_soakTicks >= m_soakLimit)
                Enter(m_return);
        }
        break;
    }
    case 48:
        if (Waited() > 3) {
            m_outputs |= 0x80;
            Enter(49);
        }
        break;
    case 49:
        if (AllCovered(m_stopMask))
            Enter(50);
        break;
    case 50:
        if (Waited() >= m_drainTicks) {
            m_outputs &= 0xCF;
            Enter(51);
        }
        break;
    case 51:
        if (Waited() >= 1) {
            m_outputs = std::uint8_t((m_outputs & ~0x80) | 0x10);
            // Restarting from now keeps the time of the renewed pull out of the soak.
            m_lastSoakTick = m_hardware.Ticks();
            m_outputs |= 0x01;
            Enter(47);
        }
        break;
    // ---- measuring ----
    case 53:
        Enter(55); // vent drain: the defaults of both sides name no vent-drain bulb
        break;
    case 55:
        // Turned on again because state 43 stopped both polls after the pull.
        m_sensors.Poll(R::kEnabled, true);
        m_sensors.Poll(R::kReportCount, true);
        if (idleBus && m_sensors.Queue(std::uint8_t(0x10 | m_stopMask)))
            Enter(56);
        break;
    case 56:
        if (Waited() >= 2 && idleBus) {
            m_tubeState = 9;
            // State 5 switches the outputs that let the sample fall and then enters 57.
            m_return = 57;
            Enter(5);
        }
        break;
    case 57:
        // Once the sample has left the stop sensor, the bottom one is enabled to catch the end of
        // the fall.
        if (!AllCovered(m_stopMask)) {
            if (m_sensors.Queue(0x11))
                Enter(58);
        } else if (Waited() > maxEmpty) {
            Fail(kNotEmptied);
        }
        break;
    case 58: {
        const auto& r0 = m_sensors.LatestReport(0);
        const auto& rs = m_sensors.LatestReport(m_startSensor);
        // Both reports must be of uncovering, since one left from the pull would give a false
        // time. The disable command comes last in the condition so that it is queued only when the
        // rest holds.
        if ((m_sensors.Copy(R::kCovered) & tube) == 0 && r0.valid && rs.valid && !r0.Covered() && !rs.Covered() &&
            idleBus && disable()) {
            // The time runs from the start sensor to the bottom one. The lab's default sample of
            // 3.0 mm²/s takes 3.0 / 0.06 = 50 s in bulb 1, or 5000 counts.
            m_controller->RecordEfflux(r0.Since(rs), std::uint8_t(m_startSensor));
            m_tubeState = 0;
            m_byTest = false;
            // State 1 rather than 0: the reset would also drop the sensor reports, and the outputs
            // stay as they are.
            Enter(1);
        } else if (Waited() > maxEmpty) {
            Fail(kNotEmptied);
        }
        break;
    }
    default:
        if (m_proc >= 60 && m_proc <= 94)
            StepWash(cupUp);
        break;
    }
}

// The wash is a main sequence (79 to 94) that calls short sub-sequences (60 to 78). A sub-sequence
// goes back through m_subReturn, which has room for one level, so they must not call each other.
void SimulatedSequencer::StepWash(bool cupUp) {
    const auto waited = [&](std::uint32_t ticks) { return Waited() >= ticks; };
    const auto sub = [&](int state, int then) {
        m_subReturn = then;
        Enter(state);
    };
    const auto on = [&](std::uint8_t bits) { m_outputs |= bits; };
    const auto off = [&](std::uint8_t bits) { m_outputs &= std::uint8_t(~bits); };
    if (m_proc >= 80 && m_proc <= 91) {
        // Each solvent has four states: prepare, fill, empty, dry. State 86 is n = 1 with
        // remainder 2, the emptying of solvent B. After solvent C, 84 + 4 * 2 = 92 leads to the
        // final drying.
        const int n = (m_proc - 80) / 4;
        const Solvent& solvent = kSolvents[n];
        switch ((m_proc - 80) % 4) {
        case 0:
            if (!cupUp)
                return;
            if (n == 0)
                off(0x04);
            else if (n == 1)
                m_outputs = std::uint8_t((m_outputs & ~0x20) | 0x04);
            else
                on(0x24);
            // The offset picks the rinse count of bulb 2, one byte after that of bulb 1. A solvent
            // not asked for gets 0 and is passed over.
            m_rinses = m_solvent[n] ? m_hardware.Wash(solvent.rinses + m_bulb2Rinses) : 0;
            m_fillLimit = 2u * m_hardware.Wash(solvent.fill);
            m_flush = 2u * m_hardware.Wash(solvent.fill + 1);
            Enter(m_rinses > 0 ? m_proc + 1 : 84 + 4 * n);
            return;
        case 1:
            // The loop's test: with rinses left it fills, otherwise it purges when option 1 bit 6
            // is set and goes on to the next solvent.
            if (m_rinses > 0) {
                m_tubeState = solvent.filling;
                sub(60, m_proc + 1);
            } else if (m_hardware.Option1(6)) {
                m_tubeState = 31;
                m_outputs = solvent.purge;
                sub(63, 84 + 4 * n);
            } else {
                if (n == 1)
                    off(0x20);
                Enter(84 + 4 * n);
            }
            return;
        case 2:
            --m_rinses;
            m_tubeState = solvent.emptying;
            sub(64, m_proc + 1);
            return;
        default:
            m_tubeState = 15;
            // Back to the filling state, two before this one, which checks the remaining rinses.
            sub(67, m_proc - 2);
            return;
        }
    }
    switch (m_proc) {
    case 79:
        if (!cupUp) {
            Fail(kCupNotUp);
        } else {
            on(0x33);
            m_tubeState = 10;
            sub(78, 80);
        }
        break;
    case 78:
        // The first emptying lasts wash byte 12 in seconds, by default 30 s or 60 ticks.
        if (waited(2u * m_hardware.Wash(12))) {
            off(0x33);
            Enter(m_subReturn);
        }
        break;
    case 92:
        m_tubeState = 17;
        sub(70, 93);
        break;
    case 93:
        // The cup is about to be lowered on purpose, so the watch must end first or it would
        // report 41.
        m_cupWatch = false;
        Move(m_motors->Tray() == MotorSlave::kUnknown ? 0 : m_motors->Tray(), 0, 94, 17);
        break;
    // A motorised lift must report 0 and a manual cup must be down; after 21 ticks the wash fails
    // with 40.
    case 94:
        if (m_hardware.Motorised() ? m_motors->Lift() == 0 : !m_hardware.cupUp)
            Enter(0);
        else if (Waited() > 21)
            Fail(kCupNotLowered);
        break;
    // ---- solvent sub-steps ----
    case 60:
        if (m_hardware.solventFull) {
            Enter(m_subReturn);
        } else {
            const bool solventC = m_subReturn >= 88 && m_subReturn <= 91;
            m_outputs = std::uint8_t((m_outputs & ~0x03) | 0x98 | (solventC ? 0x20 : 0));
            Enter(61);
        }
        break;
    case 61:
        if (m_hardware.solventFull) {
            off(0x08);
            Enter(m_subReturn);
        } else if (Waited() > m_fillLimit) {
            // The flag outlives the procedure: it moves the instrument to state e until the next
            // StartWash.
            m_fillError = true;
            Fail(kSolventNotFull);
        }
        break;
    case 63:
        if (waited(20)) {
            m_outputs = 0;
            Enter(m_subReturn);
        }
        break;
    case 64:
        on(0x22);
        m_emptySeen = 0;
        Enter(65);
        break;
    case 65:
        // Two steps in a row must see the chamber empty; one that does not starts the count again.
        m_emptySeen = m_hardware.solventEmpty ? m_emptySeen + 1 : 0;
        if (m_emptySeen >= 2)
            Enter(66);
        break;
    case 66:
        if (waited(m_flush)) {
            off(0x82);
            Enter(m_subReturn);
        }
        break;
    case 67:
        if (waited(2u * m_hardware.Wash(9))) {
            on(0x82);
            Enter(68);
        }
        break;
    case 68:
        if (waited(2u * m_hardware.Wash(9))) {
            m_outputs = std::uint8_t((m_outputs & ~0x02) | 0x01);
            m_tubeState = 16;
            Enter(69);
        }
        break;
    case 69:
        if (waited(2u * m_hardware.Wash(13))) {
            off(0x01);
            Enter(m_subReturn);
        }
        break;
    case 70:
        m_outputs = std::uint8_t((m_outputs & 0x04) | 0xB3);
        Enter(71);
        break;
    // The drying time defaults to 30 s, which is 60 ticks, so it ends just as the pulses would
    // begin. A longer one pulses from tick 60: off for 60 to 65, on for 66 to 77, and so on.
    case 71:
        if (waited(2u * m_hardware.Wash16(10))) {
            off(0x73);
            m_firstWashDone = true;
            Enter(m_subReturn);
        } else if (m_firstWashDone && Waited() >= 60) {
            // The air pulses: off for 6 ticks, on for 12.
            if ((Waited() - 60) % 18 < 6)
                off(0x20);
            else
                on(0x20);
        }
        break;
    default:
        break;
    }
}

// Tells SimulatedLab how the sample moves in the present state, so a new state that draws or
// drains has to be added here or the sample stands still. State 3 holds the sample after a pull
// but lets it fall after ManualDrain.
SimulatedSequencer::SampleMotion SimulatedSequencer::Motion() const {
    switch (m_proc) {
    case 35: case 36: case 37: case 38: case 39: case 40: case 41: // filling, pulling, over-draw
    case 48: case 49: case 50:                                     // re-pull during the soak
        return SampleMotion::kPull;
    case 0: case 1: case 2: case 5: case 57: case 58:
        return SampleMotion::kFall;
    case 3:
        return m_manualDrain ? SampleMotion::kFall : SampleMotion::kHold;
    default:
        return m_proc >= 60 && m_proc <= 94 ? SampleMotion::kFall : SampleMotion::kHold;
    }
}

// ---- Commands ----

std::uint8_t SimulatedSequencer::Abort() {
    // Accepted in any state. Learning under way is ended by a board command and judged in state
    // 16, an adjustment under way is closed through 25 and 124, and anything else goes to the
    // reset in state 0.
    m_motors->Recover();
    m_cupWatch = false;
    const std::uint8_t status = m_sensors.Copy(R::kStatus);
    if (status & SlaveMicro::kLearning) {
        m_sensors.Queue(0x24);
        m_sensors.RebuildList(false);
        m_return = 16;
        Enter(105);
    } else if ((status & SlaveMicro::kBusy) && (m_proc >= 21 && m_proc <= 24)) {
        Enter(25);
    } else {
        Enter(0);
    }
    return 0;
}

std::uint8_t SimulatedSequencer::AdjustTripPoints() {
    if (!Idle())
        return kRefusedBusy;
    if (!IsReady())
        return kNotReady;
    m_cupWatch = m_hardware.options1 == 0 && m_hardware.options2 == 0;
    m_notTrained = true;
    m_byTest = false;
    for (R r : {R::kLearned, R::kEnabled, R::kReportCount})
        m_sensors.Poll(r, true);
    Move(1, 1, 21, 0);
    return 0;
}

std::uint8_t SimulatedSequencer::HomeMotors() {
    // Home is called only when the sequencer is idle. It starts the motors itself, so state 7 is
    // entered directly.
    if (!Idle() || !m_motors->Home())
        return kRefusedBusy;
    m_return = 0;
    Enter(7);
    return 0;
}

std::uint8_t SimulatedSequencer::PositionMotors(int tray, int lift) {
    if (!Idle())
        return kRefusedBusy;
    if (tray >= m_hardware.TrayPositions())
        return kOutOfRange;
    Move(tray, lift, 0, 0);
    return 0;
}

std::uint8_t SimulatedSequencer::ReleaseCup() {
    if (!Idle())
        return kRefusedBusy;
    // Keeps the tray where it is, or takes position 0 when that is unknown, and lowers the lift.
    Move(m_motors->Tray() == MotorSlave::kUnknown ? 0 : m_motors->Tray(), 0, 0, 17);
    return 0;
}

void SimulatedSequencer::BeginDraw() {
    m_outputs = 1;
    m_manualDrain = false;
    // A pull that follows a test with no wash between them (a wash ends through state 0, which
    // clears them) must not take that test's sensor reports for its own: the over-draw is timed
    // from them.
    m_sensors.ClearReports();
    for (R r : {R::kEnabled, R::kReportCount})
        m_sensors.Poll(r, true);
}

std::uint8_t SimulatedSequencer::StartTest(std::uint8_t data) {
    if (!Idle())
        return kRefusedBusy;
    if (!IsReady() && !(m_hardware.LowTemperature() && m_inst == 'w'))
        return kNotReady;
    // Bits 0 to 4 are the tray position, bit 5 skips soak and adjustment, and bit 7 asks for a
    // fresh choice of bulb: 0xA3 is position 3 with both.
    const int position = data & 0x1F;
    if (position >= m_hardware.TrayPositions())
        return kOutOfRange;
    BeginDraw();
    m_skip = (data & 0x20) != 0;
    // Without bit 7 the bulb of the last test is used again, as long as one is still selected.
    if ((data & 0x80) || m_selection == 0)
        m_selection = m_hardware.SingleBulb() ? 1 : 3;
    Move(position, 1, 30, 1);
    return 0;
}

std::uint8_t SimulatedSequencer::LearnSensors() {
    if (!Idle())
        return kRefusedBusy;
    if (!IsReady())
        return kNotReady;
    m_notTrained = true;
    Enter(10);
    return 0;
}

std::uint8_t SimulatedSequencer::ManualDrain() {
    // There is no idle check, so a drain can break into a running procedure. The flag makes state
    // 3 let the sample fall instead of holding it.
    m_manualDrain = true;
    m_tubeState = 9;
    m_return = 3;
    Enter(5);
    return 0;
}

std::uint8_t SimulatedSequencer::ManualPull(std::uint8_t selection, int tray) {
    if (!Idle())
        return kRefusedBusy;
    if (tray >= m_hardware.TrayPositions())
        return kOutOfRange;
    m_selection = selection & 3;
    BeginDraw();
    Move(tray, 1, 31, 1);
    return 0;
}

std::uint8_t SimulatedSequencer::PowerLevel(std::uint16_t value) {
    if (!Idle())
        return kRefusedBusy;
    m_powerValue = value;
    m_tubeState = 30;
    Begin(0x34, 95);
    return 0;
}

std::uint8_t SimulatedSequencer::StartWash(std::uint8_t data) {
    if (!Idle())
        return kRefusedBusy;
    // Clearing the fill error here is what lets the instrument leave state e.
    m_fillError = false;
    m_outputs = 0xC0;
    m_bulb2Rinses = m_startSensor == 2 && !m_hardware.LowTemperature() ? 1 : 0;
    const auto asked = [&](int bit, int n) {
        // Bits 7, 6 and 4 ask for solvents A, B and C, but one with a rinse count of 0 is left
        // out: 0xD0 asks for all three, and the default block drops C.
        return ((data >> bit) & 1) && m_hardware.Wash(kSolvents[n].rinses + m_bulb2Rinses) != 0;
    };
    m_solvent[0] = asked(7, 0);
    m_solvent[1] = asked(6, 1);
    m_solvent[2] = asked(4, 2);
    m_firstWashDone = true;
    m_cupWatch = !m_hardware.Motorised();
    const bool skipFirst = (data & 0x20) != 0;
    // Bit 5 starts at solvent A directly, without the first emptying in state 79.
    Move(m_motors->Tray() == MotorSlave::kUnknown ? 0 : m_motors->Tray(), 1, skipFirst ? 80 : 79,
         skipFirst ? 11 : 10);
    return 0;
}

std::uint8_t SimulatedSequencer::ThermalSoak() {
    if (!Idle())
        return kRefusedBusy;
    if (!IsReady())
        return kNotReady;
    // A soak of its own lasts the soak time of the bulb the last test chose.
    const int byte = m_startSensor == 2 ? 3 : 1;
    static constexpr std::uint32_t kUnit[3] = {1, 60, 3600};
    m_soakLimit = 2u * m_hardware.Test16(byte) * kUnit[m_hardware.Test(5) % 3];
    m_tubeState = 8;
    m_return = 1;
    Enter(45);
    return 0;
}

std::uint8_t SimulatedSequencer::TripPoint(std::uint16_t value) {
    if (!Idle())
        return kRefusedBusy;
    m_tripPoint = value;
    m_index = 0;
    Begin(0x34, 26);
    return 0;
}

void SimulatedSequencer::SetPointChanged() {
    // Any other state starts over at s, which reloads the levels for the new temperature row as
    // well as the bath's set-point.
    if (m_inst == 'g')
        return;
    m_inst = 's';
    m_instEntered = m_hardware.Ticks();
    // Heating from the command on: the states on the way to v show no status of their own, and a
    // host must not read the old "ready" in the answer to its own set-point.
    StatusCode(kHeating);
}

void SimulatedSequencer::CheckLearned() {
    if (IsReady())
        EnterInstrument('|');
}

void SimulatedSequencer::OptionsChanged(bool motorTurnedOn) {
    if (motorTurnedOn)
        m_motors->PowerUp();
}

} // namespace MINI_LX
