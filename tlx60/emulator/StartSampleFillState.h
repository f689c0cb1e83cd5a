#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the pull of the sample to a target bulb: timed when the command gave a pull time (the
// simulated instrument fills only so), untimed otherwise.
class StartSampleFillState : public ProcedureState {
public:
    // Status value bytes 2-3 and pull time bytes 4-5 (big-endian, 10 ms units); raises
    // std::out_of_range without them.
    StartSampleFillState(const StateMachineParams& params, std::int32_t targetBulb);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::int32_t m_targetBulb;
    const std::uint16_t m_pullTime;
};

} // namespace E_TLX62
