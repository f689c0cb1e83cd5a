/*
 * A low-temperature action that differs from CLTViscAction here only in its description and kind;
 * the measurement behaviour is inherited.
 */
#include "minilx/actions/CD2532Action.h"

namespace MINI_LX {

std::unique_ptr<CD2532Action> CD2532Action::Create(C_Viscometer& instrument) {
    return std::make_unique<CD2532Action>(instrument);
}

std::wstring CD2532Action::GetActionName(C_Viscometer& instrument) { return CD2532Action(instrument).getName(); }

CD2532Action::CD2532Action(C_Viscometer& instrument) : CLTViscAction(instrument, kStrDescription, kD2532) {}

// Stops the worker before base destruction begins.
CD2532Action::~CD2532Action() { StopWorker(); }

} // namespace MINI_LX
