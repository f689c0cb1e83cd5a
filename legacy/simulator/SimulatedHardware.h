#pragma once

#include "legacy/simulator/SimulatedBath.h"
#include "utilities/IClock.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace LX_41 {

// The simulated instrument's hardware: valves, outputs and position switches, the bath (the
// TLX-42: one per side), the four level sensors of each tube, the 1/8 s tick counter and the stored parameter blocks.
//
// It lives in the instrument's own time, which the simulator thread moves on (AdvanceTo) and in
// which the bath and the sensors move (StepModel): a thread woken late only delays the instrument,
// whose sensors and sequences meet in the order and at the times they would have on time. While
// the bath rests at its set point and no sensor is enabled nothing is due. Simulator thread only.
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

    // The instrument's time starts at the clock's present time.
    SimulatedHardware(const HVXCMN::IClock& clock, bool bathPerSide = false, bool blocksPerSide = false);
    SimulatedHardware(const SimulatedHardware&) = delete;
    SimulatedHardware& operator=(const SimulatedHardware&) = delete;

    // The instrument's time, and moving it on (never back).
    TimePoint Now() const { return m_now; }
    void AdvanceTo(TimePoint when);
    // One pass of the bath and the sensors at the instrument's time; true when a sensor report was
    // added (a sensor step that is also due comes in the next pass).
    bool StepModel();
    // When the bath or a sensor next has a step due, as of the last pass.
    TimePoint NextModelStep() const { return m_nextStep; }

    // The 16-bit tick counter, one tick per 1/8 s of the instrument's time, and when it next
    // advances.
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
    // Returns whether a report was added; lowers next to the side's next sensor time.
    bool StepSide(int side, TimePoint now, TimePoint& next);
    void AddReport(int sensor, bool on, std::uint32_t milliseconds);

    const TimePoint m_origin;
    TimePoint m_now;
    TimePoint m_nextStep = HVXCMN::IClock::kNever;

    std::uint8_t m_valves = 0;
    std::uint8_t m_inputs = 4;

    const bool m_bathPerSide;
    const bool m_blocksPerSide;
    std::array<SimulatedBath, 2> m_baths; // the second only with a bath per side

    std::uint8_t m_enables = 0;
    std::uint8_t m_sensorsOn = 0;
    std::array<SensorSide, 2> m_sides{};
    std::deque<std::array<std::uint8_t, 3>> m_reports;
    int m_reportCursor = 0;
};

} // namespace LX_41
