#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the verification of the bath's timing electronics; a code other than 0 ends the
// procedure with it.
class StartTimingVerificationState : public ProcedureState {
public:
    explicit StartTimingVerificationState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
