/*
 * Decodes the status value and the pull time at construction, then picks between a timed and an
 * untimed fill in one execution and advances.
 */
#include "tlx60/emulator/StartSampleFillState.h"

#include "tlx60/emulator/ISimulatedInputController.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

namespace startsamplefillstate {
constexpr std::size_t kStatusOffset = 2;
} // namespace startsamplefillstate
constexpr std::size_t kPullTimeOffset = 4;
constexpr std::int64_t kPullTimeUnitMs = 10;

} // namespace

StartSampleFillState::StartSampleFillState(const StateMachineParams& params, std::int32_t targetBulb)
    : ProcedureState(params, 3, parameterWordBE(params.parameterBytes, startsamplefillstate::kStatusOffset)),
      m_targetBulb(targetBulb), m_pullTime(parameterWordBE(params.parameterBytes, kPullTimeOffset)) {}

std::shared_ptr<E_TLX60::State> StartSampleFillState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    auto* const inputs = dynamic_cast<ISimulatedInputController*>(m_params.instrument);
    // The cast gives null when the instrument lacks the simulated interface; a pull time then goes
    // unused and the untimed fill runs. A pull time of 150 becomes 150 * 10 = 1500 ms, computed in
    // 64 bits.
    if (m_pullTime != 0 && inputs)
        inputs->startTimedFill(m_params.bath, m_pullTime * kPullTimeUnitMs, m_targetBulb);
    else
        m_params.instrument->startFill(m_params.bath, m_targetBulb);
    return next;
}

} // namespace E_TLX62
