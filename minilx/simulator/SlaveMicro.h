#pragma once

#include "utilities/IClock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace MINI_LX {

// The simulated slave micro board: watches the three optical tube sensors (0 bottom, 1 middle,
// 2 top), learns them and time-stamps every change of an enabled sensor in a ring of reports.
// Every byte it is sent is processed at once and answered with one byte. Its learning (10 s) and
// busy (5 s) timers are deadlines on the clock, fired by Tick on the simulator thread; the
// physical world changes sensors from any thread. Guarded by its own lock.
class SlaveMicro {
public:
    using TimePoint = HVXCMN::IClock::TimePoint;
    enum Register { kCovered, kOpened, kShorted, kLearned, kEnabled, kReportCount, kStatus, kRegisters };
    static constexpr std::uint8_t kReady = 0x40, kLearning = 0x20, kBusy = 0x10, kStopped = 0x08;

    // sensorClock gives the 20-bit report time; sensorMask the bits of the tube's sensors.
    SlaveMicro(std::function<std::uint32_t()> sensorClock, std::function<std::uint8_t()> sensorMask);

    // One byte from the link; the reply byte.
    std::uint8_t Exchange(std::uint8_t byte, TimePoint now);
    // Fires the timers due by now; returns when the next one is due.
    TimePoint Tick(TimePoint now);
    // A sensor covered or uncovered; an enabled sensor's change is reported, stamped with the sensor
    // clock now or with the clock's value when the change happened.
    void SetCovered(int sensor, bool covered);
    void SetCovered(int sensor, bool covered, std::uint32_t sensorTime);
    // Open-circuit and short-circuit faults, one bit per sensor.
    void SetFaults(std::uint8_t opened, std::uint8_t shorted);
    std::uint8_t Read(Register r) const;
    // One sensor's bit of the opened, shorted, learned or enabled register set by hand (the service
    // view); nothing is reported.
    void SetBit(Register r, int sensor, bool on);
    // A board trained before it left the factory: those sensors learned.
    void SetLearned(std::uint8_t sensors);

private:
    static constexpr std::size_t kRingBytes = 33;
    static constexpr auto kLearnTime = std::chrono::milliseconds(10000);
    static constexpr auto kBusyTime = std::chrono::milliseconds(5000);

    const std::function<std::uint32_t()> m_sensorClock;
    const std::function<std::uint8_t()> m_sensorMask;
    mutable std::mutex m_mutex;
    std::array<std::uint8_t, kRegisters> m_registers{0, 0, 0, 0, 0, 0, kReady};
    std::uint8_t m_learnBit = 0;
    std::array<std::uint8_t, kRingBytes> m_ring{};
    std::size_t m_write = 0, m_read = 0;
    TimePoint m_learnDue = HVXCMN::IClock::kNever, m_busyDue = HVXCMN::IClock::kNever;
};

} // namespace MINI_LX
