#pragma once

#include "tlx60/emulator/ProcedureState.h"
#include "tlx60/emulator/TrayMotion.h"

namespace E_TLX62 {

// Starts one motion of the tray motors; a motor code other than 0 ends the procedure with it.
template <TrayMotion kMotion> class MotionStartState : public ProcedureState {
public:
    // `position` is the target; homing has none.
    explicit MotionStartState(const StateMachineParams& params, std::uint32_t position = 0);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::uint32_t m_position;
};

extern template class MotionStartState<TrayMotion::Home>;
extern template class MotionStartState<TrayMotion::Tray>;
extern template class MotionStartState<TrayMotion::Elevator>;
extern template class MotionStartState<TrayMotion::PreheatArm>;

using StartTrayHomeState = MotionStartState<TrayMotion::Home>;
using StartTrayPositionState = MotionStartState<TrayMotion::Tray>;
using StartTrayElevateState = MotionStartState<TrayMotion::Elevator>;
using StartPreheatPositionState = MotionStartState<TrayMotion::PreheatArm>;

} // namespace E_TLX62
