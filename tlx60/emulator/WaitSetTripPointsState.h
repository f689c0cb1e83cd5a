#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 5 s for the bath's new trip points and stores them when byte 2 asks for it.
class WaitSetTripPointsState : public ProcedureState {
public:
    static constexpr std::uint16_t kNotStored = 0x25;
    static constexpr std::uint16_t kStoreFailed = 0x26;
    static constexpr std::uint16_t kTimeout = 0x27;

    // Raises std::out_of_range when the bytes are shorter than 3.
    explicit WaitSetTripPointsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const bool m_store;
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
