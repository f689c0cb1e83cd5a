/*
 * Simulates the motors on a thread of its own, so a caller gets its answer at once while the
 * movement takes its step times on the given clock. A caller's command passes the checks under the
 * mutex, is stored in m_command with the busy flag set, and wakes the thread, whose loop picks the
 * movement. Movements wait without the mutex and lock it briefly to update a position, so status
 * calls and abort requests get in between steps. When a movement ends, the loop resets the
 * command, and its next pass clears busy and reports the change. The change callback is called
 * with the mutex released.
 */
#include "tlx60/emulator/SimulatedMotorController.h"

#include "tlx60/emulator/IClockSleeper.h"

namespace E_TLX62 {

namespace {

// The error number is OR-ed into the low bits: busy (2) on bath 0 gives 0x5002, on bath 1 0x3002.
constexpr std::uint16_t kBath0Codes = 0x5000;
constexpr std::uint16_t kBath1Codes = 0x3000;

} // namespace

SimulatedMotorController::SimulatedMotorController(std::shared_ptr<IClock> clock,
                                                   std::function<void()> onChange)
    : m_clock(std::move(clock)), m_onChange(std::move(onChange)), m_sleeper(m_clock->makeSleeper()) {
    // Started in the body, after the members are initialised, because run() uses the mutex, the
    // state and the sleeper straight away.
    m_thread = std::thread([this] { run(); });
}

SimulatedMotorController::~SimulatedMotorController() {
    // Must come before the join: an idle thread sleeps without a deadline, and only a sleepUntil
    // that returns false makes run() return.
    m_sleeper->stop();
    m_thread.join();
}

void SimulatedMotorController::setBathIndex(std::int32_t bath) {
    m_bathIndex = bath;
}

std::uint16_t SimulatedMotorController::errorCode(std::uint16_t number) const {
    switch (m_bathIndex.load()) {
    case 0:
        return kBath0Codes | number;
    case 1:
        return kBath1Codes | number;
    default:
        return 0;
    }
}

// Checks busy and fault only; the homed check is left to the callers, because homing itself must
// be possible without it. The caller must hold m_mutex, so that the checks and the changes below
// form one step.
std::uint16_t SimulatedMotorController::accept(Command command) {
    if (m_busy)
        return errorCode(kBusy);
    if (m_translateState != 0)
        return errorCode(kFault);
    // Set here and not by the thread, so that a second command arriving before the thread has
    // woken is already refused as busy.
    m_busy = 1;
    m_command = command;
    // An abort that the idle loop has not yet taken must not stop the new movement.
    m_abortRequested = 0;
    m_sleeper->wake();
    return 0;
}

std::uint16_t SimulatedMotorController::homeMotors(std::uint8_t force) {
    // allHomed() locks m_mutex itself and the mutex is not recursive, so this check has to come
    // before the lock below.
    if (force != 1 && !allHomed())
        return errorCode(kNotHomed);
    std::lock_guard lock(m_mutex);
    return accept(kHome);
}

std::uint16_t SimulatedMotorController::positionTray(std::uint8_t target) {
    std::lock_guard lock(m_mutex);
    m_targetTray = target;
    // Tested before the homed and busy checks, so asking for the present position answers 0 even
    // while another movement runs.
    if (target == m_trayPosition)
        return 0;
    if (!(m_homed[0] && m_homed[1] && m_homed[2] && m_homed[3]))
        return errorCode(kNotHomed);
    return accept(kPositionTray);
}

std::uint16_t SimulatedMotorController::elevate(std::uint32_t target) {
    std::lock_guard lock(m_mutex);
    m_targetElevate = target;
    if (target == m_elevatePosition)
        return 0;
    if (!(m_homed[0] && m_homed[1] && m_homed[2] && m_homed[3]))
        return errorCode(kNotHomed);
    return accept(kElevate);
}

std::uint16_t SimulatedMotorController::positionArm(std::uint32_t target) {
    std::lock_guard lock(m_mutex);
    m_targetArm = target;
    if (target == m_armPosition)
        return 0;
    if (!(m_homed[0] && m_homed[1] && m_homed[2] && m_homed[3]))
        return errorCode(kNotHomed);
    return accept(kPositionArm);
}

MotorStatus SimulatedMotorController::motorStatus(bool clearEvents) {
    std::lock_guard lock(m_mutex);
    MotorStatus status;
    status.translateState = m_translateState;
    status.elevatePosition = m_elevatePosition;
    status.armPosition = m_armPosition;
    status.events[0] = m_events[0];
    status.events[1] = m_events[1];
    status.trayPosition = m_trayPosition;
    status.busy = m_busy;
    // The events are cleared under the same lock that copied them, so none can be set in between
    // and get lost.
    if (clearEvents)
        m_events[0] = m_events[1] = 0;
    return status;
}

bool SimulatedMotorController::allHomed() {
    std::lock_guard lock(m_mutex);
    return m_homed[0] && m_homed[1] && m_homed[2] && m_homed[3];
}

void SimulatedMotorController::setHomedFlags(std::uint8_t elevator, std::uint8_t tray,
                                             std::uint8_t translation, std::uint8_t arm) {
    {
        std::lock_guard lock(m_mutex);
        // The order of the flags is elevator, tray, translation, arm; homeMovement() fills them in
        // the same order.
        m_homed[0] = elevator;
        m_homed[1] = tray;
        m_homed[2] = translation;
        m_homed[3] = arm;
    }
    notify();
}

void SimulatedMotorController::requestAbort() {
    {
        std::lock_guard lock(m_mutex);
        // Drops a command the thread has not yet taken. A running movement works from run()'s
        // local copy, so it is reached through the abort flag instead.
        m_command = kNone;
        m_abortRequested = 1;
    }
    // The idle loop takes the request at once; a movement takes it at the end of its step.
    m_sleeper->wake();
}

// Call with m_mutex released: a callback that asks for motorStatus() would otherwise deadlock.
// setHomedFlags() calls this on its caller's thread, the movements on the controller's.
void SimulatedMotorController::notify() {
    if (m_onChange)
        m_onChange();
}

void SimulatedMotorController::run() {
    for (;;) {
        std::uint32_t command = kNone;
        bool becameIdle = false;
        {
            std::lock_guard lock(m_mutex);
            command = m_command;
            // Busy clears only where the command is seen to be none, so a command accepted just
            // after a movement ended is neither lost nor run with busy cleared.
            if (command == kNone) {
                becameIdle = m_busy != 0;
                m_busy = 0;
                m_abortRequested = 0;
            }
        }
        if (command == kNone) {
            if (becameIdle)
                notify();
            if (!m_sleeper->sleepUntil(IClock::kNever))
                return;
            continue;
        }
        Outcome outcome = Outcome::Completed;
        switch (command) {
        case kHome:
            outcome = homeMovement();
            break;
        case kPositionTray:
            outcome = trayMovement();
            break;
        case kElevate:
            outcome = axisMovement(m_elevatePosition, m_targetElevate, kElevatorStepTime);
            break;
        case kPositionArm:
            outcome = axisMovement(m_armPosition, m_targetArm, kArmStepTime);
            break;
        default:
            break;
        }
        if (outcome == Outcome::Stopped)
            return;
        std::lock_guard lock(m_mutex);
        // Cannot discard a newer command: busy is still set here, so accept() has refused
        // everything since this movement began.
        m_command = kNone;
    }
}

// The deadline is fixed once, so a 3 s step woken after 1 s sleeps the remaining 2 s and then
// reports Aborted. Taking the request clears it, so it ends one movement only.
SimulatedMotorController::Outcome SimulatedMotorController::stepWait(std::chrono::seconds stepTime) {
    const IClock::TimePoint deadline = m_clock->now() + stepTime;
    // Wake-ups (an abort request) do not shorten the step: the motor finishes the step it is in.
    while (m_clock->now() < deadline) {
        if (!m_sleeper->sleepUntil(deadline))
            return Outcome::Stopped;
    }
    std::lock_guard lock(m_mutex);
    if (m_abortRequested) {
        m_abortRequested = 0;
        return Outcome::Aborted;
    }
    return Outcome::Completed;
}

SimulatedMotorController::Outcome SimulatedMotorController::axisMovement(std::uint32_t& position,
                                                                         const std::uint32_t& target,
                                                                         std::chrono::seconds stepTime) {
    std::uint8_t steps = 0;
    bool up = false;
    {
        std::lock_guard lock(m_mutex);
        up = position < target;
        // Direction and step count are fixed here, so a target changed later does not bend the
        // movement. From 5 to 2 gives three steps down: 4, 3, 2.
        steps = std::uint8_t(up ? target - position : position - target);
    }
    for (std::uint8_t step = 0; step < steps; ++step) {
        const Outcome outcome = stepWait(stepTime);
        if (outcome != Outcome::Completed)
            return outcome;
        {
            std::lock_guard lock(m_mutex);
            position = up ? position + 1 : position - 1;
        }
        notify();
    }
    return Outcome::Completed;
}

SimulatedMotorController::Outcome SimulatedMotorController::trayMovement() {
    std::uint32_t arm = 0;
    std::uint32_t elevator = 0;
    {
        std::lock_guard lock(m_mutex);
        arm = m_armPosition;
        elevator = m_elevatePosition;
    }
    // The arm is parked and the elevator lowered before the tray turns. An abort during either
    // ends the whole movement: the tray must not turn after the host stopped the motors.
    if (arm != 0) {
        {
            std::lock_guard lock(m_mutex);
            // axisMovement() reads its goal through a reference to this member, so parking means
            // setting the target to 0 first.
            m_targetArm = 0;
        }
        const Outcome outcome = axisMovement(m_armPosition, m_targetArm, kArmStepTime);
        if (outcome != Outcome::Completed)
            return outcome;
    }
    if (elevator != 0) {
        {
            std::lock_guard lock(m_mutex);
            m_targetElevate = 0;
        }
        const Outcome outcome = axisMovement(m_elevatePosition, m_targetElevate, kElevatorStepTime);
        if (outcome != Outcome::Completed)
            return outcome;
    }
    std::uint8_t steps = 0;
    bool up = false;
    {
        std::lock_guard lock(m_mutex);
        // From 12 to 1 this gives 11 steps down, although 3 steps up through 13 and 0 would be
        // shorter.
        up = m_trayPosition < m_targetTray;
        steps = std::uint8_t(up ? m_targetTray - m_trayPosition : m_trayPosition - m_targetTray);
    }
    // No wrap-around: the tray always turns directly to its target.
    for (std::uint8_t step = 0; step < steps; ++step) {
        const Outcome outcome = stepWait(kTrayStepTime);
        if (outcome != Outcome::Completed)
            return outcome;
        {
            std::lock_guard lock(m_mutex);
            m_trayPosition = std::uint8_t(up ? m_trayPosition + 1 : m_trayPosition - 1);
        }
        notify();
    }
    return Outcome::Completed;
}

SimulatedMotorController::Outcome SimulatedMotorController::homeMovement() {
    std::uint8_t steps = 0;
    {
        std::lock_guard lock(m_mutex);
        // Arm and elevator are at 0 at once, with no step time; only the tray's turn takes time.
        m_targetArm = m_armPosition = m_translateState = m_targetElevate = m_elevatePosition = 0;
        m_targetTray = 0;
        if (m_trayPosition == kUnknownTrayPosition)
            m_trayPosition = 0;
        // From position 0 the tray makes a full turn to find its home switch.
        steps = m_trayPosition != 0 ? m_trayPosition : m_positionCount;
    }
    notify();
    for (std::uint8_t step = 0; step < steps; ++step) {
        const Outcome outcome = stepWait(kTrayStepTime);
        if (outcome == Outcome::Stopped)
            return outcome;
        if (outcome == Outcome::Aborted) {
            {
                std::lock_guard lock(m_mutex);
                // Unlike an aborted axis movement, which keeps the position reached, an aborted
                // homing leaves the positions unknown. The next homing then makes the full turn.
                m_elevatePosition = kUnknownPosition;
                m_armPosition = kUnknownPosition;
                m_trayPosition = kUnknownTrayPosition;
            }
            notify();
            return outcome;
        }
        {
            std::lock_guard lock(m_mutex);
            m_trayPosition = std::uint8_t(m_trayPosition != 0 ? m_trayPosition - 1 : m_positionCount - 1);
        }
        notify();
    }
    {
        std::lock_guard lock(m_mutex);
        // Reached only when the turn ran to its end, so an aborted or stopped homing does not set
        // the flags.
        m_homed[0] = m_elevatePosition == 0;
        m_homed[1] = m_trayPosition == 0;
        m_homed[2] = m_translateState == 0;
        m_homed[3] = m_armPosition == 0;
    }
    notify();
    return Outcome::Completed;
}

} // namespace E_TLX62
