/*
 * Builds a procedure of one waiting state; nothing here starts a preheat, so without a running one
 * the state advances at its first poll.
 */
#include "tlx60/emulator/WaitPreheatSM.h"

#include "tlx60/emulator/WaitPreheatState.h"

namespace E_TLX62 {

WaitPreheatSM::WaitPreheatSM(const StateMachineParams& params)
    : ProcedureMachine(params, "WaitPreheatSM", true) {
    addState(std::make_shared<WaitPreheatState>(params));
}

WaitPreheatSM::~WaitPreheatSM() = default;

std::shared_ptr<E_TLX60::StateMachine> WaitPreheatSM::create(const StateMachineParams& params) {
    return std::make_shared<WaitPreheatSM>(params);
}

} // namespace E_TLX62
