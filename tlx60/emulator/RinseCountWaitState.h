#pragma once

#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/WashAction.h"

namespace E_TLX62 {

// Waits while the bath rinses the tube or the B pipe, showing the bath's current step as operation
// code and the number of rinse cycles begun so far as status value. No time-out.
template <WashAction kAction> class RinseCountWaitState : public ProcedureState {
public:
    explicit RinseCountWaitState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::uint16_t m_cycles = 0;
    // Clear while the bath stays in a cycle's first step, so that the step is counted once.
    bool m_armed = true;
};

extern template class RinseCountWaitState<WashAction::Wash>;
extern template class RinseCountWaitState<WashAction::BPipeWash>;

using WaitWashState = RinseCountWaitState<WashAction::Wash>;
using WaitBPipeWashState = RinseCountWaitState<WashAction::BPipeWash>;

} // namespace E_TLX62
