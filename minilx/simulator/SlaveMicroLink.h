#pragma once

#include "minilx/simulator/SlaveMicro.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace MINI_LX {

class SimulatedHardware;

// The master's side of the slave micro board: one pending command, register polling every 100 ms,
// report reads, per-sensor reports and levels, and the learned sensor list. The board answers at
// once, so a frame (command byte, repeated for each further byte) completes within one step.
// Simulator thread only, except the poll mask, which the service view switches.
class SlaveMicroLink {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{100};
    static constexpr std::size_t kListEntries = 136;
    // Error codes of the link.
    static constexpr std::uint8_t kRefused = 134, kBadReport = 135;

    struct Report {
        std::array<std::uint8_t, 3> bytes{};
        bool valid = false;
        bool Covered() const { return (bytes[0] & 0x80) != 0; }
        std::uint32_t Time() const { return std::uint32_t((bytes[0] & 0x3C) << 14 | bytes[1] << 8 | bytes[2]); }
        // Sensor-clock counts from the earlier report to this one, across a wrap of the 20-bit clock.
        std::uint32_t Since(const Report& earlier) const { return (Time() - earlier.Time()) & 0xFFFFF; }
    };

    SlaveMicroLink(SimulatedHardware& hardware, SlaveMicro& board);

    // Queues a command byte with the value of a level write; false while the bus is busy.
    bool Queue(std::uint8_t command, std::uint16_t value = 0);
    bool Busy() const { return m_pending; }
    // Register polling on or off; the mask may be read and changed from any thread.
    void Poll(SlaveMicro::Register r, bool on);
    bool Polled(SlaveMicro::Register r) const { return (m_pollMask.load() >> r & 1) != 0; }
    std::uint8_t Copy(SlaveMicro::Register r) const { return m_copies[r]; }
    const Report& LatestReport(int sensor) const { return m_reports[sensor]; }
    // The last value a two-byte read (0x80-0xBF) brought for the sensor.
    std::uint16_t Value(int sensor, std::uint8_t read) const { return m_values[sensor][(read >> 3) & 7]; }
    void ClearSensorData();
    // Forgets the sensors' last reports only (the levels read stay).
    void ClearReports() { m_reports = {}; }
    void LoadLevels(int row);
    void StoreLevels(int row);
    void RebuildList(bool checkAdjusted);
    // Entries of (flags, row), ended by the first empty one.
    const std::array<std::array<std::uint8_t, 2>, kListEntries>& LearnedList() const { return m_list; }

    // One step: the pending command, a report read or a register poll. Returns an error code or 0;
    // active tells whether a byte was exchanged.
    std::uint8_t Step(bool& active);
    // When a step next has work: the next poll while a polled register or report is unread.
    HVXCMN::IClock::TimePoint NextDeadline() const;

private:
    std::uint8_t Exchange(std::uint8_t command, std::uint16_t value);
    bool PollDue() const;

    SimulatedHardware& m_hardware;
    SlaveMicro& m_board;
    bool m_pending = false;
    std::uint8_t m_command = 0;
    std::uint16_t m_value = 0;
    std::atomic<std::uint8_t> m_pollMask{0x49};
    int m_pollBit = 0;
    bool m_countNext = false;
    HVXCMN::IClock::TimePoint m_lastPoll{};
    std::array<std::uint8_t, SlaveMicro::kRegisters> m_copies{};
    std::array<Report, 3> m_reports{};
    // Per sensor the values of the reads 0x80-0xB8 (slot 0 learned level, 5 adjusted level).
    std::array<std::array<std::uint16_t, 8>, 3> m_values{};
    std::array<std::array<std::uint8_t, 2>, kListEntries> m_list{};
};

} // namespace MINI_LX
