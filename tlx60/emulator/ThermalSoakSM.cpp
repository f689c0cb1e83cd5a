/*
 * Builds the soak procedure from two states, one that starts the soak with the bath's test
 * parameters and one that waits for it.
 */
#include "tlx60/emulator/ThermalSoakSM.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/StartThermalSoakState.h"
#include "tlx60/emulator/WaitThermalSoakState.h"

namespace E_TLX62 {

ThermalSoakSM::ThermalSoakSM(const StateMachineParams& params)
    : ProcedureMachine(params, "ThermalSoakSM", true) {
    // The flag read next is the third byte, so a shorter block is refused before the instrument is
    // asked for test parameters.
    requireParameterBytes(params.parameterBytes, 3, "ThermalSoakSM");
    const bool defaultParams = parameterByte(params.parameterBytes, 2) != 0;
    const TestParams testParams = params.instrument->getTestParams(params.bath, defaultParams);
    addState(std::make_shared<StartThermalSoakState>(params, testParams));
    addState(std::make_shared<WaitThermalSoakState>(params));
}

ThermalSoakSM::~ThermalSoakSM() = default;

std::shared_ptr<E_TLX60::StateMachine> ThermalSoakSM::create(const StateMachineParams& params) {
    return std::make_shared<ThermalSoakSM>(params);
}

} // namespace E_TLX62
