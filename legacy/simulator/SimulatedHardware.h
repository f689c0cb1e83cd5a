#pragma once

#include "legacy/simulator/SimulatedBath.h"
#include "utilities/IClock.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace HVXCMN {
class IClockSleeper;
}

namespace LX_41 {

// The simulated instrument's hardware: valves, outputs and position switches, the bath (the
// TLX-42: one per side), the four level sensors of each tube, the 1/8 s tick counter and the stored parameter blocks.
//
// The bath and the sensors move on the hardware's own thread (the sensor thread), which sleeps
// until the next bath step or sensor time; while the bath rests at its set point and no sensor is
// enabled it does not wake at all. Bath values are guarded by the bath lock, the sensor model by the
// sensor lock; valves, outputs, switches and parameter blocks belong to the simulator thread.
class SimulatedHardware {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    static constexpr std::chrono::milliseconds kTickPeriod{125};
    // Sensor bits: side 0 sensors 0-3 in bits 0-3, side 1 in bits 4-7.
    static constexpr std::uint8_t SideMask(int side) { return side == 0 ? 0x0F : 0xF0; }
    static constexpr std::uint8_t SensorBit(int side, int sensor) { return std::uint8_t(1u << (side * 4 + sensor)); }

    // Bytes of one side's block when each side has its own (blocksPerSide); the advanced block's
    // last three are the bulbs' overdraw ticks, which no command sets.
    static constexpr std::size_t kAdvancedPerSide = 10, kAdvancedReceived = 7, kTestPerSide = 3, kWashPerSide = 10;
    // Fields of the advanced block that set the step machines' time limits.
    enum class Advanced { bulb1Fill, bulb1Select, bulb2Fill, bulbEmpty, tubeEmpty };

    // onReport runs on the sensor thread, no lock held, after every new sensor report.
    SimulatedHardware(std::shared_ptr<HVXCMN::IClock> clock, std::function<void()> onReport, bool bathPerSide = false,
                      bool blocksPerSide = false);
    SimulatedHardware(const SimulatedHardware&) = delete;
    SimulatedHardware& operator=(const SimulatedHardware&) = delete;
    ~SimulatedHardware();

    // Starts the sensor thread (throws std::system_error when it cannot); Stop joins it.
    void Start();
    void Stop();

    // The 16-bit tick counter, one tick per 1/8 s since the hardware was made, and when it next
    // advances. Taken from the clock, so it stays true while the threads sleep.
    std::uint16_t Clock() const;
    TimePoint NextTick() const;

    // Bath readings of a side in hundredths of a degree; the set point is target (hundredths) x
    // 1040. With one bath every side reads and sets it.
    std::uint16_t TemperatureReading(int side = 0) const;
    std::uint16_t SetPointReading(int side = 0) const;
    void SetSetPoint(std::uint16_t target, int side = 0);

    void StartSensors(std::uint8_t mask, bool drain);
    // Keeps only the enable bits in keep.
    void StopSensors(std::uint8_t keep);
    std::uint8_t SensorOnBits() const;
    void ClearSensorOn(std::uint8_t mask);
    // The first report one byte at a time: 1 with its first byte, 2 with a following one (the third
    // removes the report), 0 when there is none.
    int NextReportByte(std::uint8_t& byte);
    void ClearReports();

    // Valve byte: bit 0/1 valve A, bit 2/3 tray-advance output, bit 4/5 valve B (side 0/1).
    std::uint8_t Valves() const { return m_valves; }
    void SetValves(std::uint8_t valves);
    // Position switches: bit 2 always set; valve A shows in bit 0 / 7, valve B in bit 1 / 6.
    std::uint8_t Inputs() const { return m_inputs; }

    // Per side seven actuator bits, used by the step machines.
    std::array<std::uint8_t, 2> outputs{};
    // Parameter blocks exactly as received (zero until their command arrives): both sides' values
    // in turn by field, or side 1's block and then side 2's (blocksPerSide).
    std::array<std::uint8_t, 20> washBlock{};
    // The test block's soak times, then (interleaved builds that take them) both sides' soak units.
    static constexpr std::size_t kTestBytes = 6;
    std::array<std::uint8_t, kTestBytes + 2> testBlock{};
    std::array<std::uint8_t, 20> advancedBlock{};

    // A side's values wherever its block form keeps them. Wash fields: 0-2 the solvent A rinses of
    // bulbs 1-3, 3-5 solvent B's, 6 fill, 7 soak, 8 flush, 9 final dry time.
    std::uint8_t WashValue(int side, int field) const;
    std::uint16_t SoakSeconds(int side, int bulb) const; // bulb 1-3, in the side's soak units
    std::uint16_t OverdrawTicks(int side, int bulb) const;
    // 16-bit fields low byte first.
    unsigned AdvancedValue(int side, Advanced field) const;

private:
    struct SensorSide {
        bool draining = false;
        TimePoint start{};
        std::uint8_t drainSteps = 0; // bit per drain step taken: 200, 12000, 19000, 24000 ms
    };

    SimulatedBath& Bath(int side) { return m_baths[m_bathPerSide && side == 1 ? 1 : 0]; }
    const SimulatedBath& Bath(int side) const { return m_baths[m_bathPerSide && side == 1 ? 1 : 0]; }
    void HardwareThread();
    // One pass of the bath and the sensors at the present time; returns when the next one is due.
    TimePoint StepModel();
    // Returns whether a report was added; lowers next to the side's next sensor time.
    bool StepSide(int side, TimePoint now, TimePoint& next);
    void AddReport(int sensor, bool on, std::uint32_t milliseconds);

    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const std::function<void()> m_onReport;
    const TimePoint m_origin;
    const std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;

    std::uint8_t m_valves = 0;
    std::uint8_t m_inputs = 4;

    const bool m_bathPerSide;
    const bool m_blocksPerSide;
    std::array<SimulatedBath, 2> m_baths; // the second only with a bath per side

    mutable std::mutex m_sensorMutex; // lock B
    std::uint8_t m_enables = 0;
    std::uint8_t m_sensorsOn = 0;
    std::array<SensorSide, 2> m_sides{};
    std::deque<std::array<std::uint8_t, 3>> m_reports;
    int m_reportCursor = 0;

    std::thread m_thread;
};

} // namespace LX_41
