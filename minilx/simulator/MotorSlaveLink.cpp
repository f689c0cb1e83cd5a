/*
 * Drives the simulated motor controller through a state machine that moves the tray and lift,
 * homes them and recovers from errors. Requests set the wanted positions and send a first query;
 * each Step then runs one state, and Send parks the machine in state 3 until the reply leads on to
 * the next state. State 1 is ready for requests, and state 2 holds an error until TakeError
 * collects it. Without motors the same states follow the hardware's cup position and no commands
 * are sent for a move.
 */
#include "minilx/simulator/MotorSlaveLink.h"

#include "minilx/simulator/SimulatedHardware.h"
#include "utilities/StringUtilities.h"

#include <cstdio>
#include <utility>

namespace MINI_LX {

MotorSlaveLink::MotorSlaveLink(SimulatedHardware& hardware) : m_hardware(hardware) {}

bool MotorSlaveLink::RequestMove(int tray, int lift) {
    // A request outside the ready state is refused and stores nothing, so the caller has to ask
    // again.
    if (m_state != 1)
        return false;
    m_wantTray = tray;
    m_wantLift = lift;
    if (!m_hardware.Motorised()) {
        if (lift != m_lift) {
            m_liftTarget = lift;
            m_state = 21;
        }
        return true;
    }
    // Asks for the positions first, because state 20 chooses its route from them.
    Send("QS", 20, {kNoReply, 4}, 26);
    return true;
}

bool MotorSlaveLink::Home() {
    if (m_state != 1)
        return false;
    Send("QS", 15, {kNoReply, 4});
    return true;
}

void MotorSlaveLink::PowerUp() {
    if (m_hardware.Motorised()) {
        // Positions are unknown until homing. Power-up itself does not home; the first move finds
        // the tray unknown and homes before it goes on.
        m_tray = m_lift = MotorSlave::kUnknown;
        m_state = 10;
    } else {
        m_switches |= MotorSlave::kLHome | MotorSlave::kRHome;
        m_tray = m_lift = 0;
    }
}

void MotorSlaveLink::Recover() {
    if (m_state == 0 || m_state == 1)
        return;
    // A command is still waiting for its reply, so the recovery is noted here and HandleReply
    // starts it once the machine has left state 3.
    if (m_state == 3) {
        m_recoverWanted = true;
        return;
    }
    m_record = {kNoReply, 8};
    m_recovering = m_hardware.Motorised();
    m_state = 5;
}

void MotorSlaveLink::TrayInChanged(bool in) {
    if (!m_hardware.Motorised())
        return;
    m_wantT = in ? 0 : 1;
    Send("QS", in ? 32 : 30, {kNoReply, 4});
}

std::uint8_t MotorSlaveLink::TakeError() {
    const std::uint8_t code = m_error;
    m_error = 0;
    // State 2 has no step of its own, so collecting the error is what brings the machine back
    // through 0 to 1.
    if (m_state == 2)
        m_state = 0;
    return code;
}

void MotorSlaveLink::Send(const std::string& command, int next, Record record, int display) {
    m_savedCommand = command;
    // A command sent while another is waiting keeps the earlier saved state; saving 3 would make a
    // retry return to the waiting state itself.
    m_saved = m_state == 3 ? m_saved : m_state;
    m_savedRecord = m_record;
    m_record = record;
    m_next = next;
    if (display >= 0)
        m_display = std::uint8_t(display);
    m_sentAt = m_hardware.Ticks();
    // The controller answers at once, but the reply is kept and handled by a later step in state
    // 3.
    m_reply = m_slave.Command("/1" + command + "\r", m_hardware.Now());
    m_state = 3;
}

void MotorSlaveLink::Poll(int next, std::uint16_t every) {
    // The 16-bit cast keeps the difference right when the counter wraps: from 65534 to 1 counts as
    // 3 ticks.
    if (std::uint16_t(m_hardware.Ticks() - m_sentAt) >= every)
        Send("QS", next, {});
}

void MotorSlaveLink::Fail(std::uint8_t code) {
    // Keeps the first error, so a later one does not hide the cause.
    if (m_error == 0)
        m_error = code;
    m_state = 2;
}

void MotorSlaveLink::HandleReply(const std::string& reply) {
    if (reply.size() >= 4 && reply[2] == 0x06) {
        m_retries = 0;
        m_state = m_next;
    } else if (reply.compare(0, 4, "-1QS") == 0 && reply.size() >= 15) {
        std::string bytes;
        HVXCMN::ASCIIHexToString(reply.substr(4, 10), bytes);
        // Undoes the inversion made by the controller. The bytes that follow are tray, lift and T,
        // in that order.
        m_switches = std::uint8_t(~bytes[1]);
        m_tray = std::uint8_t(bytes[2]);
        m_lift = std::uint8_t(bytes[3]);
        m_t = std::uint8_t(bytes[4]);
        m_polledSinceLift = true;
        m_retries = 0;
        m_state = m_next;
        // After a stop or with an unknown tray position, the move is put off and homing runs
        // first, through states 15, 16 and 17. State 4 then sees m_movePending and starts the move
        // again at state 20.
        if (m_next == 20 && (m_stopSent || m_tray == MotorSlave::kUnknown) && !m_recovering) {
            m_movePending = true;
            m_display = 26;
            m_state = 15;
        }
    } else if (++m_retries > 5) {
        m_retries = 0;
        Fail(kRefusedSixTimes);
    } else {
        m_state = m_saved; // sent again at the next step
        m_record = m_savedRecord;
    }
    if (m_recoverWanted && m_state != 3) {
        m_recoverWanted = false;
        Recover();
    }
}

bool MotorSlaveLink::Step() {
    m_slave.Tick(m_hardware.Now(), m_hardware.cupUp);
    const bool motorised = m_hardware.Motorised();
    if (motorised) {
        const std::uint16_t tick = m_hardware.Ticks();
        // With motors, the machine runs at most one state per tick, however often it is called.
        if (tick == m_lastStepTick)
            return false;
        m_lastStepTick = tick;
    } else {
        m_lift = m_hardware.cupUp ? 1 : 0;
        m_switches = std::uint8_t(m_lift == 0 ? m_switches | MotorSlave::kLHome : m_switches & ~MotorSlave::kLHome);
    }
    const int before = m_state;
    StepState();
    return m_state != before;
}

void MotorSlaveLink::StepState() {
    const bool motorised = m_hardware.Motorised();
    const bool detected = CupSwitch();
    const auto hex2 = [](int value) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", value & 0xFF);
        return std::string(text);
    };
    switch (m_state) {
    case 0:
        m_record = m_savedRecord = {};
        m_display = 25;
        m_state = 1;
        break;
    case 3:
        if (m_record.timeout != 0 && std::uint16_t(m_hardware.Ticks() - m_sentAt) > m_record.timeout && m_reply.empty()) {
            if (m_error == 0)
                m_error = m_record.error;
            if (m_recovering) {
                m_recovering = false;
                m_state = m_error ? 2 : 0;
            } else {
                Recover();
            }
        } else if (!m_reply.empty()) {
            HandleReply(std::exchange(m_reply, {}));
        }
        break;
    case 4:
        // Reads the positions once more at the end of a command, then goes on with a postponed
        // move or back to ready.
        Send("QS", m_movePending ? 20 : 0, {kNoReply, 4}, m_movePending ? 26 : -1);
        m_movePending = false;
        break;
    case 5:
        if (!motorised) {
            m_state = 0;
            break;
        }
        m_stopSent = true;
        // The stop runs first in either case; a pending error then leads to state 2, otherwise the
        // machine closes normally.
        Send("Z", m_error ? 2 : 4, {kNoReply, 8});
        break;
    case 10:
        Send("M", 11, {kNoReply, 8});
        break;
    case 11:
        Send("N", 4, {kNoReply, 8});
        break;
    case 15:
        m_stopSent = false;
        if (detected) {
            m_state = 16;
            m_display = 27;
        } else {
            Poll(15, 2);
        }
        break;
    case 16:
        Send("CLH", 17, {37, 14}, 28);
        break;
    case 17:
        Send("CRH", 4, {38, 22});
        break;
    case 20:
        // The tray turns only with the lift at 0. Going from tray 3 to 5 with the lift wanted at
        // 1, the lift goes down (21, 22), the tray turns (23, 24), and the lift comes up again
        // (21, 22) before state 4 ends the move.
        if (!detected)
            Poll(20, 3);
        else if (m_tray != m_wantTray && m_lift != 0)
            m_liftTarget = 0, m_state = 21;
        else if (m_tray != m_wantTray)
            m_state = 23;
        else if (m_lift != m_wantLift)
            m_liftTarget = m_wantLift, m_state = 21;
        else
            m_state = 4;
        break;
    case 21:
        if (motorised) {
            // Must be cleared before the command, or state 22 could take the old lift position for
            // the result.
            m_polledSinceLift = false;
            // The controller reads one hex digit for the lift, so the leading digit is dropped: 1
            // is sent as "CL1".
            Send("CL" + hex2(m_liftTarget).substr(1), 22, {kNoReply, 8}, 27);
        } else {
            if (m_liftTarget == 0)
                m_hardware.cupUp = false;
            m_sentAt = m_hardware.Ticks();
            m_state = 22;
        }
        break;
    case 22:
        if (!motorised) {
            const bool up = m_hardware.cupUp;
            if (m_liftTarget != 0 ? up : !up)
                m_state = 0;
            else if (m_liftTarget == 0 && std::uint16_t(m_hardware.Ticks() - m_sentAt) > 20)
                Fail(kCupNotLowered);
        } else if (!m_polledSinceLift) {
            Poll(22, 3); // the lift's position before the command says nothing yet
        } else if (m_lift == m_liftTarget && m_tray == m_wantTray) {
            m_state = 4;
        } else if (m_lift == 0 && m_liftTarget == 0 && m_tray != m_wantTray) {
            // The lift has stopped short of 0. Turning the tray now is ruled out, so the error is
            // set and recovery sends a stop.
            m_state = 23;
        } else if (m_liftTarget == 0 && m_lift != 0 && m_lift != MotorSlave::kUnknown && !m_slave.Moving()) {
            m_error = kLiftNotDown;
            Recover();
        } else {
            Poll(22, 3);
        }
        break;
    case 23:
        Send("CR" + hex2(m_wantTray), 24, {kNoReply, 8}, 28);
        break;
    case 24:
        if (m_tray == m_wantTray && m_lift == m_wantLift)
            m_state = 4;
        else if (m_tray == m_wantTray)
            m_liftTarget = m_wantLift, m_state = 21;
        else
            Poll(24, 3);
        break;
    case 30:
    case 32:
        // State 30 leads to 31 and 32 to 33, so the two directions share this code.
        Send("CT" + hex2(m_wantT).substr(1), m_state + 1, {38, 10}, m_state == 32 ? 26 : -1);
        break;
    case 31:
    case 33:
        if (m_t == m_wantT)
            m_state = 4;
        else
            Poll(m_state, 3);
        break;
    default:
        break;
    }
}

HVXCMN::IClock::TimePoint MotorSlaveLink::NextDeadline() const {
    // With nothing under way there is no deadline; otherwise the machine asks to be run again at
    // the next tick.
    if (!Busy() && !m_slave.Moving())
        return HVXCMN::IClock::kNever;
    return m_hardware.NextTick();
}

} // namespace MINI_LX
