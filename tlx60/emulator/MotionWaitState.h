#pragma once

#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/TrayMotion.h"

namespace E_TLX62 {

// Waits until a motion of the tray motors is done and the motors are idle; a motor error code
// ends the procedure with it. No time-out: a motor that never arrives waits for an abort.
template <TrayMotion kMotion> class MotionWaitState : public ProcedureState {
public:
    // `position` is the awaited position; homing and the tray-in wait have none.
    explicit MotionWaitState(const StateMachineParams& params, std::uint32_t position = 0);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::uint32_t m_position;
};

extern template class MotionWaitState<TrayMotion::Home>;
extern template class MotionWaitState<TrayMotion::Tray>;
extern template class MotionWaitState<TrayMotion::Elevator>;
extern template class MotionWaitState<TrayMotion::PreheatArm>;
extern template class MotionWaitState<TrayMotion::TrayIn>;

using WaitTrayHomeState = MotionWaitState<TrayMotion::Home>;
using WaitTrayPositionState = MotionWaitState<TrayMotion::Tray>;
using WaitTrayElevateState = MotionWaitState<TrayMotion::Elevator>;
using WaitPreheatPositionState = MotionWaitState<TrayMotion::PreheatArm>;
using WaitTrayInState = MotionWaitState<TrayMotion::TrayIn>;

} // namespace E_TLX62
