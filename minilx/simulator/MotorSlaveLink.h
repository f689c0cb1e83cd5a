#pragma once

#include "minilx/simulator/MotorSlave.h"

#include <cstdint>
#include <string>

namespace MINI_LX {

class SimulatedHardware;

// The master's side of the motor controller: power-up, homing, moves of tray and lift with their
// checks, recovery, and the T axis that follows the tray-in switch. Each command waits for its
// reply within the time-out of its step record; refusals are sent again up to five times. With a
// manual sample cup only the lift matters, and it is the cup-up switch. Simulator thread only.
class MotorSlaveLink {
public:
    // Motor error codes.
    static constexpr std::uint8_t kNoReply = 33, kRefusedSixTimes = 35, kLiftNotDown = 39, kCupNotLowered = 40;

    explicit MotorSlaveLink(SimulatedHardware& hardware);

    // Accepted only while idle.
    bool RequestMove(int tray, int lift);
    bool Home();
    void PowerUp();
    void Recover();
    void TrayInChanged(bool in);
    bool Busy() const { return m_state != 1 && m_state != 2; }
    bool HasError() const { return m_state == 2; }
    std::uint8_t TakeError();
    // The tube state the sequencer shows while it waits for the motors.
    std::uint8_t Display() const { return m_display; }
    int Tray() const { return m_tray; }
    int Lift() const { return m_lift; }
    bool CupSwitch() const { return (m_switches & MotorSlave::kCupDetected) != 0; }

    // Returns whether anything changed.
    bool Step();
    HVXCMN::IClock::TimePoint NextDeadline() const;
    MotorSlave& Slave() { return m_slave; }

private:
    struct Record {
        std::uint8_t error = 0, timeout = 0;
    };
    void Send(const std::string& command, int next, Record record, int display = -1);
    void Poll(int next, std::uint16_t every);
    void HandleReply(const std::string& reply);
    void Fail(std::uint8_t code);
    void StepState();

    SimulatedHardware& m_hardware;
    MotorSlave m_slave;
    int m_state = 0, m_next = 0, m_saved = 0;
    Record m_record, m_savedRecord;
    std::string m_reply, m_savedCommand;
    std::uint16_t m_sentAt = 0, m_lastStepTick = 0xFFFF;
    int m_retries = 0;
    bool m_recovering = false, m_recoverWanted = false, m_stopSent = false, m_movePending = false;
    // The positions have been polled since the last lift command: until then they are the old ones.
    bool m_polledSinceLift = true;
    std::uint8_t m_error = 0, m_display = 25;
    std::uint8_t m_switches = 0, m_tray = MotorSlave::kUnknown, m_lift = MotorSlave::kUnknown, m_t = MotorSlave::kUnknown;
    int m_wantTray = 0, m_wantLift = 0, m_wantT = 0, m_liftTarget = 0;
};

} // namespace MINI_LX
