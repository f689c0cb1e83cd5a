#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the training levels the bath was asked for and stores them as the sensors'
// training voltages.
class WaitTrainLevelsState : public ProcedureState {
public:
    static constexpr std::uint16_t kTimeout = 0x1F;
    static constexpr std::uint16_t kNotStored = 0x23;
    static constexpr std::uint16_t kStoreFailed = 0x24;

    explicit WaitTrainLevelsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
