/*
 * Drives a procedure through its states, one execution per step. step() looks for a reported error
 * first, then for a stop request or the end of the list, and only then executes the current state,
 * whose returned pointer decides between advancing, staying and ending. The endings meet in
 * finish(), which queues the error, calls onFinished() and tells the controller. The error fields
 * are guarded by m_errorMutex because other threads may set them; the position and the stop and
 * finished flags have no lock and belong to the stepping thread.
 */
#include "tlx60/emulator/StateMachine.h"

#include "tlx60/emulator/IStateController.h"
#include "tlx60/emulator/State.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <algorithm>

namespace E_TLX60 {

namespace {

constexpr std::uint32_t kCodeMask = 0xFFFF;
constexpr std::uint32_t kFailureLevel = 1;

// The code of an exception as the starters report it, unless it is missing, outside 16 bits or
// would count as fatal: a failed registry access must not latch the controller.
std::uint16_t failureCode(const HVXCMN::HVXException& exception) {
    const std::uint32_t* code = boost::get_error_info<HVXCMN::tagErrorCode>(exception);
    // The pointer is null when no code is attached. A code such as 0x12345 exceeds 0xFFFF and is
    // replaced rather than cut to 0x2345.
    if (!code || *code == 0 || *code > kCodeMask || isFatalErrorCode(*code))
        return StateMachine::kFailureCode;
    return std::uint16_t(*code);
}

} // namespace

StateMachine::StateMachine(std::string name, IStateController* controller, ErrorQueue* errorQueue,
                           bool abortable, std::vector<std::string> allowedNested)
    : m_allowedNested(std::move(allowedNested)), m_controller(controller), m_errorQueue(errorQueue),
      m_abortable(abortable), m_name(std::move(name)) {}

StateMachine::~StateMachine() = default;

void StateMachine::setError(std::uint32_t code, std::uint32_t level) {
    std::lock_guard lock(m_errorMutex);
    // Only the low 16 bits are kept, so 0x10005 is stored as 5; a later call overwrites an earlier
    // error.
    m_errorCode = code & kCodeMask;
    m_errorLevel = level;
}

std::uint16_t StateMachine::errorCode() {
    std::lock_guard lock(m_errorMutex);
    return std::uint16_t(m_errorCode);
}

void StateMachine::addState(std::shared_ptr<State> state) {
    m_states.push_back(std::move(state));
}

bool StateMachine::allows(const std::string& name) const {
    return std::find(m_allowedNested.begin(), m_allowedNested.end(), name) != m_allowedNested.end();
}

bool StateMachine::step() {
    if (m_finished)
        return false;
    std::uint32_t code = 0;
    std::uint32_t level = 0;
    {
        std::lock_guard lock(m_errorMutex);
        code = m_errorCode;
        level = m_errorLevel;
    }
    // Tested ahead of the stop request, so a stopped machine still ends with its error.
    if (code != 0) {
        finish(isFatalErrorCode(code), code, level);
        return true;
    }
    if (m_stopRequested || m_currentState >= m_states.size()) {
        // A machine built without states (a preheat of type 0) has nothing to do and ends at once.
        finish(false, 0, 0);
        return true;
    }
    const std::shared_ptr<State> state = m_states[m_currentState];
    if (state->opCode() != State::kNoOperation && m_controller)
        m_controller->setStatus(state->countdown(), state->value(), state->opCode());
    const std::shared_ptr<State> next =
        m_currentState + 1 < m_states.size() ? m_states[m_currentState + 1] : std::shared_ptr<State>();
    std::shared_ptr<State> result;
    try {
        result = state->execute(next);
    } catch (...) {
        return failWithException();
    }
    if (!result) {
        finish(state->fatal(), state->errorCode(), state->errorLevel());
        return true;
    }
    if (result == next) {
        ++m_currentState;
        return true;
    }
    // Staying counts as no movement, so the controller does not ask for another step at once; a
    // state waiting for a time needs requestStepAt().
    return false;
}

bool StateMachine::failWithException() {
    std::uint16_t code = kFailureCode;
    try {
        // Rethrows the exception step() is handling; calling this outside a handler would
        // terminate the program.
        throw;
    } catch (const HVXCMN::HVXException& exception) {
        code = failureCode(exception);
        HVXCMN::GetExceptionLogger().logException(exception);
    } catch (const std::exception& exception) {
        HVXCMN::HVXHardwareException wrapped("E_TLX60::StateMachine::step() - procedure " + m_name +
                                             " failed: " + exception.what());
        wrapped << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
                << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(wrapped);
    } catch (...) {
        HVXCMN::HVXHardwareException wrapped("E_TLX60::StateMachine::step() - procedure " + m_name +
                                             " failed with an unknown exception.");
        wrapped << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(wrapped);
    }
    finish(false, code, kFailureLevel);
    return true;
}

void StateMachine::finish(bool fatal, std::uint32_t code, std::uint32_t level) {
    if (m_finished)
        return;
    // Set before the callbacks, so a nested call to finish() returns at once and the end is
    // reported once.
    m_finished = true;
    code &= kCodeMask;
    // An error may have been set since step() looked, so the fields are read again under the lock;
    // without one, the code stays 0.
    if (code == 0) {
        std::lock_guard lock(m_errorMutex);
        code = m_errorCode;
        level = m_errorLevel;
        fatal = isFatalErrorCode(code);
    }
    if (code != 0 && m_errorQueue)
        m_errorQueue->push_back({std::uint16_t(code), level});
    // onFinished() runs before the controller is told, because machineFinished() may already make
    // a suspended machine current.
    onFinished();
    if (m_controller)
        m_controller->machineFinished(code, level, fatal);
}

} // namespace E_TLX60
