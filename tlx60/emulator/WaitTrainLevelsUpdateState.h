#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the bath to take the training levels it was sent.
class WaitTrainLevelsUpdateState : public ProcedureState {
public:
    static constexpr std::uint16_t kTimeout = 0x20;

    explicit WaitTrainLevelsUpdateState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
