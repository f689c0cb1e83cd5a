/*
 * Tracks the falling liquid by watching one sensor bit at a time, from bit 3 down to bit 0, and
 * then lets a completion timer run before the drain is stopped. Two timers share the work: one
 * limits the wait for the bottom sensor, the other measures and then times the extension.
 */
#include "tlx60/emulator/WaitTubeDrainState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/RestrictedParamsFields.h"

namespace E_TLX62 {

namespace {

constexpr std::uint8_t kSensor0 = 1;
constexpr std::uint8_t kSensor1 = 2;

} // namespace

WaitTubeDrainState::WaitTubeDrainState(const StateMachineParams& params, const RestrictedParams& timing)
    : ProcedureState(params, 14, parameterWordBE(params.parameterBytes, 0)),
      m_maxDrainMs(std::int64_t(restricted_params::maxDrainSeconds(timing)) * 1000),
      m_extensionPercent(restricted_params::drainExtensionPercent(timing)), m_drainLimit(makeTimer()),
      m_completion(makeTimer()) {
    setCountdown(0);
}

bool WaitTubeDrainState::sensorStep() {
    const std::uint8_t sensors = m_params.instrument->getTubeSensors(m_params.bath);
    if (!m_started) {
        m_drainLimit.setDurationMs(m_maxDrainMs);
        m_started = true;
    }
    if (m_watched != kSensor0) {
        if (sensors & m_watched) {
            m_liquidSeen = true;
            return false;
        }
        if (m_liquidSeen) {
            // The liquid has passed the upper sensors: only the bottom one matters now.
            m_watched = kSensor0;
            m_drainLimit.restart();
            m_completionArmed = false;
        } else {
            // With no liquid seen, the watched bit goes 8, 4, 2, 1 over three polls.
            m_watched >>= 1;
        }
        // The firmware looks again at its next poll.
        requestStepNow();
        return false;
    }
    if (!m_completionArmed && !(sensors & kSensor1)) {
        m_completion.setDurationMs(m_maxDrainMs);
        m_completionArmed = true;
        requestStepNow();
        return false;
    }
    if (sensors & kSensor0)
        return false;
    if (m_liquidSeen) {
        const std::int64_t sinceSensor1 = m_completion.elapsed();
        // With 50 percent and an elapsed value of 4,000,000, the extension is 2,000 ms; integer
        // division drops the remainder.
        m_completion.setDurationMs(m_extensionPercent * sinceSensor1 / 100 / 1000);
        m_completion.restart();
    }
    return true;
}

std::shared_ptr<E_TLX60::State> WaitTubeDrainState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    // Once set, the flag stays set: the sensors are not read again and the drain limit no longer
    // applies.
    if (!m_done)
        m_done = sensorStep();
    if (m_done) {
        if (m_completion.expired()) {
            m_params.instrument->stopActivity(m_params.bath);
            return next;
        }
        countUp();
        return stay();
    }
    if (!m_drainLimit.expired()) {
        countUp();
        return stay();
    }
    return finishWith(bathCode(kDrainTimeout), 0);
}

} // namespace E_TLX62
