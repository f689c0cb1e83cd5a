#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Has the bath move its run-time trip points by the delta of bytes 0-1 (little-endian).
class StartAdjustRuntimeTripPointsState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are shorter than 2.
    explicit StartAdjustRuntimeTripPointsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::int16_t m_delta;
};

} // namespace E_TLX62
