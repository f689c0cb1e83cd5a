#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 15 s for the bath's count of attached micro boards, asking again every second. Without
// an answer it leaves the warning 0x36 (level 0) for the host and goes on with no board to ask
// for, so that the stored inventory stays as it is.
class WaitNumberOfMicroBoardsAttachedState : public ProcedureState {
public:
    static constexpr std::uint16_t kTimeout = 0x36;

    // `boardCount` belongs to the procedure and outlives the state.
    WaitNumberOfMicroBoardsAttachedState(const StateMachineParams& params, std::uint8_t* boardCount);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::uint8_t* const m_boardCount;
    ProcedureTimer m_overall;
    ProcedureTimer m_retry;
    bool m_timersStarted = false;
};

} // namespace E_TLX62
