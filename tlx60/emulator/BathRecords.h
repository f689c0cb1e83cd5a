#pragma once

// Records a simulated bath exchanges with the emulated firmware.

#include <array>
#include <cstdint>

namespace E_TLX62 {

// Kept in bytes 24-39 of the bath's test method (16 bytes, packed, little-endian).
struct PreheatSettings {
    std::uint32_t type = 0; // 0: no preheat
    std::uint32_t temperatureUnits = 0;
    std::uint16_t maximumTime = 0; // seconds; 0: stop once the minimum time is reached and the tube is empty
    std::uint16_t minimumTime = 0; // seconds
    std::uint16_t temperature = 0;
    std::uint16_t lastWord = 0;

    bool operator==(const PreheatSettings&) const = default;
};
static_assert(sizeof(PreheatSettings) == 16);

struct PreheatProgress {
    std::uint32_t state = 0; // 1 while preheating, 0 after a stop
    std::uint16_t words[2] = {};
    std::uint8_t active = 0;
    std::uint8_t reached = 0; // minimum preheat time reached

    bool operator==(const PreheatProgress&) const = default;
};

// One value per tube sensor, sensor 0 (bottom) first.
struct SensorValues {
    std::array<std::uint16_t, 4> values = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::uint16_t ready = 0;

    bool operator==(const SensorValues&) const = default;
};

struct ActivityFlags {
    std::uint8_t filling = 0;
    std::uint8_t soaking = 0;
    std::uint8_t training = 0; // also trip-point updates
    std::uint8_t emptyingCup = 0;
    std::uint8_t bPipeWashing = 0;
    std::uint8_t washing = 0;
    std::uint8_t dryingBPipe = 0;
    std::uint8_t dryingTube = 0;

    bool operator==(const ActivityFlags&) const = default;
};

struct OffsetRecord {
    std::int32_t offset = 0; // thousandths of a degree
    std::uint8_t calibrated = 0;
    std::uint8_t valid = 0;

    bool operator==(const OffsetRecord&) const = default;
};

struct MeasurementRecord {
    std::uint32_t lastEffluxTime = 0; // hundredths of a second
    std::uint32_t lastLevel = 0;      // level from which the last drain started

    bool operator==(const MeasurementRecord&) const = default;
};

} // namespace E_TLX62
