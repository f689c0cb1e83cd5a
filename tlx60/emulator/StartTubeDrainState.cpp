/*
 * Decodes the status value and the drain time at construction, then starts a timed or an untimed
 * drain in one execution and advances.
 */
#include "tlx60/emulator/StartTubeDrainState.h"

#include "tlx60/emulator/ISimulatedInputController.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kDrainTimeOffset = 2;
constexpr std::int64_t kDrainTimeUnitMs = 10;

} // namespace

StartTubeDrainState::StartTubeDrainState(const StateMachineParams& params)
    : ProcedureState(params, 14, parameterWordBE(params.parameterBytes, 0)),
      m_drainTime(parameterWordBE(params.parameterBytes, kDrainTimeOffset)) {}

std::shared_ptr<E_TLX60::State> StartTubeDrainState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    auto* const inputs = dynamic_cast<ISimulatedInputController*>(m_params.instrument);
    // A zero drain time or an instrument without the simulated interface takes the untimed path. A
    // drain time of 25 gives 25 * 10 = 250 ms.
    if (m_drainTime != 0 && inputs)
        inputs->startTimedDrain(m_params.bath, m_drainTime * kDrainTimeUnitMs);
    else
        m_params.instrument->startDrain(m_params.bath);
    return next;
}

} // namespace E_TLX62
