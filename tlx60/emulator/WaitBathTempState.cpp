/*
 * Polls the bath's target temperature until it differs from the value the procedure last saw, then
 * stores the settings that go with it. The last-seen value is shared with the procedure through a
 * pointer and is updated before the store is written, so it stays changed even when storing fails.
 */
#include "tlx60/emulator/WaitBathTempState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;
// The bath settings bytes.
constexpr std::size_t kUnitsOffset = 0;
constexpr std::size_t kTargetOffset = 1;
constexpr std::size_t kToleranceOffset = 5;
constexpr std::size_t kCoolersOffset = 14;

} // namespace

WaitBathTempState::WaitBathTempState(const StateMachineParams& params, std::int32_t* lastTarget)
    : ProcedureState(params, 1), m_lastTarget(lastTarget), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State> WaitBathTempState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    const std::int32_t target = m_params.instrument->getTargetTemperature(m_params.bath);
    // An unchanged target counts as no answer yet, and the time-out is looked at in this case
    // alone.
    if (target == *m_lastTarget)
        return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
    *m_lastTarget = target;
    try {
        BathSettings settings;
        const std::vector<std::uint8_t>& bytes = m_params.parameterBytes;
        // Without parameter bytes the stored settings are kept except for the temperature, which
        // becomes the bath's new target. With them, the temperature comes from bytes 1 to 4 and
        // not from the bath.
        if (bytes.empty()) {
            if (!readBathSettings(settings))
                return finishWith(bathCode(kSettingsMissing), 2);
            settings.temperature = target;
        } else {
            settings.temperatureUnits = parameterByte(bytes, kUnitsOffset);
            settings.temperature = parameterInt32LE(bytes, kTargetOffset);
            settings.equilibrationTolerance = parameterInt32LE(bytes, kToleranceOffset);
            // Any non-zero byte is stored as 1.
            settings.teCoolersOn = parameterByte(bytes, kCoolersOffset) != 0 ? 1 : 0;
        }
        writeBathSettings(settings);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return finishWith(kStoreFailed, 1);
    }
    return next;
}

} // namespace E_TLX62
