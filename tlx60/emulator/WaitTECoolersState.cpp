/*
 * Compares the cooler bit of the bath's status word with the requested state on successive polls,
 * and once they agree records that state in the bath settings. The time limit is set on the first
 * poll, and a match is accepted even when that limit has already passed.
 */
#include "tlx60/emulator/WaitTECoolersState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kCoolersOffset = 14;
constexpr std::int64_t kTimeoutMs = 2000;
constexpr std::uint16_t kCoolersFitted = 1;   // capability bit
constexpr std::uint16_t kCoolersOn = 1u << 3; // status bit

} // namespace

WaitTECoolersState::WaitTECoolersState(const StateMachineParams& params)
    : ProcedureState(params), m_on(parameterByte(params.parameterBytes, kCoolersOffset) != 0),
      m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State> WaitTECoolersState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    // Comes before the timer and the status read, so a bath without coolers cannot time out here
    // and its settings stay untouched.
    if (!(instrument.getCapabilities(m_params.bath) & kCoolersFitted))
        return next;
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    const bool on = (instrument.getStatusWord(m_params.bath) & kCoolersOn) != 0;
    if (on != m_on)
        return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
    try {
        // The record is read before it is written back, so the other settings keep their values.
        BathSettings settings;
        if (!readBathSettings(settings))
            return finishWith(bathCode(kSettingsMissing), 2);
        settings.teCoolersOn = on ? 1 : 0;
        writeBathSettings(settings);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return finishWith(bathCode(kStoreFailed), 1);
    }
    return next;
}

} // namespace E_TLX62
