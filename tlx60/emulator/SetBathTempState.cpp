#include "tlx60/emulator/SetBathTempState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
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
    // Off to another temperature: the bath is not settled until the window has passed there.
    if (m_params.instrument->getTargetTemperature(m_params.bath) != m_target)
        model().setBathSettled(m_params.bath, false);
    m_params.instrument->setTargetTemperature(m_params.bath, m_target);
    return next;
}

} // namespace E_TLX62
