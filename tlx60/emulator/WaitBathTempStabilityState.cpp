/*
 * Compares the bath's temperature with its target at each poll and advances once they have agreed
 * for a whole window. The timer decides when the window ends, while the countdown shows it to the
 * host. Both are set when a window opens and reset when a reading leaves the tolerance.
 */
#include "tlx60/emulator/WaitBathTempStabilityState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"

#include <cmath>

namespace E_TLX62 {

namespace {

constexpr std::int64_t kWindowMs = 30'000;
constexpr std::int32_t kWindowSeconds = 30;
// Degrees, when the bath has no stored tolerance.
constexpr double kDefaultTolerance = 0.05;
// The start-up's mark after the change-temperature procedure's settings: the bath was settled.
constexpr std::size_t kSettledByte = 15;

} // namespace

WaitBathTempStabilityState::WaitBathTempStabilityState(const StateMachineParams& params)
    : ProcedureState(params, 2), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitBathTempStabilityState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    BathSettings settings;
    const double tolerance = model().getBathSettings(m_params.bath, settings)
                                 ? settings.equilibrationTolerance / 1000.0
                                 : kDefaultTolerance;
    // Both readings are in thousandths of a degree: a target of 37000 and a bath at 36960 differ
    // by 0.04, which is inside the default tolerance.
    const double difference = std::fabs(m_params.instrument->getTargetTemperature(m_params.bath) / 1000.0 -
                                        m_params.instrument->getBathTemperature(m_params.bath) / 1000.0);
    // A block of 15 bytes or fewer has no mark and counts as not settled.
    const bool startedSettled =
        m_params.parameterBytes.size() > kSettledByte && m_params.parameterBytes[kSettledByte] != 0;
    if (difference < tolerance && startedSettled)
        return next;
    if (difference < tolerance) {
        if (!m_windowRunning) {
            m_timer.setDurationMs(kWindowMs);
            setCountdown(kWindowSeconds);
            m_windowRunning = true;
            return stay();
        }
        if (m_timer.expired()) {
            model().setBathSettled(m_params.bath, true);
            return next;
        }
        countDown();
    } else if (m_windowRunning) {
        // Clearing the flag makes the next reading inside the tolerance open a full new window.
        m_timer.setDurationMs(0);
        m_windowRunning = false;
        setCountdown(-1);
    }
    return stay();
}

} // namespace E_TLX62
