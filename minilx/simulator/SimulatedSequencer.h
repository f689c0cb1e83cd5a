#pragma once

#include "utilities/IClock.h"

#include <cstdint>

namespace MINI_LX {

class MotorSlaveLink;
class SimulatedController;
class SimulatedHardware;
class SlaveMicroLink;

// The simulated MiniLX's procedure engine: the instrument state (power-up, heating, loading the
// sensor levels, stabilising, ready, fault, stopped; a letter) and the procedure state (test with
// thermal soak and adjust stage, learning, adjusting, motor moves), one step per round. Waits are
// counted in the hardware's 0.5 s ticks. Simulator thread only.
class SimulatedSequencer {
public:
    static constexpr std::uint8_t kReady = 2, kHeating = 4, kStabilising = 8, kStopped = 64;
    static constexpr std::uint8_t kRefusedBusy = 67, kNotReady = 128, kOutOfRange = 32;
    // What the procedure does to a sample in the tube: pulls it up, holds it (sealed) or lets it
    // fall (vented: timing, draining, idle).
    enum class SampleMotion { kHold, kPull, kFall };

    SimulatedSequencer(SimulatedHardware& hardware, SlaveMicroLink& sensors);
    void Link(SimulatedController& controller, MotorSlaveLink& motors);

    // One round; returns whether anything changed.
    bool Step();
    // When a round next has work of its own: the next tick unless everything rests.
    HVXCMN::IClock::TimePoint NextDeadline() const;

    // Command entries; each returns the acknowledgement.
    std::uint8_t Abort();
    std::uint8_t AdjustTripPoints();
    std::uint8_t HomeMotors();
    std::uint8_t PositionMotors(int tray, int lift);
    std::uint8_t ReleaseCup();
    std::uint8_t StartTest(std::uint8_t data);
    std::uint8_t LearnSensors();
    std::uint8_t ManualDrain();
    std::uint8_t ManualPull(std::uint8_t selection, int tray);
    std::uint8_t PowerLevel(std::uint16_t value);
    std::uint8_t StartWash(std::uint8_t data);
    std::uint8_t ThermalSoak();
    std::uint8_t TripPoint(std::uint16_t value);
    // The set-point command with new values.
    void SetPointChanged();
    void OptionsChanged(bool motorTurnedOn);
    // A ready instrument checks its learned sensors again (the service view changed them): it
    // stabilises and reloads its levels, or faults with 136. Elsewhere nothing happens.
    void CheckLearned();

    std::uint8_t Outputs() const { return m_outputs; }
    std::uint8_t TubeState() const { return m_tubeState; }
    SampleMotion Motion() const;

private:
    bool Idle() const { return m_proc == 0 || m_proc == 1 || m_proc == 3; }
    bool IsReady() const { return m_inst == 'd'; }
    void StepInstrument();
    void StepTube();
    void Enter(int proc);
    void EnterInstrument(char state);
    std::uint16_t Waited() const;
    void Fail(std::uint8_t code);
    void Fault(std::uint8_t code);
    void Move(int tray, int lift, int then, std::uint8_t tubeState);
    // What a test and a manual pull set before the motors move: the outputs, the sensor polls and
    // no sensor reports of an earlier procedure.
    void BeginDraw();
    // Sends the command once the bus is idle; then goes to next (a procedure state).
    bool Command(std::uint8_t command, int next, std::uint16_t value = 0);
    // A procedure's first board command, sent from its first step: the bus may be busy when it starts.
    void Begin(std::uint8_t command, int next);
    bool AllCovered(std::uint8_t mask) const;
    void SetupBulb();
    void StatusCode(std::uint8_t code);

    SimulatedHardware& m_hardware;
    SlaveMicroLink& m_sensors;
    SimulatedController* m_controller = nullptr;
    MotorSlaveLink* m_motors = nullptr;

    char m_inst = 'r', m_after = 'd';
    std::uint16_t m_instEntered = 0;
    int m_proc = 0, m_return = 1;
    std::uint16_t m_entered = 0;
    std::uint8_t m_outputs = 0, m_tubeState = 0, m_pendingFault = 0, m_error = 0;
    bool m_notTrained = true, m_fillError = false, m_cupWatch = false;
    int m_moveTray = 0, m_moveLift = 0, m_moveThen = 0, m_refusals = 0;
    std::uint8_t m_moveTubeState = 0;
    int m_selection = 0, m_startSensor = 1, m_index = 0;
    std::uint8_t m_stopMask = 0x02, m_snapshot = 0, m_mask = 0;
    bool m_bulb1Forced = false, m_skip = false, m_byTest = false, m_manualDrain = false;
    std::uint32_t m_soakLimit = 0, m_soakTicks = 0, m_drainTicks = 1, m_drainValue = 1;
    std::uint16_t m_lastSoakTick = 0;
    std::uint8_t m_firstCommand = 0;
    int m_firstNext = 0;
    std::uint16_t m_tripPoint = 0, m_powerValue = 0;
    // Wash: solvents A, B, C requested, rinses left, fill limit and flush time, the sub-step's return.
    bool m_solvent[3]{}, m_firstWashDone = false;
    int m_rinses = 0, m_subReturn = 0, m_emptySeen = 0, m_bulb2Rinses = 0;
    std::uint32_t m_fillLimit = 0, m_flush = 0;
    void StepWash(bool cupUp);
};

} // namespace MINI_LX
