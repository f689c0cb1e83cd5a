/*
 * Drops the bath's stored sensor training through the model in a single step and hands back the
 * next state at once, with no waiting.
 */
#include "tlx60/emulator/DeleteTrainingLevelsFromModelState.h"

#include "tlx60/emulator/Model.h"

namespace E_TLX62 {

DeleteTrainingLevelsFromModelState::DeleteTrainingLevelsFromModelState(const StateMachineParams& params)
    : ProcedureState(params) {}

std::shared_ptr<E_TLX60::State>
DeleteTrainingLevelsFromModelState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    model().deleteSensorTraining(m_params.bath);
    return next;
}

} // namespace E_TLX62
