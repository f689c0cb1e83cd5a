#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the bath's offset record to be valid; the time-out number tells which offset
// operation was waited for.
template <std::uint16_t kTimeoutNumber> class OffsetValidWaitState : public ProcedureState {
public:
    explicit OffsetValidWaitState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

extern template class OffsetValidWaitState<0x1D>;
extern template class OffsetValidWaitState<0x1E>;

// After loading the offset of a temperature.
using WaitTemperatureOffsetState = OffsetValidWaitState<0x1D>;
// After changing or clearing an offset.
using WaitTemperatureOffsetUpdateState = OffsetValidWaitState<0x1E>;

} // namespace E_TLX62
