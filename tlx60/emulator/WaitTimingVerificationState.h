#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits at least 2 s, and until the bath is idle. No time-out.
class WaitTimingVerificationState : public ProcedureState {
public:
    explicit WaitTimingVerificationState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
