#pragma once

#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/WashAction.h"

namespace E_TLX62 {

// Starts one part of a tube wash on the bath.
template <WashAction kAction> class WashStartState : public ProcedureState {
public:
    // `solvent` (0-2) for the rinses; the other parts have none.
    explicit WashStartState(const StateMachineParams& params, std::int32_t solvent = 0);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::int32_t m_solvent;
};

extern template class WashStartState<WashAction::EmptyCup>;
extern template class WashStartState<WashAction::Wash>;
extern template class WashStartState<WashAction::BPipeWash>;
extern template class WashStartState<WashAction::DryBPipe>;
extern template class WashStartState<WashAction::DryTube>;

using StartEmptyCupState = WashStartState<WashAction::EmptyCup>;
using StartWashState = WashStartState<WashAction::Wash>;
using StartBPipeWashState = WashStartState<WashAction::BPipeWash>;
using StartDryBPipeState = WashStartState<WashAction::DryBPipe>;
using StartDryTubeState = WashStartState<WashAction::DryTube>;

} // namespace E_TLX62
