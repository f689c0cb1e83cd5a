#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Hands the bath the wash parameters its procedure read; a refusal ends the procedure with the
// bath's code and level.
class SendWashParametersState : public ProcedureState {
public:
    SendWashParametersState(const StateMachineParams& params, const WashParams& wash);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const WashParams m_wash;
};

} // namespace E_TLX62
