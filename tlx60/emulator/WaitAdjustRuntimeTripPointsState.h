#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 5 s for the bath's adjusted run-time trip points; stores nothing. The time-out is
// reported at level 0.
class WaitAdjustRuntimeTripPointsState : public ProcedureState {
public:
    static constexpr std::uint16_t kTimeout = 0x27;

    explicit WaitAdjustRuntimeTripPointsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
