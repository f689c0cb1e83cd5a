#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts draining the tube: timed when the command gave a drain time (the simulated instrument
// drains only so), untimed otherwise.
class StartTubeDrainState : public ProcedureState {
public:
    // Status value bytes 0-1 and drain time bytes 2-3 (big-endian, 10 ms units); raises
    // std::out_of_range without them.
    explicit StartTubeDrainState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::uint16_t m_drainTime;
};

} // namespace E_TLX62
