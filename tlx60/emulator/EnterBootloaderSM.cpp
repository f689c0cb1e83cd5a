/*
 * Assembles the boot-loader procedure as a chain of four states, in which each action is followed
 * by the state that waits for it.
 */
#include "tlx60/emulator/EnterBootloaderSM.h"

#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/RunBootloaderState.h"
#include "tlx60/emulator/SetPollingStatusState.h"
#include "tlx60/emulator/WaitRunBootloaderState.h"
#include "tlx60/emulator/WaitSetPollingStatusState.h"

namespace E_TLX62 {

EnterBootloaderSM::EnterBootloaderSM(const StateMachineParams& params)
    : ProcedureMachine(params, "EnterBootloaderSM", false) {
    // Checked before any state is added: 2 bytes pass, 1 throws out of the constructor, so create
    // returns no machine.
    requireParameterBytes(params.parameterBytes, 2, "EnterBootloaderSM");
    // Polling is switched and awaited first, ahead of the boot-loader start.
    addState(std::make_shared<SetPollingStatusState>(params));
    addState(std::make_shared<WaitSetPollingStatusState>(params));
    addState(std::make_shared<RunBootloaderState>(params));
    addState(std::make_shared<WaitRunBootloaderState>(params));
}

EnterBootloaderSM::~EnterBootloaderSM() = default;

std::shared_ptr<E_TLX60::StateMachine> EnterBootloaderSM::create(const StateMachineParams& params) {
    return std::make_shared<EnterBootloaderSM>(params);
}

} // namespace E_TLX62
