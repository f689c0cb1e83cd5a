/*
 * Builds the verification procedure from a start state followed by the state that waits for its
 * outcome.
 */
#include "tlx60/emulator/VerifyTimingSM.h"

#include "tlx60/emulator/StartTimingVerificationState.h"
#include "tlx60/emulator/WaitTimingVerificationState.h"

namespace E_TLX62 {

VerifyTimingSM::VerifyTimingSM(const StateMachineParams& params)
    : ProcedureMachine(params, "VerifyTimingSM", true) {
    // The start state goes first, as the wait state is there for what it sets going.
    addState(std::make_shared<StartTimingVerificationState>(params));
    addState(std::make_shared<WaitTimingVerificationState>(params));
}

VerifyTimingSM::~VerifyTimingSM() = default;

std::shared_ptr<E_TLX60::StateMachine> VerifyTimingSM::create(const StateMachineParams& params) {
    return std::make_shared<VerifyTimingSM>(params);
}

} // namespace E_TLX62
