#pragma once

#include <cstdint>

namespace E_TLX62 {

// The motions of a bath's tray motors that procedures start and wait for; TrayIn only waits for
// the tray's translation drive.
enum class TrayMotion { Home, Tray, Elevator, PreheatArm, TrayIn };

// The operation code a motion state shows the host.
constexpr std::uint8_t trayMotionOpCode(TrayMotion motion) {
    switch (motion) {
    case TrayMotion::Home:
        return 15;
    case TrayMotion::TrayIn:
        return 16;
    case TrayMotion::Tray:
        return 17;
    case TrayMotion::Elevator:
        return 18;
    case TrayMotion::PreheatArm:
        return 19;
    }
    return 255;
}

} // namespace E_TLX62
