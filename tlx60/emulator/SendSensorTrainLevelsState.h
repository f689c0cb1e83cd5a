#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Hands the bath the training voltages and trip points stored for its current tube and
// temperature; zeros when either is not stored completely.
class SendSensorTrainLevelsState : public ProcedureState {
public:
    explicit SendSensorTrainLevelsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
