#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits while the bath soaks, counting down the soak time of the level from which the last drain
// started. No time-out.
class WaitThermalSoakState : public ProcedureState {
public:
    // Status value bytes 0-1 (big-endian), use-default-parameters byte 2; raises std::out_of_range
    // without them.
    explicit WaitThermalSoakState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const bool m_defaultParams;
    bool m_countdownSet = false;
};

} // namespace E_TLX62
