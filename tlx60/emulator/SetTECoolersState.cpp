/*
 * Takes the cooler flag from the bath settings at construction and sends it in one call when
 * executed; any nonzero byte means on.
 */
#include "tlx60/emulator/SetTECoolersState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kCoolersOffset = 14;

} // namespace

SetTECoolersState::SetTECoolersState(const StateMachineParams& params)
    : ProcedureState(params), m_on(parameterByte(params.parameterBytes, kCoolersOffset) != 0) {}

std::shared_ptr<E_TLX60::State> SetTECoolersState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->setTECoolers(m_params.bath, m_on);
    return next;
}

} // namespace E_TLX62
