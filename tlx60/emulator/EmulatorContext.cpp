/*
 * Steps the instrument's and both baths' procedure controllers and tells the caller when the next
 * step is due. A fatal error latched in the instrument controller takes both baths out of the
 * stepping and out of the due time. The control mode is separate from this and has its own mutex,
 * since other threads may read it.
 */
#include "tlx60/emulator/EmulatorContext.h"

#include <algorithm>

namespace E_TLX62 {

EmulatorContext::EmulatorContext(Instrument& instrument, E_TLX60::ErrorQueue& errorQueue,
                                 std::int32_t controlMode)
    : m_instrument(instrument), m_errorQueue(errorQueue), m_controlMode(controlMode) {}

// The controllers end their procedures, which tell the instrument; the instrument outlives the context.
EmulatorContext::~EmulatorContext() = default;

E_TLX60::StateController& EmulatorContext::bathController(std::int32_t bath) {
    return bath == 0 ? m_leftBathController : m_rightBathController;
}

std::int32_t EmulatorContext::controlMode() const {
    std::lock_guard lock(m_modeMutex);
    return m_controlMode;
}

void EmulatorContext::setControlMode(std::int32_t mode) {
    std::lock_guard lock(m_modeMutex);
    m_controlMode = mode;
}

void EmulatorContext::stepControllers() {
    m_instrumentController.step();
    // Tested after the instrument controller's own step, so an error latched in this cycle already
    // holds the baths back.
    if (m_instrumentController.status().opCode == E_TLX60::IStateController::kFatalLatched)
        return;
    m_leftBathController.step();
    m_rightBathController.step();
}

// Must use the same condition as stepControllers: a frozen bath's overdue time could otherwise
// remain the earliest.
E_TLX60::IStateController::TimePoint EmulatorContext::nextStepTime() {
    // Frozen baths are not stepped, so they are not waited for either.
    if (m_instrumentController.status().opCode == E_TLX60::IStateController::kFatalLatched)
        return m_instrumentController.nextStepTime();
    return std::min({m_instrumentController.nextStepTime(), m_leftBathController.nextStepTime(),
                     m_rightBathController.nextStepTime()});
}

} // namespace E_TLX62
