#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits while the bath preheats, counting down its minimum preheat time. No time-out.
class WaitPreheatState : public ProcedureState {
public:
    explicit WaitPreheatState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
