/*
 * Holds the procedure for as long as the bath reports that it is soaking. The countdown is for
 * display and does not decide when the wait ends: the first poll during a soak loads it, and later
 * polls move it down.
 */
#include "tlx60/emulator/WaitThermalSoakState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kDefaultParamsOffset = 2;
// Soak seconds (unsigned 32-bit) in the test parameters by level.
constexpr std::size_t kSoakLevel3 = 28;
constexpr std::size_t kSoakLevel2 = 24;
constexpr std::size_t kSoakOtherLevels = 20;

} // namespace

WaitThermalSoakState::WaitThermalSoakState(const StateMachineParams& params)
    : ProcedureState(params, 13, parameterWordBE(params.parameterBytes, 0)),
      m_defaultParams(parameterByte(params.parameterBytes, kDefaultParamsOffset) != 0) {}

std::shared_ptr<E_TLX60::State> WaitThermalSoakState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    if (!instrument.getActivityFlags(m_params.bath).soaking)
        return next;
    // Without this early return, a later poll would load the full soak time again.
    if (m_countdownSet) {
        countDown();
        return stay();
    }
    const std::uint32_t level = instrument.getLastMeasurement(m_params.bath).lastLevel;
    const TestParams params = instrument.getTestParams(m_params.bath, m_defaultParams);
    // Level 3 reads at offset 28 and level 2 at 24; other levels, 0 included, read at 20.
    const std::size_t offset = level == 3 ? kSoakLevel3 : level == 2 ? kSoakLevel2 : kSoakOtherLevels;
    setCountdown(std::int32_t(readField<std::uint32_t>(params, offset)));
    m_countdownSet = true;
    return stay();
}

} // namespace E_TLX62
