#include "tlx60/emulator/SetBathTempState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kTargetOffset = 1;
constexpr std::size_t kMinimumBytes = 14;

} // namespace

SetBathTempState::SetBathTempState(const StateMachineParams& params) : ProcedureState(params) {
    requireParameterBytes(params.parameterBytes, kMinimumBytes, "SetBathTempState");
    m_target = parameterInt32LE(params.parameterBytes, kTargetOffset);
}

std::shared_ptr<E_TLX60::State> SetBathTempState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->setTargetTemperature(m_params.bath, m_target);
    return next;
}

} // namespace E_TLX62
