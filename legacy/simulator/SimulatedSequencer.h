#pragma once

#include "utilities/IClock.h"

#include <array>
#include <cstdint>

namespace LX_41 {

class SimulatedController;
class SimulatedHardware;

// The firmware sequences of the simulated TLX-41: the instrument-level machine that brings the
// bath to its target and declares the instrument ready, and per tube a step machine for the test
// (fill, bulb selection, thermal soak, timed drain) and the wash (solvent pump, soak, flush, air
// dry). Used by the simulator thread only; times are in ticks of the hardware's 1/8 s clock.
class SimulatedSequencer {
public:
    // With a bath per side each side has its own target; the instrument is ready when both are met.
    // reportOrderError is the code of a sensor report byte out of order; bulbStateTicks the least
    // time the tube state of the chosen bulb shows.
    explicit SimulatedSequencer(SimulatedHardware& hardware, bool bathPerSide = false,
                                std::uint8_t reportOrderError = 130, std::uint16_t bulbStateTicks = 0);
    SimulatedSequencer(const SimulatedSequencer&) = delete;
    SimulatedSequencer& operator=(const SimulatedSequencer&) = delete;

    // Both tube states become idle.
    void Link(SimulatedController& controller);

    // One step of the instrument-level machine, then of side 0 and side 1. Returns whether anything
    // changed: the simulator repeats steps at the same instant until none does.
    bool Step();
    // When a step may next change something: the next tick while a sequence runs, never when the
    // instrument rests (input and sensor reports wake the simulator).
    HVXCMN::IClock::TimePoint NextDeadline() const;

    // Entry operations of the commands; the answer is the acknowledgement (0 = taken).
    std::uint8_t StartTest(std::uint8_t data);
    std::uint8_t StartWash(std::uint8_t data);
    std::uint8_t SetAdvance(std::uint8_t data);
    void AbortTube(int side);
    // A changed target aborts both sides and brings the baths to their targets anew.
    void SetTargetTemperature(std::uint16_t target, int side = 0);
    void LoadTubeTimes();

    std::uint8_t SensorBits() const { return m_state.sensorBits; }

private:
    struct Side {
        std::uint8_t step = 1;
        std::uint8_t returnStep = 0;
        std::uint8_t bulb = 0; // 1-3, 4 = select anew, 0 after an abort
        std::uint8_t error = 0;
        std::uint8_t options = 0;
        std::uint8_t expected = 0; // sensor of the chosen bulb, same layout as the sensor bits
        std::uint16_t soak = 0;    // seconds
        std::uint16_t overdraw = 0; // ticks (the block gives seconds)
        std::uint16_t stepStart = 0;
        std::uint16_t bulbStart = 0; // when the chosen bulb's state was shown
        std::uint16_t secondReference = 0;
        std::uint16_t counter = 0;
        std::uint32_t bulb1Time = 0; // ms
        // From the advanced block.
        std::uint32_t maxBulb1Fill = 0; // ms
        std::uint32_t minBulb1Select = 0; // ms
        std::uint32_t minBulb2Fill = 0; // ms
        std::uint32_t maxBulbEmpty = 0; // ticks
        bool operator==(const Side&) const = default;
    };
    struct State {
        std::uint8_t level = 3;
        std::uint8_t levelError = 0;
        std::uint16_t reference = 0;
        std::array<std::int32_t, 2> target{-1, -1}; // per bath; none before its first temperature command
        std::array<Side, 2> sides{};
        std::uint8_t skipSoak = 0;
        std::uint8_t sensorBits = 0;
        std::array<std::uint32_t, 8> sensorTimes{};
        std::array<std::uint8_t, 3> report{};
        std::uint8_t reportBytes = 0;
        std::uint16_t reportStart = 0;
        bool operator==(const State&) const = default;
    };

    void StepInstrument();
    std::uint8_t ReadSensorReport();
    void StepTube(int side);
    void StepTest(int side, Side& tube);
    void StepWash(int side, Side& tube);
    void Next(Side& tube, std::uint8_t step);
    void Fail(int side, Side& tube, std::uint8_t code0, std::uint8_t code1, std::uint8_t step);
    std::uint16_t Elapsed(const Side& tube) const;
    void SetOutputs(int side, std::uint8_t on, std::uint8_t off);
    void SetValve(int side, int valveBit, bool on);
    bool ValveASwitch(int side) const;
    bool ValveBSwitch(int side) const;
    bool SensorOn(int side, int sensor) const;
    void SetTubeState(int side, std::uint8_t state);

    // Whether every bath with a target reads within the band around it.
    bool BathsInBand() const;

    SimulatedHardware& m_hardware;
    const int m_baths;
    const std::uint8_t m_reportOrderError;
    const std::uint16_t m_bulbStateTicks;
    SimulatedController* m_controller = nullptr;
    State m_state;
};

} // namespace LX_41
