#pragma once

#include "utilities/IClock.h"

#include <cstdint>
#include <string>

namespace MINI_LX {

// The simulated motor controller: lift (L), tray carousel (R) and axis T, driven by "/1" command
// lines and answered at once; axes move one step per 5 ms timer tick (a deadline on the clock,
// fired by Tick), one axis at a time. Simulator thread only.
class MotorSlave {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    static constexpr std::chrono::milliseconds kStepPeriod{5};
    static constexpr std::uint8_t kUnknown = 0xFF;
    static constexpr std::uint8_t kTMoving = 0x01, kLMoving = 0x02, kRMoving = 0x04;
    static constexpr std::uint8_t kLHome = 0x02, kCupDetected = 0x04, kRHome = 0x20;

    // One command line ("/1", command, CR); the reply line.
    std::string Command(const std::string& line, TimePoint now);
    // Moves the axes by the steps due by now; returns when the next step is due.
    TimePoint Tick(TimePoint now, bool trayIn);
    bool Moving() const { return (m_status & 0x07) != 0; }

private:
    void Start(std::uint8_t axis, std::uint8_t position, TimePoint now);

    std::uint8_t m_status = 0x88, m_switches = 0;
    std::uint8_t m_r = kUnknown, m_l = kUnknown, m_t = kUnknown, m_target = 0;
    TimePoint m_lastStep{};
};

} // namespace MINI_LX
