#pragma once

// What a build of the simulated legacy instrument sets in its own way: where its status record
// carries each field, its diagnostic byte, whether each side has a bath of its own (then the
// temperature command's first byte names the side in bit 0), its command lengths and codes, its
// instrument state byte, and how its parameter blocks are kept. The TLX-41's model is the default.

#include "platform/system/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace LX_41 {

struct SimulatedModel {
    // Letters plus payload bytes of each setting command; 0: the build has no such command.
    struct CommandLengths {
        std::size_t advanced = 24, test = 10, wash = 24, temperature = 7, clearError = 3;
        // The test command with both sides' soak time units after the soak times (firmware 1.03 on);
        // 0: the build takes only the shorter form.
        std::size_t testWithUnits = 0;
    };

    std::size_t statusSize;                 // bytes after the "QST" echo
    std::size_t counter;                    // 16-bit fields low byte first
    std::array<std::size_t, 2> temperature; // per side; one bath: both the same
    std::array<std::size_t, 2> target;
    std::array<std::size_t, 2> efflux;
    std::size_t state, tubeState, sensors, diagnostics, acknowledgement, code;
    std::uint8_t diagnosticValue;
    bool bathPerSide;
    // False: each field of a parameter block holds both sides' values in turn, and bit 7 of the
    // first payload byte applies a block. True: every side has a block of its own, named by the
    // first payload byte (any of bits 0-6: side 2), taken at once; the bulbs' overdraw ticks are
    // the instrument's own and the temperature command has no side byte.
    bool blocksPerSide = false;
    CommandLengths lengths{};
    std::uint8_t invalidCommand = 134;
    std::uint8_t reportOrderError = 0x82; // a sensor report byte out of order
    std::uint8_t initialState = 0x80;     // with the local-parameters-changed bit, so the driver restores
    std::uint8_t parametersChanged = 0x80;
    std::uint8_t keptStateBits = 0x80;    // what a new instrument state leaves of the old byte
    bool readyInverted = false;           // the record carries the Ready bit inverted
    // The least time, in ticks, the tube state of the chosen bulb shows. A build whose overdraw is a
    // few ticks of its own would otherwise show it for less than the driver's status poll, and a
    // driver that missed which bulb its test used waited for it until the test's time limit.
    std::uint16_t bulbStateTicks = 0;
};

ORVANTA_EXPORT const SimulatedModel& Tlx41SimulatedModel();

} // namespace LX_41
