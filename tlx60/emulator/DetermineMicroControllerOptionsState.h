#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Asks the bath for its capability word, waits up to 2 s for it and stores it as the bath's
// "MicroOptions" (0 when none came). A model failure leaves the warning 0x38 (level 0) and the
// procedure goes on.
class DetermineMicroControllerOptionsState : public ProcedureState {
public:
    static constexpr std::uint16_t kStoreFailed = 0x38;

    explicit DetermineMicroControllerOptionsState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    enum class Phase { Request, Await, Store };

    Phase m_phase = Phase::Request;
    std::uint16_t m_options = 0;
    ProcedureTimer m_timer;
};

} // namespace E_TLX62
