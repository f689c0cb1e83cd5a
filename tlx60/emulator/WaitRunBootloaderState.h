#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the bath to show that it entered its boot loader (current step 0); ends the
// procedure with 0x2C (level 1, not fatal) when it does not.
class WaitRunBootloaderState : public ProcedureState {
public:
    static constexpr std::uint16_t kTimeout = 0x2C;

    explicit WaitRunBootloaderState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
