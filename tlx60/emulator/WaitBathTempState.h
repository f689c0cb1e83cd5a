#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits up to 2 s for the bath to report a target other than the procedure's last-seen one, then
// records it there and stores the accepted temperature settings: those of the parameter bytes when
// the procedure has them, otherwise the stored ones with the new temperature.
class WaitBathTempState : public ProcedureState {
public:
    static constexpr std::uint16_t kSettingsMissing = 0x02;
    static constexpr std::uint16_t kTimeout = 0x0D;
    // Whole code, without a bath bit.
    static constexpr std::uint16_t kStoreFailed = 0x800A;

    // `lastTarget` belongs to the procedure and outlives the state.
    WaitBathTempState(const StateMachineParams& params, std::int32_t* lastTarget);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::int32_t* const m_lastTarget;
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
};

} // namespace E_TLX62
