#pragma once

// What a build of the simulated legacy instrument sets in its own way: where its status record
// carries each field, its diagnostic byte, and whether each side has a bath of its own (then the
// temperature command's first byte names the side in bit 0). The TLX-41's model is the default.

#include "platform/system/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace LX_41 {

struct SimulatedModel {
    std::size_t statusSize;                 // bytes after the "QST" echo
    std::size_t counter;                    // 16-bit fields low byte first
    std::array<std::size_t, 2> temperature; // per side; one bath: both the same
    std::array<std::size_t, 2> target;
    std::array<std::size_t, 2> efflux;
    std::size_t state, tubeState, sensors, diagnostics, acknowledgement, code;
    std::uint8_t diagnosticValue;
    bool bathPerSide;
};

ORVANTA_EXPORT const SimulatedModel& Tlx41SimulatedModel();

} // namespace LX_41
