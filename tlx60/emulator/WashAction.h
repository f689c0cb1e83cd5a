#pragma once

#include <cstdint>

namespace E_TLX62 {

// The parts of a tube wash that a procedure starts and waits for.
enum class WashAction { EmptyCup, Wash, BPipeWash, DryBPipe, DryTube };

// The operation code the wash states show the host; 255 publishes nothing.
constexpr std::uint8_t washActionOpCode(WashAction action) {
    switch (action) {
    case WashAction::EmptyCup:
        return 20;
    case WashAction::DryBPipe:
        return 35;
    case WashAction::DryTube:
        return 36;
    case WashAction::Wash:
    case WashAction::BPipeWash:
        break;
    }
    return 255;
}

} // namespace E_TLX62
