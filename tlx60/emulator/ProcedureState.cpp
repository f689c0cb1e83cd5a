/*
 * Holds what the procedure states share: recording the error that ends a procedure, counting whole
 * seconds and reading or writing the stored bath settings. A state sets a countdown once and then
 * calls countDown() or countUp() at each poll; while counting, these ask the controller for the
 * next step, so the loop can sleep in between. Controller and error queue may be null, and then
 * step requests and queued errors are dropped.
 */
#include "tlx60/emulator/ProcedureState.h"

#include "tlx60/emulator/BathErrorCode.h"
#include "tlx60/emulator/ErrorEntry.h"
#include "tlx60/emulator/IStateController.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

} // namespace

ProcedureState::ProcedureState(const StateMachineParams& params, std::uint8_t opCode, std::uint16_t value)
    : m_params(params) {
    m_opCode = opCode;
    m_value = value;
}

// Defined here and not in the header because destroying the unique_ptr needs the complete Model
// type.
ProcedureState::~ProcedureState() = default;

IClock& ProcedureState::clock() const {
    return m_params.instrument->clock();
}

std::uint16_t ProcedureState::bathCode(std::uint16_t number) const {
    return bathErrorCode(number, m_params.bath);
}

std::shared_ptr<E_TLX60::State> ProcedureState::finishWith(std::uint32_t code, std::uint32_t level) {
    m_errorCode = code;
    m_errorLevel = level;
    m_fatal = E_TLX60::isFatalErrorCode(code);
    return {};
}

ProcedureTimer ProcedureState::makeTimer() const {
    return ProcedureTimer(clock(), m_params.controller);
}

void ProcedureState::setCountdown(std::int32_t seconds) {
    m_countdown = seconds;
    m_countdownTime.reset();
    // The count starts at the next poll; without one the loop would sleep past it.
    requestStepNow();
}

void ProcedureState::countDown() {
    count(-1);
}

void ProcedureState::countUp() {
    count(1);
}

void ProcedureState::requestStepNow() {
    // The earliest representable instant is already past for the clock, so the request is due at
    // once.
    if (m_params.controller)
        m_params.controller->requestStepAt(TimePoint::min());
}

Model& ProcedureState::model() {
    if (!m_model)
        m_model = std::make_unique<Model>(m_params.instrument->modelKey());
    return *m_model;
}

bool ProcedureState::readBathSettings(BathSettings& settings) {
    Model& store = model();
    if (!store.getBathSettings(m_params.bath, settings))
        return false;
    bool calibrated = false;
    // The temperature must have been read first, since offset and calibrated flag are looked up by
    // it.
    store.getTemperatureOffset(m_params.bath, settings.temperatureOffset, settings.temperature);
    store.isTemperatureCalibrated(m_params.bath, calibrated, settings.temperature);
    settings.calibrated = calibrated ? 1 : 0;
    return true;
}

void ProcedureState::writeBathSettings(const BathSettings& settings) {
    model().setBathSettings(m_params.bath, settings);
}

void ProcedureState::queueError(std::uint16_t code, std::uint32_t level) {
    if (m_params.errorQueue)
        m_params.errorQueue->push_back({code, level});
}

void ProcedureState::count(std::int32_t direction) {
    // A countdown of -1 means that none is running: nothing is counted and no step is requested.
    if (m_countdown == -1)
        return;
    const TimePoint now = clock().now();
    if (m_countdownTime) {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - *m_countdownTime).count();
        const std::int64_t seconds = elapsed / kMicrosecondsPerSecond;
        if (seconds < 1) {
            // Fractions wait for the next call.
            if (m_params.controller)
                m_params.controller->requestStepAt(*m_countdownTime + std::chrono::seconds(1));
            return;
        }
        // With 30 on the counter and 2,400,000 microseconds elapsed, seconds is 2, so countDown()
        // leaves 28 and countUp() 32.
        m_countdown += direction * std::int32_t(seconds);
        requestStepNow();
    }
    m_countdownTime = now;
    if (m_params.controller)
        m_params.controller->requestStepAt(now + std::chrono::seconds(1));
}

} // namespace E_TLX62
