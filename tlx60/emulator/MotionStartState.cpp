/*
 * Issues a single motor command per step, chosen at compile time by the template argument, and
 * hands control to the next state as soon as the instrument returns code 0. It does not wait for
 * the motion: the procedures queue a MotionWaitState with the same target right behind it.
 */
#include "tlx60/emulator/MotionStartState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

template <TrayMotion kMotion>
MotionStartState<kMotion>::MotionStartState(const StateMachineParams& params, std::uint32_t position)
    : ProcedureState(params, trayMotionOpCode(kMotion)), m_position(position) {}

template <TrayMotion kMotion>
std::shared_ptr<E_TLX60::State>
MotionStartState<kMotion>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    std::uint16_t code = 0;
    switch (kMotion) {
    case TrayMotion::Home:
        code = instrument.homeTrayMotors(m_params.bath);
        break;
    case TrayMotion::Tray:
        // The target is kept in 32 bits for all motions but cut to 8 here, so 256 would become
        // position 0.
        code = instrument.moveTray(m_params.bath, std::uint8_t(m_position));
        break;
    case TrayMotion::Elevator:
        code = instrument.moveElevator(m_params.bath, m_position);
        break;
    case TrayMotion::PreheatArm:
        code = instrument.movePreheatArm(m_params.bath, m_position);
        break;
    // There is no instantiation for TrayIn, which can only be waited for.
    case TrayMotion::TrayIn:
        break;
    }
    return code != 0 ? finishWith(code, 1) : next;
}

template class MotionStartState<TrayMotion::Home>;
template class MotionStartState<TrayMotion::Tray>;
template class MotionStartState<TrayMotion::Elevator>;
template class MotionStartState<TrayMotion::PreheatArm>;

} // namespace E_TLX62
