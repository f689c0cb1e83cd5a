#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/WashAction.h"

namespace E_TLX62 {

// Waits while the bath empties the cup or dries, counting down the time the wash parameters give
// that part. No time-out.
template <WashAction kAction> class TimedWashWaitState : public ProcedureState {
public:
    // `wash` are the parameters the procedure hands the bath.
    TimedWashWaitState(const StateMachineParams& params, const WashParams& wash);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

extern template class TimedWashWaitState<WashAction::EmptyCup>;
extern template class TimedWashWaitState<WashAction::DryBPipe>;
extern template class TimedWashWaitState<WashAction::DryTube>;

using WaitCupEmptyState = TimedWashWaitState<WashAction::EmptyCup>;
using WaitDryBPipeState = TimedWashWaitState<WashAction::DryBPipe>;
using WaitDryTubeState = TimedWashWaitState<WashAction::DryTube>;

} // namespace E_TLX62
