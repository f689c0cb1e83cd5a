/*
 * Runs procedures as a stack: the current machine is stepped, and those it interrupted wait in
 * m_suspended. start() puts a machine on top, step() runs it outside the lock, and the machine
 * reports its end back through machineFinished(), which resumes the one suspended last. m_nextStep
 * carries the scheduling between these calls: step() clears it, and requests made during or after
 * the step bring it forward.
 */
#include "tlx60/emulator/StateController.h"

#include "tlx60/emulator/StateMachine.h"

namespace E_TLX60 {

StateController::~StateController() = default;

bool StateController::requestStop() {
    std::lock_guard lock(m_mutex);
    // Suspended machines get the flag too, so they end at their first step after being resumed
    // instead of carrying on.
    for (const std::shared_ptr<StateMachine>& machine : m_suspended) {
        if (machine->abortable())
            machine->setStopRequested();
    }
    if (!m_current)
        return true;
    if (m_current->abortable())
        m_current->setStopRequested();
    return m_current->stopRequested();
}

void StateController::machineFinished(std::uint32_t code, std::uint32_t level, bool fatal) {
    (void)level;
    std::shared_ptr<StateMachine> ended;
    {
        std::lock_guard lock(m_mutex);
        if (code != 0) {
            m_status = ControllerStatus{-1, 0xFFFF, kIdle};
            if (fatal && !m_fatalLatched) {
                m_fatalLatched = true;
                m_status.opCode = kFatalLatched;
            }
        }
        // The ended machine is released outside the lock; whoever stepped it holds it until then.
        ended = std::move(m_current);
        if (!m_suspended.empty()) {
            m_current = std::move(m_suspended.back());
            m_suspended.pop_back();
        }
        // An immediate step lets the resumed machine go on or, with none left, sets the status to
        // idle or latched.
        m_nextStep = TimePoint::min();
    }
}

ControllerStatus StateController::status() {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void StateController::step() {
    std::shared_ptr<StateMachine> machine;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the machine runs, because a clear afterwards would wipe out a time the
        // machine requested during its step.
        m_nextStep = TimePoint::max();
        machine = m_current;
        if (!machine) {
            m_status = ControllerStatus{-1, 0xFFFF, m_fatalLatched ? kFatalLatched : kIdle};
            return;
        }
        if (m_status.opCode == kIdle)
            m_status = ControllerStatus{-1, 0xFFFF, kStarting};
    }
    // The lock must be free here: a step can call setStatus() or machineFinished(), and both take
    // this non-recursive mutex.
    if (machine->step())
        requestStepAt(TimePoint::min());
}

void StateController::setStatus(std::int32_t countdown, std::uint16_t value, std::uint8_t opCode) {
    std::lock_guard lock(m_mutex);
    m_status = ControllerStatus{countdown, value, opCode};
}

void StateController::requestStepAt(TimePoint when) {
    std::lock_guard lock(m_mutex);
    if (when < m_nextStep)
        m_nextStep = when;
}

bool StateController::start(std::shared_ptr<StateMachine> machine) {
    std::shared_ptr<StateMachine> current;
    {
        std::lock_guard lock(m_mutex);
        if (m_fatalLatched)
            return false;
        current = m_current;
        // This check comes before the name comparison, so a machine can be replaced by one of its
        // own name only if its list holds that name.
        if (current && !current->allows(machine->name()))
            return false;
        if (current && current->name() != machine->name()) {
            m_suspended.push_back(std::move(current));
            current.reset();
        }
        if (!current) {
            m_current = std::move(machine);
            m_nextStep = TimePoint::min();
            return true;
        }
    }
    // A machine of the same name is replaced: it ends (popping whatever it had suspended), and that
    // machine goes back under the new one instead of being dropped without ever ending.
    abortCurrent();
    std::lock_guard lock(m_mutex);
    // Aborting may have ended the old machine with a fatal error, so the latch is checked again.
    if (m_fatalLatched)
        return false;
    if (m_current)
        m_suspended.push_back(std::move(m_current));
    m_current = std::move(machine);
    m_nextStep = TimePoint::min();
    return true;
}

void StateController::abortCurrent() {
    std::shared_ptr<StateMachine> machine;
    {
        std::lock_guard lock(m_mutex);
        machine = m_current;
    }
    if (!machine)
        return;
    // step() tests the stop flag without asking abortable(), so this one step ends the machine; an
    // error already reported still takes precedence as its result.
    machine->setStopRequested();
    machine->step();
}

bool StateController::currentAllows(const std::string& name) {
    std::lock_guard lock(m_mutex);
    return m_current && m_current->allows(name);
}

bool StateController::currentIs(const std::string& name) {
    std::lock_guard lock(m_mutex);
    return m_current && m_current->name() == name;
}

bool StateController::busy() {
    std::lock_guard lock(m_mutex);
    return bool(m_current);
}

bool StateController::fatalLatched() {
    std::lock_guard lock(m_mutex);
    return m_fatalLatched;
}

IStateController::TimePoint StateController::nextStepTime() {
    std::lock_guard lock(m_mutex);
    return m_nextStep;
}

} // namespace E_TLX60
