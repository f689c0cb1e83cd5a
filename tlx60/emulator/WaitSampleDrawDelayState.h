#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Counts down the sample draw delay before the pull.
class WaitSampleDrawDelayState : public ProcedureState {
public:
    // `seconds` of delay; 0 passes at once.
    WaitSampleDrawDelayState(const StateMachineParams& params, std::int32_t seconds);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
