#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits until the bath has stayed within its equilibration tolerance of the target for 30 s,
// counting the window down; a reading outside the tolerance restarts the window. No time-out. A bath
// that the start-up found settled is within it at once. Once settled, the store says so.
class WaitBathTempStabilityState : public ProcedureState {
public:
    explicit WaitBathTempStabilityState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_windowRunning = false;
};

} // namespace E_TLX62
