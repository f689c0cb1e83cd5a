/*
 * Assembles the procedure that stores a temperature offset and waits for the bath to settle. The
 * constructor reads both numbers from the parameter bytes, then adds the states in working order:
 * set the offset, wait for the update, get the offset for the same temperature, wait for it, and
 * wait for stability.
 */
#include "tlx60/emulator/ChangeTemperatureOffsetSM.h"

#include "tlx60/emulator/GetTemperatureOffsetState.h"
#include "tlx60/emulator/NestedProcedures.h"
#include "tlx60/emulator/OffsetValidWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/SetTemperatureOffsetState.h"
#include "tlx60/emulator/WaitBathTempStabilityState.h"

namespace E_TLX62 {

ChangeTemperatureOffsetSM::ChangeTemperatureOffsetSM(const StateMachineParams& params)
    : ProcedureMachine(params, "ChangeTemperatureOffsetSM", true, temperatureNestedProcedures()),
      m_temperature(0), m_offset(0) {
    requireParameterBytes(params.parameterBytes, 8, "ChangeTemperatureOffsetSM");
    // The temperature fills bytes 0-3 and the offset bytes 4-7, hence the minimum of 8 checked
    // above.
    m_temperature = parameterInt32LE(params.parameterBytes, 0);
    m_offset = parameterInt32LE(params.parameterBytes, 4);
    addState(std::make_shared<SetTemperatureOffsetState>(params));
    addState(std::make_shared<WaitTemperatureOffsetUpdateState>(params));
    // Gets the address of the member, so m_temperature must stay in place for as long as the state
    // uses it.
    addState(std::make_shared<GetTemperatureOffsetState>(params, &m_temperature));
    addState(std::make_shared<WaitTemperatureOffsetState>(params));
    addState(std::make_shared<WaitBathTempStabilityState>(params));
}

ChangeTemperatureOffsetSM::~ChangeTemperatureOffsetSM() = default;

std::shared_ptr<E_TLX60::StateMachine> ChangeTemperatureOffsetSM::create(const StateMachineParams& params) {
    return std::make_shared<ChangeTemperatureOffsetSM>(params);
}

} // namespace E_TLX62
