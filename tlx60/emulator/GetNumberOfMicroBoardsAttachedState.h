#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Asks the bath how many micro boards are attached.
class GetNumberOfMicroBoardsAttachedState : public ProcedureState {
public:
    explicit GetNumberOfMicroBoardsAttachedState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
