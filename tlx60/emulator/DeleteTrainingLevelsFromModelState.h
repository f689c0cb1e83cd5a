#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Deletes the sensor training stored for the bath's current tube at its current temperature.
class DeleteTrainingLevelsFromModelState : public ProcedureState {
public:
    explicit DeleteTrainingLevelsFromModelState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
