#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Hands the bath the timing parameters its procedure read; a refusal ends the procedure with the
// bath's code and level.
class SendTimingParametersState : public ProcedureState {
public:
    SendTimingParametersState(const StateMachineParams& params, const RestrictedParams& timing);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const RestrictedParams m_timing;
};

} // namespace E_TLX62
