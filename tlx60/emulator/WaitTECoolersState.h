#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the TE coolers to be as byte 14 of the bath settings asks, then stores their
// state; a bath without TE coolers passes at once.
class WaitTECoolersState : public ProcedureState {
public:
    static constexpr std::uint16_t kSettingsMissing = 0x02;
    static constexpr std::uint16_t kTimeout = 0x39;
    static constexpr std::uint16_t kStoreFailed = 0x3A;

    // Raises std::out_of_range when the bytes cannot hold the flag.
    explicit WaitTECoolersState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    bool m_on;
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
