#pragma once

#include "legacy/simulator/SimulatedBath.h"
#include "utilities/IClock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace MINI_LX {

// The simulated MiniLX's hardware model: the clocks, the bath and its set-point record, the power
// level, the option bytes, the level switches, the three parameter blocks as the commands carry them
// and the sensor level tables. Simulator thread only, except the bath (its own lock) and the
// switches, which the physical world's side (a service view, a test) sets from any thread.
class SimulatedHardware {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    static constexpr std::chrono::milliseconds kTick{500};
    static constexpr std::chrono::milliseconds kSensorCount{10};
    static constexpr int kRows = 136;
    static constexpr int kSensors = 3;

    explicit SimulatedHardware(std::shared_ptr<HVXCMN::IClock> clock);

    TimePoint Now() const { return m_clock->now(); }
    // The 16-bit counter of 0.5 s ticks, and when it next advances.
    std::uint16_t Ticks() const;
    TimePoint NextTick() const;
    // The 20-bit sensor clock of the slave micro link, in hundredths of a second: now, or at a time.
    std::uint32_t SensorClock() const { return SensorClockAt(Now()); }
    std::uint32_t SensorClockAt(TimePoint when) const;

    // Option byte 1 and 2 bits.
    bool Option1(int bit) const { return (options1 >> bit) & 1; }
    bool Option2(int bit) const { return (options2 >> bit) & 1; }
    bool Motorised() const { return Option1(0); }
    bool TwoSensorTube() const { return Option1(2); }
    bool LowTemperature() const { return Option1(3); }
    bool SingleBulb() const { return Option2(2); }
    int TubeSensors() const { return TwoSensorTube() ? 2 : 3; }
    std::uint8_t TubeMask() const { return TwoSensorTube() ? 0x03 : 0x07; }
    int TrayPositions() const;
    // The row of the sensor level tables that the target falls in (clamped to the tables).
    int TemperatureRow() const;
    bool WithinTolerance() const;

    // Parameter block values; bytes are numbered from 1 as the commands' data bytes after the first,
    // 16-bit values low byte first.
    std::uint8_t Test(int byte) const { return testBlock[byte - 1]; }
    std::uint8_t Advanced(int byte) const { return advancedBlock[byte - 1]; }
    std::uint8_t Wash(int byte) const { return washBlock[byte - 1]; }
    std::uint16_t Test16(int byte) const { return std::uint16_t(Test(byte) | Test(byte + 1) << 8); }
    std::uint16_t Advanced16(int byte) const { return std::uint16_t(Advanced(byte) | Advanced(byte + 1) << 8); }
    std::uint16_t Wash16(int byte) const { return std::uint16_t(Wash(byte) | Wash(byte + 1) << 8); }
    void LoadDefaults();

    LX_41::SimulatedBath bath;
    std::uint16_t target = 4000, tolerance = 5, correction = 0; // hundredths; correction unused
    std::uint16_t powerLevel = 0x5333;
    std::uint8_t options1 = 0, options2 = 0;
    std::array<std::uint8_t, 5> testBlock{};
    std::array<std::uint8_t, 13> advancedBlock{};
    std::array<std::uint8_t, 17> washBlock{};
    // Learned and adjusted levels per row and sensor; 0 and 0xFFFF mean none.
    std::array<std::array<std::uint16_t, kSensors>, kRows> learnedLevels{}, adjustedLevels{};

    // Switches of the physical world.
    std::atomic<bool> cupUp{false}, solventFull{false}, solventEmpty{true};

private:
    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const TimePoint m_origin;
};

} // namespace MINI_LX
