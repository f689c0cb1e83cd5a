#pragma once

// A snapshot of the last status reply, taken under the driver's status lock.

#include <array>
#include <cstdint>

namespace LX_41 {

struct InstrumentStatus {
    std::uint16_t interruptCount = 0;            // the status counter
    double currentTemperature = 0;               // degrees Celsius; tube 0's bath
    std::uint16_t currentTemperatureReading = 0; // hundredths
    double targetTemperature = 0;                // as the instrument holds it; tube 0's bath
    std::uint16_t targetTemperatureReading = 0;
    // Per tube, its bath's: both tubes read the one bath of a single-bath build.
    std::array<double, 2> bathTemperature{};
    std::array<std::uint16_t, 2> bathTemperatureReading{};
    std::array<double, 2> bathTarget{};
    std::array<std::uint16_t, 2> bathTargetReading{};
    std::array<double, 2> effluxTime{};     // seconds, side 0 and side 1
    std::uint8_t statusFlags = 0;
    std::array<std::uint8_t, 2> tubeStates{}; // after the driver's paused and delayed overrides
    std::uint8_t sensorBits = 0;
    std::uint8_t calibrationFlags = 0;      // the diagnostic bits
    std::uint8_t acknowledgement = 0;
    std::array<char, 2> codeLetters{};
};

} // namespace LX_41
