/*
 * Starts the boot loader in one call and moves straight on; the port is taken from the parameter
 * bytes at construction, so empty bytes fail before the state can run.
 */
#include "tlx60/emulator/RunBootloaderState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"

namespace E_TLX62 {

RunBootloaderState::RunBootloaderState(const StateMachineParams& params)
    : ProcedureState(params), m_bootloaderPort(parameterByte(params.parameterBytes, 0)) {}

std::shared_ptr<E_TLX60::State> RunBootloaderState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->runBootloader(m_params.bath, m_bootloaderPort);
    return next;
}

} // namespace E_TLX62
