#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the bath's preheat, which moves the preheat arm in; a motor code other than 0 ends the
// procedure with it.
class StartPreheatState : public ProcedureState {
public:
    explicit StartPreheatState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
