#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Asks the bath for the training levels of its tube sensors.
class GetSensorTrainLevelsState : public ProcedureState {
public:
    explicit GetSensorTrainLevelsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
