#pragma once

#include <cstdint>

namespace E_TLX62 {

// A snapshot of one bath's motor board.
struct MotorStatus {
    std::uint32_t translateState = 0; // 0: the tray is in, the drive normal
    std::uint32_t elevatePosition = 0;
    std::uint32_t armPosition = 0;
    // Read by the procedures as one 16-bit little-endian motor error code.
    std::uint8_t events[2] = {};
    std::uint8_t trayPosition = 0;
    std::uint8_t busy = 0;

    bool operator==(const MotorStatus&) const = default;
};

} // namespace E_TLX62
