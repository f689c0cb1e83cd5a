/*
 * Carries a copy of the test parameters from construction to the one execution that starts the
 * soak, then advances; the first parameter word goes to the base class as status value.
 */
#include "tlx60/emulator/StartThermalSoakState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

StartThermalSoakState::StartThermalSoakState(const StateMachineParams& params, const TestParams& testParams)
    : ProcedureState(params, 13, parameterWordBE(params.parameterBytes, 0)), m_testParams(testParams) {}

std::shared_ptr<E_TLX60::State> StartThermalSoakState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->startThermalSoak(m_params.bath, m_testParams);
    return next;
}

} // namespace E_TLX62
