/*
 * Polls the motor status once per step and moves on only when the motors are idle and the motion
 * named by the template argument has reached its goal. The checks run in a fixed order: error
 * code, busy flag, position.
 */
#include "tlx60/emulator/MotionWaitState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

template <TrayMotion kMotion>
MotionWaitState<kMotion>::MotionWaitState(const StateMachineParams& params, std::uint32_t position)
    : ProcedureState(params, trayMotionOpCode(kMotion)), m_position(position) {}

template <TrayMotion kMotion>
std::shared_ptr<E_TLX60::State>
MotionWaitState<kMotion>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    const MotorStatus status = instrument.getMotorStatus(m_params.bath, true);
    // Low byte first: events {0x34, 0x12} give 0x1234.
    const std::uint16_t code = std::uint16_t(status.events[0] | (status.events[1] << 8));
    if (code != 0)
        return finishWith(code, 1);
    // Positions are compared only at rest, so a motor merely passing its target does not count as
    // arrived.
    if (status.busy != 0)
        return stay();
    bool arrived = false;
    switch (kMotion) {
    case TrayMotion::Home:
        // Homing has no target to compare, so the instrument is asked instead of the status.
        arrived = instrument.trayMotorsHomed(m_params.bath);
        break;
    case TrayMotion::Tray:
        arrived = status.trayPosition == m_position;
        break;
    case TrayMotion::Elevator:
        arrived = status.elevatePosition == m_position;
        break;
    case TrayMotion::PreheatArm:
        arrived = status.armPosition == m_position;
        break;
    case TrayMotion::TrayIn:
        arrived = status.translateState == 0;
        break;
    }
    return arrived ? next : stay();
}

template class MotionWaitState<TrayMotion::Home>;
template class MotionWaitState<TrayMotion::Tray>;
template class MotionWaitState<TrayMotion::Elevator>;
template class MotionWaitState<TrayMotion::PreheatArm>;
template class MotionWaitState<TrayMotion::TrayIn>;

} // namespace E_TLX62
