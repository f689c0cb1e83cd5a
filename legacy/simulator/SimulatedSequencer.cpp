/*
 * Runs the simulated instrument's sequences as three small state machines: the temperature level
 * of the whole instrument and one step machine for each tube. Commands such as StartTest and
 * StartWash merely set a step number; the work happens in Step, which moves each machine on by at
 * most one state per pass. Timing comes from differences of the hardware's 16-bit tick counter.
 * Sensor reports flow through ReadSensorReport into m_state, where the tube steps look for them.
 * States, errors and flow times go out through the controller, so Link has to come before the
 * first Step.
 */
#include "legacy/simulator/SimulatedSequencer.h"

#include "legacy/simulator/SimulatedController.h"
#include "legacy/simulator/SimulatedHardware.h"

namespace LX_41 {

namespace simulatedsequencer {

// Tube states as the status record reports them.
enum TubeState : std::uint8_t {
    kIdle = 0,
    kInitTube = 1,
    // Bulbs 1-3 show as 3, 4 and 5, computed from this value in step 38, so the two numbers after
    // it are taken although they have no name here.
    kUsingBulb1 = 3,
    kBulbSelect = 6,
    kWaitBulb1Fill = 7,
    kWaitBulb2Fill = 8,
    kThermalSoak = 9,
    kDropStarted = 10,
    kWasteReceiverForward = 11,
    // From here to kFlushSolventA each value is solvent A's; StepWash adds 1 for solvent B, so
    // pumping shows 12 or 13.
    kPumpSolventA = 12,
    kSoakSolventA = 14,
    kFlushSolventA = 16,
    kFinalAirDry = 18,
    kManualAbort = 19,
};

// Instrument state bits.
constexpr std::uint8_t kReady = 0x02;
constexpr std::uint8_t kSeeking = 0x04;
constexpr std::uint8_t kEquilibrating = 0x08;

// Sensor report errors (a byte out of order: the model's code).
constexpr std::uint8_t kSlaveNotResponding = 224;
// One second. The comparison is strict, so a report fails on the ninth tick after its first byte.
constexpr std::uint16_t kReportByteTimeout = 8;    // ticks
constexpr std::uint16_t kEquilibrationTicks = 240; // 30 s

// Valve bits of side 0; side 1's are one higher.
constexpr int kValveA = 0;
constexpr int kAdvance = 2;
constexpr int kValveB = 4;

// Wash fields (SimulatedHardware::WashValue).
constexpr int kRinsesA = 0, kRinsesB = 3, kFillTime = 6, kSoakTime = 7, kFlushTime = 8, kDryTime = 9;

// Side 1's code is side 0's less 32, as in each pair of error codes below.
constexpr std::uint8_t busyCode(int side) { return side == 0 ? 73 : 41; }
constexpr std::uint8_t bit(int n) { return std::uint8_t(1u << n); }

} // namespace simulatedsequencer

using namespace simulatedsequencer;

SimulatedSequencer::SimulatedSequencer(SimulatedHardware& hardware, bool bathPerSide, std::uint8_t reportOrderError,
                                       std::uint16_t bulbStateTicks)
    : m_hardware(hardware), m_baths(bathPerSide ? 2 : 1), m_reportOrderError(reportOrderError),
      m_bulbStateTicks(bulbStateTicks) {}

// Keeps the pointer without owning it, so the controller must stay alive while passes run. Both
// tubes are shown idle at once, before their first reset step.
void SimulatedSequencer::Link(SimulatedController& controller) {
    m_controller = &controller;
    SetTubeState(0, kIdle);
    SetTubeState(1, kIdle);
}

// Runs the instrument first, so that a sensor report taken in this pass is already visible to both
// tubes. The result is true when anything in m_state changed, which tells the caller that another
// pass may have more to do at the same time.
bool SimulatedSequencer::Step() {
    const State before = m_state;
    StepInstrument();
    StepTube(0);
    StepTube(1);
    return !(before == m_state);
}

// The waits in the active states are counted in ticks, so the next tick is soon enough. Level 'd'
// without a partial report, the initial level, and tubes in steps 1 (idle) and 3 (aborted wash)
// wait for a command or a report instead and ask for no deadline.
HVXCMN::IClock::TimePoint SimulatedSequencer::NextDeadline() const {
    bool active = m_state.reportBytes != 0 || m_state.level == 'i' || m_state.level == 'k' ||
                  m_state.level == 'l' || m_state.level == 'm' || m_state.level == 'g';
    for (const Side& tube : m_state.sides)
        active = active || (tube.step != 1 && tube.step != 3);
    return active ? m_hardware.NextTick() : HVXCMN::IClock::kNever;
}

// Bit 0 of data names the side, bit 6 skips the thermal soak and bit 7 asks for a new bulb
// selection. For example 0xC1 starts side 1 without soak and with selection. Returns 0 when
// accepted, otherwise the side's busy code with nothing changed.
std::uint8_t SimulatedSequencer::StartTest(std::uint8_t data) {
    const int side = data & 1;
    Side& tube = m_state.sides[side];
    if (tube.step != 0 && tube.step != 1 && tube.step != 3)
        return busyCode(side);
    // Step 15 releases valve B and engages valve A, then goes on to returnStep, the first step of
    // the test proper.
    tube.step = 15;
    tube.returnStep = 30;
    tube.expected = 0; // also when the start came before the side's reset step

    // Replaces this side's bit alone; the other side may be in the middle of a test that still
    // needs its own.
    m_state.skipSoak = std::uint8_t((m_state.skipSoak & ~bit(side)) | ((data & 0x40) != 0 ? bit(side) : 0));
    // 4 stands for "not chosen yet" and makes step 38 measure the fill. Without bit 7 the bulb of
    // the side's last test is used again, unless an aborted wash has set it to 0.
    if ((data & 0x80) != 0 || tube.bulb == 0)
        tube.bulb = 4;
    SetTubeState(side, kInitTube);
    return 0;
}

// Bit 7 of data asks for the solvent A cycles and bit 6 for solvent B's. With neither, or with no
// rinses set, the wash still runs and consists of the final air dry. Refuses a busy side as
// StartTest does.
std::uint8_t SimulatedSequencer::StartWash(std::uint8_t data) {
    const int side = data & 1;
    Side& tube = m_state.sides[side];
    if (tube.step != 0 && tube.step != 1 && tube.step != 3)
        return busyCode(side);
    const auto any = [&](int first) {
        return m_hardware.WashValue(side, first) != 0 || m_hardware.WashValue(side, first + 1) != 0 ||
               m_hardware.WashValue(side, first + 2) != 0;
    };
    // Looks at the counts of all three bulbs; steps 80 and 86 check the count of the bulb in use
    // later.
    const bool cyclesA = any(kRinsesA);
    const bool cyclesB = any(kRinsesB);
    tube.options = std::uint8_t(tube.options & 0x3F);
    // The option bits are the other way round from the command's: command bit 7 becomes option bit
    // 6 for solvent A, and command bit 6 becomes option bit 7 for solvent B.
    if ((data & 0x80) != 0 && cyclesA)
        tube.options |= bit(6);
    if ((data & 0x40) != 0 && cyclesB)
        tube.options |= bit(7);
    tube.step = 80;
    return 0;
}

// Bit 7 of data switches the output on or off. Switching off is accepted in any state; switching
// on is refused with the valve A code while that side's valve A switch shows it engaged.
std::uint8_t SimulatedSequencer::SetAdvance(std::uint8_t data) {
    const int side = data & 1;
    if ((data & 0x80) == 0) {
        SetValve(side, kAdvance, false);
        return 0;
    }
    if (ValveASwitch(side))
        return side == 0 ? 66 : 34;
    SetValve(side, kAdvance, true);
    return 0;
}

// Decides by the commanded valve B bit, not by its position switch. In the other case step 0 makes
// the next pass do the full reset, which also covers a tube that was idle.
void SimulatedSequencer::AbortTube(int side) {
    Side& tube = m_state.sides[side];
    if ((m_hardware.Valves() & bit(kValveB + side)) != 0) {
        // A washing tube has the waste receiver engaged: it stops where it is.
        m_hardware.outputs[side] = 0;
        // Step 3 leaves the valves as they are and holds until a new test or wash is started.
        tube.step = 3;
        SetTubeState(side, kManualAbort);
    } else {
        tube.step = 0;
    }
}

void SimulatedSequencer::SetTargetTemperature(std::uint16_t target, int side) {
    std::int32_t& stored = m_state.target[side == 1 && m_baths == 2 ? 1 : 0];
    // A repeated target must stop here, or it would abort running tests and start the
    // equilibration over.
    if (stored == target)
        return;
    stored = target;
    // Level 'i' starts the climb back to ready. Both tubes are aborted even when just one side's
    // bath gets a new target.
    m_state.level = 'i';
    AbortTube(0);
    AbortTube(1);
}

// Converts the received fields to the units the steps compare with: the three fill times to
// milliseconds (seconds x 1000, tenths of a second x 100) and the emptying limit to ticks (seconds
// x 8). A bulb 1 limit of 60 becomes 60000 ms, an emptying limit of 60 becomes 480 ticks.
void SimulatedSequencer::LoadTubeTimes() {
    using Field = SimulatedHardware::Advanced;
    for (int side : {0, 1}) {
        Side& tube = m_state.sides[side];
        // 16-bit fields arrive low byte first from a driver that knows it talks to the simulator.
        tube.maxBulb1Fill = m_hardware.AdvancedValue(side, Field::bulb1Fill) * 1000u;
        tube.minBulb1Select = m_hardware.AdvancedValue(side, Field::bulb1Select) * 100u;
        tube.minBulb2Fill = m_hardware.AdvancedValue(side, Field::bulb2Fill) * 100u;
        tube.maxBulbEmpty = m_hardware.AdvancedValue(side, Field::bulbEmpty) * 8u;
    }
}

// A new target leads through 'i', 'k' (set points and time limits applied), 'l' (seeking the band)
// and 'm' (holding it) to 'd' (ready). From there a sensor report error makes a one-pass detour
// through 'g'.
void SimulatedSequencer::StepInstrument() {
    switch (m_state.level) {
    case 'i':
        m_state.level = 'k';
        m_state.reference = m_hardware.Clock();
        break;
    case 'k':
        // A negative target means that none was ever set; that bath keeps its own set point.
        for (int bath = 0; bath < m_baths; ++bath)
            if (m_state.target[bath] >= 0)
                m_hardware.SetSetPoint(std::uint16_t(m_state.target[bath]), bath);
        LoadTubeTimes();
        m_state.level = 'l';
        break;
    case 'l':
    case 'm': {
        // Shows the level the pass began with, so a change of level appears in the state byte one
        // pass later.
        m_controller->SetInstrumentState(m_state.level == 'l' ? kSeeking : kEquilibrating);
        const bool inBand = BathsInBand();
        if (m_state.level == 'l') {
            if (inBand) {
                m_state.level = 'm';
                m_state.reference = m_hardware.Clock();
            }
        } else if (!inBand) {
            // Leaving the band restarts the 30 s but does not go back to 'l', so the baths must
            // hold the band without a break.
            m_state.reference = m_hardware.Clock();
        } else if (std::uint16_t(m_hardware.Clock() - m_state.reference) > kEquilibrationTicks) {
            // The cast keeps the difference right when the counter wraps: from 0xFFF0 to 0x0010
            // gives 32 ticks.
            m_state.level = 'd';
            m_state.reference = m_hardware.Clock();
        }
        break;
    }
    // Reports are taken from the hardware in this level and no other, so the tube steps learn of
    // sensor changes only while the instrument is ready.
    case 'd': {
        const std::uint8_t error = ReadSensorReport();
        m_controller->SetInstrumentState(kReady);
        if (error != 0) {
            m_state.levelError = error;
            m_state.level = 'g';
        }
        break;
    }
    // The error waits one pass in levelError before it is acknowledged; the tubes were already
    // aborted when it was found.
    case 'g':
        m_controller->PushAcknowledgement(m_state.levelError);
        m_state.levelError = 0;
        m_state.level = 'd';
        break;
    default: // 3: waits for the first temperature command
        break;
    }
}

// The band is lopsided, from 6 hundredths below the target to 5 above: a target of 4000 accepts
// readings from 3994 to 4005.
bool SimulatedSequencer::BathsInBand() const {
    for (int bath = 0; bath < m_baths; ++bath) {
        if (m_state.target[bath] < 0)
            continue; // a bath without a target rests where it is
        const int difference = int(m_hardware.TemperatureReading(bath)) - m_state.target[bath];
        if (difference < -6 || difference > 5)
            return false;
    }
    return true;
}

// Takes bytes until one report is complete, none is left or an error shows, so a call completes at
// most one report. A partial report stays in m_state for the next call. Returns 0 or the error
// code.
std::uint8_t SimulatedSequencer::ReadSensorReport() {
    std::uint8_t error = 0;
    for (;;) {
        std::uint8_t byte = 0;
        const int kind = m_hardware.NextReportByte(byte);
        if (kind == 0) {
            // No byte is due between reports, so the timeout applies just to a report already
            // begun.
            if (m_state.reportBytes != 0 &&
                std::uint16_t(m_hardware.Clock() - m_state.reportStart) > kReportByteTimeout)
                error = kSlaveNotResponding;
            break;
        }
        // A first byte (kind 1) is right only with nothing collected, a following byte only with
        // something collected. Both mismatches make the two sides of this test equal.
        if ((kind == 1) == (m_state.reportBytes != 0)) {
            error = m_reportOrderError;
            break;
        }
        if (kind == 1)
            m_state.reportStart = m_hardware.Clock();
        m_state.report[m_state.reportBytes++] = byte;
        if (m_state.reportBytes == 3) {
            m_state.reportBytes = 0;
            // Bit 7 is on or off, bits 4-6 the sensor, and the remaining 20 bits the time in
            // milliseconds. The bytes 0x91, 0x86, 0xA0 say that sensor 1 of side 0 came on at
            // 0x186A0 = 100000 ms.
            const std::uint8_t first = m_state.report[0];
            const int sensor = (first >> 4) & 7;
            if ((first & 0x80) != 0)
                m_state.sensorBits |= bit(sensor);
            else
                m_state.sensorBits &= std::uint8_t(~bit(sensor));
            // Stored for on and off reports alike: filling steps read the time a sensor came on,
            // step 58 the time it went off.
            m_state.sensorTimes[sensor] =
                std::uint32_t(first & 0x0F) << 16 | std::uint32_t(m_state.report[1]) << 8 | m_state.report[2];
            break;
        }
    }
    // The broken stream can belong to either side, so both are aborted. Clearing the queue
    // together with the partial count makes the next byte read a first byte again.
    if (error != 0) {
        m_hardware.StopSensors(0);
        AbortTube(0);
        AbortTube(1);
        m_hardware.ClearReports();
        m_state.reportBytes = 0;
    }
    return error;
}

// Enters a step and restarts its timer. Code that assigns tube.step directly lets the timer run
// on, so the next Elapsed counts from the earlier start.
void SimulatedSequencer::Next(Side& tube, std::uint8_t step) {
    tube.step = step;
    tube.stepStart = m_hardware.Clock();
}

// Step 2 reports the error and resets; step 43 first switches off output bit 1 and the side's
// sensors, which the test steps need.
void SimulatedSequencer::Fail(int side, Side& tube, std::uint8_t code0, std::uint8_t code1, std::uint8_t step) {
    tube.error = side == 0 ? code0 : code1;
    tube.step = step;
}

// Right across a wrap of the counter as long as a step lasts less than 65536 ticks (8192 s).
std::uint16_t SimulatedSequencer::Elapsed(const Side& tube) const {
    return std::uint16_t(m_hardware.Clock() - tube.stepStart);
}

// Clears before it sets, so a bit named in both masks ends up on.
void SimulatedSequencer::SetOutputs(int side, std::uint8_t on, std::uint8_t off) {
    m_hardware.outputs[side] = std::uint8_t((m_hardware.outputs[side] & ~off) | on);
}

// Takes side 0's bit number and adds the side: kValveB for side 1 is bit 5. This is the command
// alone; steps that depend on the position wait for the switch.
void SimulatedSequencer::SetValve(int side, int valveBit, bool on) {
    const std::uint8_t mask = bit(valveBit + side);
    m_hardware.SetValves(std::uint8_t(on ? m_hardware.Valves() | mask : m_hardware.Valves() & ~mask));
}

bool SimulatedSequencer::ValveASwitch(int side) const { return (m_hardware.Inputs() & (side == 0 ? 0x01 : 0x80)) != 0; }

bool SimulatedSequencer::ValveBSwitch(int side) const { return (m_hardware.Inputs() & (side == 0 ? 0x02 : 0x40)) != 0; }

// As learned from the sensor reports, so that a sensor's time is known once it shows.
bool SimulatedSequencer::SensorOn(int side, int sensor) const {
    return (m_state.sensorBits & SimulatedHardware::SensorBit(side, sensor)) != 0;
}

void SimulatedSequencer::SetTubeState(int side, std::uint8_t state) { m_controller->SetTubeState(side, state); }

// Steps 10-11, 15-16 and 21-22 are valve moves shared by several sequences, which put the step to
// continue with in returnStep beforehand. Steps from 60 on belong to the wash, the rest to the
// test.
void SimulatedSequencer::StepTube(int side) {
    Side& tube = m_state.sides[side];
    switch (tube.step) {
    case 0: // reset
        m_hardware.outputs[side] = 0;
        SetValve(side, kValveA, false);
        SetValve(side, kAdvance, false);
        SetValve(side, kValveB, false);
        tube.stepStart = 0;
        tube.error = 0;
        tube.bulb1Time = 0;
        // The chosen bulb's sensor is the side's own and lasts one test: kept across tests (and
        // sides) the bulb-2 target of one side would make every later test of the other fail.
        tube.expected = 0;
        for (int sensor = 0; sensor < 4; ++sensor)
            m_state.sensorTimes[side * 4 + sensor] = 0;
        // Forgets what the reports said, or the next test would take the old sensor bits for a
        // filled tube.
        m_state.sensorBits &= std::uint8_t(~SimulatedHardware::SideMask(side));
        // The argument is what to keep: for side 0 it is 0xF0, so side 1's sensors go on.
        m_hardware.StopSensors(std::uint8_t(~SimulatedHardware::SideMask(side)));
        SetTubeState(side, kIdle);
        tube.step = 1;
        break;
    case 2: // report the error, then reset
        m_controller->PushAcknowledgement(tube.error);
        tube.error = 0;
        tube.step = 0;
        break;
    case 3: // aborted wash: waits for a new start
        // Makes the next test select its bulb anew, since StartTest turns 0 into 4.
        tube.bulb = 0;
        break;
    case 10:
        SetValve(side, kValveA, false);
        Next(tube, 11);
        break;
    // Waits for valve A's switch to clear, failing at 80 ticks (10 s). The timer is not restarted
    // on success, so step 58 counts from the moment valve A was released.
    case 11:
        if (ValveASwitch(side)) {
            if (Elapsed(tube) > 79)
                Fail(side, tube, 66, 34, 2);
        } else {
            SetOutputs(side, 0, bit(0));
            tube.step = tube.returnStep;
        }
        break;
    case 15:
        SetValve(side, kValveB, false);
        Next(tube, 16);
        break;
    // Valve B must have left its switch within 16 ticks (2 s) before valve A is engaged.
    case 16:
        if (ValveBSwitch(side)) {
            if (Elapsed(tube) >= 16)
                Fail(side, tube, 64, 32, 2);
        } else {
            SetValve(side, kValveA, true);
            Next(tube, tube.returnStep);
        }
        break;
    // The reverse order for a wash: valve A is released first, and valve B is engaged once A's
    // switch has cleared.
    case 21:
        SetValve(side, kValveA, false);
        SetTubeState(side, kWasteReceiverForward);
        Next(tube, 22);
        break;
    case 22:
        if (ValveASwitch(side)) {
            if (Elapsed(tube) >= 80)
                Fail(side, tube, 66, 34, 2);
        } else {
            SetValve(side, kValveB, true);
            Next(tube, tube.returnStep);
        }
        break;
    default:
        if (tube.step < 60)
            StepTest(side, tube);
        else
            StepWash(side, tube);
        break;
    }
}

// A test enables sensor 0, fills and, if no bulb is chosen yet, picks one from the fill time
// (35-39). It then fills to the bulb's sensor (40), overdraws (41, 44), soaks (50-54) and times
// the drop (56-58). returnStep links the shared parts.
void SimulatedSequencer::StepTest(int side, Side& tube) {
    const std::uint8_t mask = SimulatedHardware::SideMask(side);
    switch (tube.step) {
    case 30:
        tube.returnStep = 45;
        tube.step = 32;
        break;
    case 32:
        m_hardware.StartSensors(SimulatedHardware::SensorBit(side, 0), false);
        tube.step = 33;
        break;
    case 33:
        SetOutputs(side, bit(1), bit(3));
        Next(tube, 34);
        break;
    case 34:
        // Three seconds with output bit 1 on before bit 0 joins it.
        if (Elapsed(tube) >= 24) {
            SetOutputs(side, bit(0), 0);
            tube.step = 38;
        }
        break;
    case 35:
        if (SensorOn(side, 0)) {
            m_hardware.StartSensors(SimulatedHardware::SensorBit(side, 1), false);
            SetTubeState(side, kWaitBulb1Fill);
            Next(tube, 36);
        } else if (Elapsed(tube) > tube.maxBulb1Fill / 125) {
            Fail(side, tube, 69, 37, 43);
        }
        break;
    case 36:
        if (SensorOn(side, 1)) {
            // Report times have 20 bits and wrap after about 17 minutes; the mask keeps the
            // difference right. 0xFFF00 to 0x00100 gives 512 ms.
            const std::uint32_t t = (m_state.sensorTimes[side * 4 + 1] - m_state.sensorTimes[side * 4]) & 0xFFFFF;
            tube.bulb1Time = t;
            // Too quick for bulb 1, so the level is followed on to sensor 2 before a bulb is
            // chosen.
            if (t < tube.minBulb1Select) {
                m_hardware.StartSensors(SimulatedHardware::SensorBit(side, 2), false);
                SetTubeState(side, kWaitBulb2Fill);
                tube.step = 37;
            } else if (t <= tube.maxBulb1Fill) {
                tube.step = 39;
            }
            tube.stepStart = m_hardware.Clock();
        } else if (Elapsed(tube) > tube.maxBulb1Fill / 125) {
            Fail(side, tube, 69, 37, 43);
        }
        break;
    case 37:
        if (SensorOn(side, 2)) {
            // Measured from sensor 1, not from sensor 0. Bulb 2 has no upper limit of its own;
            // bulb 1's serves for it too.
            const std::uint32_t t2 = (m_state.sensorTimes[side * 4 + 2] - m_state.sensorTimes[side * 4 + 1]) & 0xFFFFF;
            if (t2 > tube.maxBulb1Fill)
                Fail(side, tube, 70, 38, 43);
            else if (std::uint16_t(t2) < tube.minBulb2Fill)
                Fail(side, tube, 72, 40, 43);
            else
                tube.step = 39;
            tube.stepStart = m_hardware.Clock();
        } else if (Elapsed(tube) > tube.maxBulb1Fill / 125) {
            Fail(side, tube, 70, 38, 43);
        }
        break;
    // Reached from step 34 with the bulb known or still 4, and again from step 39 once it has been
    // chosen.
    case 38: {
        tube.step = 40;
        if (tube.bulb == 4) {
            SetTubeState(side, kBulbSelect);
            Next(tube, 35);
            break;
        }
        const int bulb = tube.bulb; // 1-3
        SetTubeState(side, std::uint8_t(kUsingBulb1 + bulb - 1));
        tube.expected |= SimulatedHardware::SensorBit(side, bulb);
        tube.soak = m_hardware.SoakSeconds(side, bulb);
        tube.overdraw = m_hardware.OverdrawTicks(side, bulb);
        // Kept apart from stepStart, which restarts in later steps, so that step 45 can tell how
        // long the bulb's state has shown.
        tube.bulbStart = m_hardware.Clock();
        m_hardware.StartSensors(tube.expected, false);
        break;
    }
    // With a selection time of 10000 ms, a fill of 12000 ms chooses bulb 1 and 5000 ms bulb 2. One
    // of 3000 ms chooses bulb 3 if the side has a soak time for it, otherwise bulb 2.
    case 39: {
        const std::uint32_t t = tube.bulb1Time;
        if (t > tube.minBulb1Select)
            tube.bulb = 1;
        else if (t < 3'200 && m_hardware.SoakSeconds(side, 3) != 0)
            tube.bulb = 3;
        else
            tube.bulb = 2;
        tube.step = 38;
        break;
    }
    case 40: {
        // Sensor 0 up to the chosen bulb's sensor.
        const std::uint8_t target = std::uint8_t(mask & (2 * tube.expected - 1));
        // For bulb 2 the target is 0x07 on side 0 and 0x70 on side 1. Either the reported bits or
        // the hardware's present ones may match, so a report still on its way does not prolong the
        // fill.
        if ((m_state.sensorBits & mask) != target && (m_hardware.SensorOnBits() & mask) != target) {
            if (Elapsed(tube) >= tube.maxBulbEmpty)
                Fail(side, tube, 71, 39, 43);
        } else {
            SetOutputs(side, 0, bit(1));
            m_hardware.StopSensors(std::uint8_t(~mask));
            Next(tube, 41);
        }
        break;
    }
    case 41:
        // Output bit 0 stays on after the sensor for the overdraw. The strict comparison gives at
        // least one tick even when it is 0.
        if (Elapsed(tube) > tube.overdraw) {
            SetOutputs(side, 0, bit(0));
            Next(tube, 44);
        }
        break;
    case 43:
        SetOutputs(side, 0, bit(1));
        m_hardware.StopSensors(std::uint8_t(~mask));
        tube.step = 2;
        break;
    // Bit 0 is off for at least one tick, then on again until step 11 clears it.
    case 44:
        if (Elapsed(tube) >= 1) {
            SetOutputs(side, bit(0), 0);
            tube.step = tube.returnStep;
        }
        break;
    case 45:
        // The bulb's state stays for the build's least time (the sensors are stopped by now).
        if (std::uint16_t(m_hardware.Clock() - tube.bulbStart) < m_bulbStateTicks)
            break;
        // Without soak the test goes straight to the drop; otherwise step 51 goes there through
        // returnStep.
        if ((m_state.skipSoak & bit(side)) != 0) {
            Next(tube, 56);
        } else {
            tube.returnStep = 56;
            tube.step = 50;
        }
        break;
    case 50:
        SetTubeState(side, kThermalSoak);
        Next(tube, 51);
        break;
    case 51:
        // While the bulb's sensor is on the soak time runs. If it is off, steps 52-54 refill and
        // overdraw again. They leave stepStart alone, so the refill counts as part of the soak.
        if ((m_hardware.SensorOnBits() & tube.expected) != 0) {
            if (Elapsed(tube) >= tube.soak * 8u)
                Next(tube, tube.returnStep);
        } else {
            SetOutputs(side, bit(1), 0);
            tube.step = 52;
        }
        break;
    case 52:
        if ((m_hardware.SensorOnBits() & tube.expected) != 0) {
            SetOutputs(side, 0, bit(1));
            // In the test counter holds a clock reference; the wash uses the same field as a count
            // of rinses and a pulse length.
            tube.counter = m_hardware.Clock();
            tube.step = 53;
        }
        break;
    case 53:
        if (std::uint16_t(m_hardware.Clock() - tube.counter) > tube.overdraw) {
            SetOutputs(side, 0, bit(0));
            tube.counter = m_hardware.Clock();
            tube.step = 54;
        }
        break;
    case 54:
        if (std::uint16_t(m_hardware.Clock() - tube.counter) >= 1) {
            SetOutputs(side, bit(0), 0);
            tube.step = 51;
        }
        break;
    // The old fill times are cleared and all four sensors started for draining before step 10
    // releases valve A. Step 11 then returns to step 58.
    case 56:
        tube.step = 10;
        tube.returnStep = 58;
        for (int sensor = 0; sensor < 4; ++sensor)
            m_state.sensorTimes[side * 4 + sensor] = 0;
        SetTubeState(side, kDropStarted);
        m_hardware.StartSensors(mask, true);
        tube.stepStart = m_hardware.Clock();
        break;
    case 58:
        if (SensorOn(side, 0)) {
            if (Elapsed(tube) >= tube.maxBulbEmpty) {
                tube.error = side == 0 ? 74 : 42;
                tube.step = 43;
                m_hardware.StopSensors(std::uint8_t(~mask));
            }
        } else {
            // Has to come before RecordFlowTime, whose reset sets the step to 0. Set afterwards,
            // 59 would overwrite that and the tube would stay in a step that does nothing.
            tube.step = 59;
            m_hardware.StopSensors(std::uint8_t(~mask));
            // Time from the chosen bulb's sensor going off to sensor 0 going off: 15000 and 215000
            // give 200000 ms. The mask covers a wrap of the 20-bit times.
            const std::uint32_t efflux =
                (m_state.sensorTimes[side * 4] - m_state.sensorTimes[side * 4 + tube.bulb]) & 0xFFFFF;
            // Resets the side (AbortTube): the next step makes it idle.
            m_controller->RecordFlowTime(efflux, side);
        }
        break;
    default: // 1 idle, 59
        break;
    }
}

// Each rinse is fill (60, 63), soak (85 or 90) and flush (70, 71), and the first rinse of a
// solvent fills twice. Solvent A runs from step 80, solvent B from 86, and the final dry (72) ends
// in the reset. Option bits 4-5 tell step 70 whether to flush (1) or dry (2).
void SimulatedSequencer::StepWash(int side, Side& tube) {
    const auto wash = [&](int field) { return m_hardware.WashValue(side, field); };
    // Output bit 6 marks solvent A for the whole cycle and so also picks the tube state shown.
    const bool solventA = (m_hardware.outputs[side] & bit(6)) != 0;
    // The count belongs to the bulb last used; a bulb of 0, 1 or 4 takes bulb 1's.
    const auto rinses = [&](int first) { return wash(first + (tube.bulb == 2 ? 1 : tube.bulb == 3 ? 2 : 0)); };
    switch (tube.step) {
    case 60:
        if (ValveBSwitch(side)) {
            if ((tube.options & bit(0)) != 0)
                SetOutputs(side, 0x0F, 0);
            if ((tube.options & bit(1)) != 0)
                SetOutputs(side, bit(4), 0);
            SetTubeState(side, solventA ? kPumpSolventA : kPumpSolventA + 1);
            Next(tube, 63);
        } else if (Elapsed(tube) > 15) {
            Fail(side, tube, 65, 33, 2);
        }
        break;
    case 63:
        if (Elapsed(tube) >= wash(kFillTime) * 8u) {
            SetOutputs(side, 0, bit(1) | bit(4) | bit(2));
            SetTubeState(side, solventA ? kSoakSolventA : kSoakSolventA + 1);
            Next(tube, tube.returnStep);
        }
        break;
    case 70:
        if (ValveBSwitch(side)) {
            if ((tube.options & bit(2)) != 0)
                SetOutputs(side, bit(0) | bit(1) | bit(3), bit(2));
            if ((tube.options & bit(3)) != 0)
                SetOutputs(side, bit(5), bit(4));
            tube.stepStart = m_hardware.Clock();
            const int next = (tube.options >> 4) & 3;
            if (next == 1) {
                tube.step = 71;
                SetTubeState(side, solventA ? kFlushSolventA : kFlushSolventA + 1);
            } else if (next == 2) {
                tube.step = 72;
                // The pulses have their own reference, since stepStart measures the whole drying
                // time. By now the rinses are done, so counter is free to hold the pulse length,
                // 48 ticks at first.
                tube.secondReference = m_hardware.Clock();
                tube.counter = 48;
                SetTubeState(side, kFinalAirDry);
            }
        } else if (Elapsed(tube) >= 16) {
            Fail(side, tube, 65, 33, 2);
        }
        break;
    case 71:
        if (Elapsed(tube) >= wash(kFlushTime) * 8u) {
            SetOutputs(side, 0, bit(1) | bit(5));
            Next(tube, tube.returnStep);
        }
        break;
    case 72: {
        // A tube without a bulb 3 dries for a shorter time.
        const unsigned extra = m_hardware.SoakSeconds(side, 3) != 0 ? 108 : 36;
        // With a dry time of 30 s this is 138 s (1104 ticks) with a bulb 3 and 66 s (528 ticks)
        // without.
        if (Elapsed(tube) >= (wash(kDryTime) + extra) * 8u) {
            SetOutputs(side, 0, bit(0) | bit(1) | bit(5));
            Next(tube, tube.returnStep);
        } else if (std::uint16_t(m_hardware.Clock() - tube.secondReference) > tube.counter) {
            // Air pulses: the output alternates, on and off for 6 s and 3 s.
            tube.secondReference = m_hardware.Clock();
            tube.counter = tube.counter == 48 ? 24 : 48;
            m_hardware.outputs[side] ^= bit(1);
        }
        break;
    }
    case 80:
        tube.counter = rinses(kRinsesA);
        // Turns on the output options of fill and flush and selects flush for step 70; bits 6 and
        // 7, the solvents asked for, are kept.
        tube.options = std::uint8_t((tube.options | 0x1F) & ~bit(5));
        if (tube.counter != 0 && (tube.options & bit(6)) != 0) {
            SetOutputs(side, bit(6), 0);
            tube.returnStep = 83;
            tube.step = 21;
        } else {
            tube.step = 86;
        }
        break;
    case 81:
        // Counts a rinse just finished. The count was not 0 when the cycle began, so it reaches 1
        // on the last one: a count of 2 gives two rinses.
        if (tube.counter-- == 1) {
            tube.step = 86;
        } else {
            tube.returnStep = 85;
            tube.step = 60;
        }
        break;
    case 83:
    case 84:
    case 87:
    case 88: {
        // Indexed by step less 83. Steps 83 and 87 lead to a second fill, 84 and 88 to the soak;
        // the two zeros stand for 85 and 86, which do not come here.
        static constexpr std::uint8_t kReturns[] = {84, 85, 0, 0, 88, 90};
        tube.returnStep = kReturns[tube.step - 83];
        Next(tube, 60);
        break;
    }
    case 85:
    case 90:
        if (Elapsed(tube) >= wash(kSoakTime) * 8u) {
            // Where the flush returns to: the rinse count of solvent A (81) or of solvent B (89).
            tube.returnStep = tube.step == 85 ? 81 : 89;
            Next(tube, 70);
        }
        break;
    case 86:
        tube.counter = rinses(kRinsesB);
        if (tube.counter != 0 && (tube.options & bit(7)) != 0) {
            // Output bit 6 off selects solvent B from here on.
            SetOutputs(side, 0, bit(6));
            tube.returnStep = 87;
        } else {
            // Nothing to rinse with solvent B: step 70 is switched from flush to final dry, and
            // step 91 follows the valve move.
            tube.options = std::uint8_t((tube.options & ~bit(4)) | bit(5));
            tube.returnStep = 91;
        }
        tube.step = 21;
        break;
    case 89:
        if (tube.counter-- != 1) {
            tube.returnStep = 90;
            Next(tube, 60);
            break;
        }
        tube.options = std::uint8_t((tube.options & ~bit(4)) | bit(5));
        [[fallthrough]];
    case 91: // final air dry, then reset
        tube.step = 70;
        // Step 0 as the return makes the end of drying the side's reset, which releases the valves
        // and shows the tube idle.
        tube.returnStep = 0;
        break;
    default:
        break;
    }
}

} // namespace LX_41
