#pragma once

// Value types of the decoded TLX60 status record. Their meanings beyond the bits and ranges named
// here belong to the firmware; the host passes them on.

#include <bitset>
#include <cstdint>

namespace TLX60 {

// A 4-bit motor position; kMotorPositionNotInitialized means the motor has no position yet.
constexpr std::uint8_t kMotorPositionNotInitialized = 15;
enum MotorElevatePos : std::uint8_t { MotorElevateNotInitialized = kMotorPositionNotInitialized };
enum MotorTranslatePos : std::uint8_t { MotorTranslateNotInitialized = kMotorPositionNotInitialized };

// The valve and pump bits of one bath, in the form the valve command takes.
using Valves = std::bitset<16>;
// Sensor bits of one bath that later firmware reports (bit 3: the bath's coolers are on).
using MiscellaneousSensorStatus = std::bitset<16>;

// The preheat of one bath: the firmware's two values (tenths decoded to units), its state (0-15)
// and two flags.
struct PreheatStatus {
    double firstValue = 0.0;
    double secondValue = 0.0;
    unsigned state = 0;
    bool flag1 = false;
    bool flag2 = false;

    bool operator==(const PreheatStatus&) const = default;
};

} // namespace TLX60

namespace TLX_62 {

// Per-bath accessors read the second bath for SecondBath and the first bath for any other value.
enum BathEnum : std::uint8_t { FirstBath = 0, SecondBath = 1 };

} // namespace TLX_62
