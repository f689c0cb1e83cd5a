/*
 * Passes commands to the sensor board and keeps copies of its answers. Queue leaves one command
 * for the next Step, which sends it ahead of polling; otherwise, once per poll period, Step reads
 * a waiting report, the report count or the next polled register. Exchange turns a command into
 * the board's bytes and stores what was read in m_copies, m_reports or m_values. LoadLevels and
 * StoreLevels move levels between m_values and the hardware's tables, from which RebuildList makes
 * the learned list.
 */
#include "minilx/simulator/SlaveMicroLink.h"

#include "minilx/simulator/SimulatedHardware.h"

namespace MINI_LX {

SlaveMicroLink::SlaveMicroLink(SimulatedHardware& hardware, SlaveMicro& board)
    : m_hardware(hardware), m_board(board), m_lastPoll(hardware.Now()) {}

// There is one slot, and a refused command is not kept: the caller has to offer it again.
bool SlaveMicroLink::Queue(std::uint8_t command, std::uint16_t value) {
    if (m_pending)
        return false;
    m_pending = true;
    m_command = command;
    m_value = value;
    return true;
}

void SlaveMicroLink::Poll(SlaveMicro::Register r, bool on) {
    if (on)
        m_pollMask.fetch_or(std::uint8_t(1u << r));
    else
        m_pollMask.fetch_and(std::uint8_t(~(1u << r)));
}

void SlaveMicroLink::ClearSensorData() {
    m_reports = {};
    m_values = {};
}

void SlaveMicroLink::LoadLevels(int row) {
    for (int s = 0; s < SimulatedHardware::kSensors; ++s) {
        m_values[s][0] = m_hardware.learnedLevels[row][s];
        m_values[s][5] = m_hardware.adjustedLevels[row][s];
    }
}

void SlaveMicroLink::StoreLevels(int row) {
    for (int s = 0; s < SimulatedHardware::kSensors; ++s) {
        m_hardware.learnedLevels[row][s] = m_values[s][0];
        m_hardware.adjustedLevels[row][s] = m_values[s][5];
    }
}

void SlaveMicroLink::RebuildList(bool checkAdjusted) {
    const auto has = [](std::uint16_t level) { return level != 0 && level != 0xFFFF; };
    m_list = {};
    std::size_t n = 0;
    for (int row = 0; row < SimulatedHardware::kRows; ++row) {
        bool learned = true, adjusted = checkAdjusted;
        for (int s = 0; s < m_hardware.TubeSensors(); ++s) {
            learned = learned && has(m_hardware.learnedLevels[row][s]);
            adjusted = adjusted && has(m_hardware.adjustedLevels[row][s]);
        }
        // A row is listed when all the tube's sensors have learned levels. Its flags are 3 if the
        // adjusted levels were checked and are complete, otherwise 1, so 0 can mark the end.
        if (learned)
            m_list[n++] = {std::uint8_t(adjusted ? 3 : 1), std::uint8_t(row)};
    }
}

bool SlaveMicroLink::PollDue() const {
    if (m_countNext || m_copies[SlaveMicro::kReportCount] != 0)
        return true;
    const std::uint8_t mask = m_pollMask.load();
    // Compares the board directly with the copies, so the thread can sleep while no polled
    // register differs.
    for (int r = 0; r < SlaveMicro::kRegisters; ++r)
        if ((mask >> r & 1) && m_board.Read(SlaveMicro::Register(r)) != m_copies[r])
            return true;
    return false;
}

HVXCMN::IClock::TimePoint SlaveMicroLink::NextDeadline() const {
    return m_pending || PollDue() ? m_lastPoll + kPollPeriod : HVXCMN::IClock::kNever;
}

std::uint8_t SlaveMicroLink::Step(bool& active) {
    const auto now = m_hardware.Now();
    if (m_pending) {
        m_pending = false;
        active = true;
        return Exchange(m_command, m_value);
    }
    if (now - m_lastPoll < kPollPeriod)
        return 0;
    m_lastPoll = now;
    // A report read leaves the copied count stale, so the count is read before another report. Two
    // waiting reports take four polls: report, count 1, report, count 0.
    if (m_copies[SlaveMicro::kReportCount] != 0 && !m_countNext) {
        active = true;
        m_countNext = true; // the count is read again after each report
        return Exchange(0xE0, 0);
    }
    std::uint8_t command = 0xD8;
    if (!m_countNext) {
        const std::uint8_t mask = m_pollMask.load();
        // With no bit set the search below would not end.
        if (mask == 0)
            return 0;
        do
            m_pollBit = (m_pollBit + 1) % 8;
        while (!(mask >> m_pollBit & 1));
        if (m_pollBit == 7)
            return 0;
        // Register 3 gives 0xCC; registers 5 and 6 lie beyond 0xD4, which the board refuses.
        command = std::uint8_t(m_pollBit < 5 ? 0xC0 + 4 * m_pollBit : m_pollBit == 5 ? 0xD8 : 0xDC);
    }
    m_countNext = false;
    active = true;
    return Exchange(command, 0);
}

std::uint8_t SlaveMicroLink::Exchange(std::uint8_t command, std::uint16_t) {
    const auto now = m_hardware.Now();
    if (command < 0x40) {
        return m_board.Exchange(command, now) == 0xAA ? 0 : kRefused;
    }
    if (command >= 0xC0 && command < 0xE0) {
        static constexpr int kRegister[8] = {0, 1, 2, 3, 4, -1, 5, 6};
        const std::uint8_t reply = m_board.Exchange(command, now);
        if (const int r = kRegister[(command >> 2) & 7]; r >= 0)
            m_copies[r] = reply;
        return 0;
    }
    if (command >= 0xE0) {
        // All three bytes are read before the check, so a rejected report still leaves the board's
        // read index on a report boundary.
        Report report;
        for (std::uint8_t& byte : report.bytes)
            byte = m_board.Exchange(0xE0, now);
        // Every report the board writes carries bit 6 and a sensor number below 3; a first byte
        // without them is a ring slot no report was written to. The board's refusal byte, 0x55,
        // tells nothing here: a report read is always answered with a ring byte, and a valid
        // report may begin with 0x55.
        if ((report.bytes[0] & 0x40) == 0 || (report.bytes[0] & 3) == 3)
            return kBadReport;
        report.valid = true;
        m_reports[report.bytes[0] & 3] = report;
        return 0;
    }
    const int sensor = command & 3;
    // Command 0x61 has base 0x60 and sensor 1; the write below sends 0x65 and then 0x61 three
    // times.
    const int base = command & ~0x07;
    if (command < 0x80) { // level write: four exchanges, each accepted
        for (int i = 0; i < 4; ++i)
            if (m_board.Exchange(std::uint8_t(i == 0 ? base | 4 | sensor : base | sensor), now) != 0xAA)
                return kRefused;
        return 0;
    }
    // The high byte comes first: 0xA9 sends 0xAD, then 0xA9, and fills slot 5 of sensor 1. The
    // board acknowledges each with 0xAA, so the value becomes 0xAAAA.
    const std::uint8_t high = m_board.Exchange(std::uint8_t(base | 4 | sensor), now);
    const std::uint8_t low = m_board.Exchange(std::uint8_t(base | sensor), now);
    if (sensor < 3)
        m_values[sensor][(base >> 3) & 7] = std::uint16_t(high << 8 | low);
    return 0;
}

} // namespace MINI_LX
