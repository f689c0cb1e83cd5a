/*
 * Supervises a running fill by polling the bath's filling flag and tube sensors. Bulb 0 takes a
 * short path with a minimum time; other targets pass through phases 0 to 2, each with its own time
 * limit on one shared timer. A fill that stops by itself advances in whatever phase it is, while a
 * missed limit goes through fail().
 */
#include "tlx60/emulator/WaitSampleFillState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/RestrictedParamsFields.h"

namespace E_TLX62 {

namespace {

namespace waitsamplefillstate {
constexpr std::size_t kStatusOffset = 2;
constexpr std::size_t kDefaultParamsOffset = 6;
} // namespace waitsamplefillstate
constexpr std::int64_t kUnsupervisedMinimumMs = 2000;
// Sensors 0 and 1 covered, or any higher one.
constexpr std::uint8_t kTubeReached = 3;

// Bulb 1 and unlisted numbers give 2, so bulb 0 alone turns supervision off.
std::uint8_t sensorOfBulb(std::int32_t bulb) {
    switch (bulb) {
    case 0:
        return 0;
    case 2:
        return 4;
    case 3:
        return 8;
    default:
        return 2;
    }
}

} // namespace

WaitSampleFillState::WaitSampleFillState(const StateMachineParams& params, std::int32_t targetBulb)
    : ProcedureState(params, 3, parameterWordBE(params.parameterBytes, waitsamplefillstate::kStatusOffset)),
      m_targetSensor(sensorOfBulb(targetBulb)),
      m_defaultParams(parameterByte(params.parameterBytes, waitsamplefillstate::kDefaultParamsOffset) != 0),
      m_timer(makeTimer()) {
    setCountdown(0);
}

std::shared_ptr<E_TLX60::State> WaitSampleFillState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    const ActivityFlags flags = instrument.getActivityFlags(m_params.bath);
    const std::uint8_t sensors = instrument.getTubeSensors(m_params.bath);

    // The first poll just arms the timer, so a filling flag that is not set yet cannot end the
    // wait early.
    if (m_targetSensor == 0) {
        if (!m_timerStarted) {
            m_timer.setDurationMs(kUnsupervisedMinimumMs);
            m_timerStarted = true;
            return stay();
        }
        if (m_timer.expired() && !flags.filling)
            return next;
        showProgress();
        return stay();
    }

    if (!flags.filling) {
        m_timer.setDurationMs(0);
        m_timerStarted = false;
        return next;
    }
    RestrictedParams timing = instrument.getRestrictedParams(m_params.bath, m_defaultParams);
    if (!m_timerStarted) {
        // Widened to 64 bits before the multiplication; 20 seconds become 20000 ms.
        m_timer.setDurationMs(std::int64_t(restricted_params::maxBulb1FillSeconds(timing)) * 1000);
        m_timer.restart();
        m_timerStarted = true;
        m_phase = 0;
    }
    switch (m_phase) {
    case 0:
        if (sensors != 0) {
            // Restarts the same limit for the next sensor: with 10 s allowed and sensor 0 reached
            // at 4 s, sensor 1 has until 14 s.
            m_timer.restart();
            m_phase = 1;
            requestStepNow();
        } else if (m_timer.expired()) {
            return fail(kBulb1FillExceeded);
        }
        break;
    case 1:
        if (sensors >= kTubeReached) {
            timing = instrument.getRestrictedParams(m_params.bath, m_defaultParams);
            m_timer.setDurationMs(std::int64_t(restricted_params::maxTubeFillSeconds(timing)) * 1000);
            m_timer.restart();
            m_phase = 2;
            requestStepNow();
        } else if (m_timer.expired()) {
            return fail(kBulb1FillExceeded);
        }
        break;
    default:
        // The flag is read afresh, so a fill that ended since the top of this poll is not failed;
        // the next poll then advances.
        if (m_timer.expired() && instrument.getActivityFlags(m_params.bath).filling)
            return fail(kTubeFillExceeded);
        break;
    }
    showProgress();
    return stay();
}

std::shared_ptr<E_TLX60::State> WaitSampleFillState::fail(std::uint16_t number) {
    // The bath is stopped before the procedure ends, or the fill would run on unwatched.
    m_params.instrument->stopActivity(m_params.bath);
    m_timer.setDurationMs(0);
    m_timerStarted = false;
    return finishWith(bathCode(number), 0);
}

void WaitSampleFillState::showProgress() {
    // Replaces the operation code given at construction with the bath's step, cut to 8 bits.
    m_opCode = std::uint8_t(m_params.instrument->getCurrentStep(m_params.bath));
    countUp();
}

} // namespace E_TLX62
