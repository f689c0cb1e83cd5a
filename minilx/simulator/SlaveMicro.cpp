/*
 * Answers the link byte by byte as a sensor board: the byte's range picks the command, and its low
 * bits the sensor or register. Exchange changes the registers and reads the ring, SetCovered adds
 * reports for enabled sensors, and Tick ends the learning and busy periods that Exchange starts. A
 * sensor has to be learned before Exchange enables it, and enabled before its changes reach the
 * ring. One mutex guards the registers, the ring and both deadlines.
 */
#include "minilx/simulator/SlaveMicro.h"

#include <algorithm>

namespace MINI_LX {

SlaveMicro::SlaveMicro(std::function<std::uint32_t()> sensorClock, std::function<std::uint8_t()> sensorMask)
    : m_sensorClock(std::move(sensorClock)), m_sensorMask(std::move(sensorMask)) {}

std::uint8_t SlaveMicro::Exchange(std::uint8_t byte, TimePoint now) {
    constexpr std::uint8_t kAccepted = 0xAA, kRefused = 0x55;
    std::lock_guard lock(m_mutex);
    std::uint8_t& status = m_registers[kStatus];
    const bool ready = (status & kReady) != 0;
    // The mask function runs with the lock held, so it must not call back into the board: the
    // mutex is not recursive.
    const std::uint8_t named = std::uint8_t(byte & m_sensorMask());
    if (byte < 0x10) {
        m_registers[kEnabled] &= std::uint8_t(~named);
    } else if (byte < 0x20) {
        // With sensors 0 and 1 learned and a mask of 7, byte 0x17 names all three sensors but
        // enables 0 and 1.
        m_registers[kEnabled] |= std::uint8_t(named & m_registers[kLearned]);
    } else if (byte < 0x30) {
        if (!ready)
            return kRefused;
        if (byte < 0x24) {
            m_learnBit = std::uint8_t(1u << (byte & 3));
            // Learning sensor 0 starts a fresh round and clears what was learned, so it has to
            // come before the other sensors.
            if ((byte & 3) == 0)
                for (Register r : {kCovered, kOpened, kShorted, kLearned, kEnabled})
                    m_registers[r] = 0;
            status |= kLearning;
            m_learnDue = now + kLearnTime;
        } else if (byte < 0x28) {
            status &= std::uint8_t(~kLearning);
            m_learnDue = HVXCMN::IClock::kNever;
        }
    } else if (byte < 0x34) {
        if (!ready)
            return kRefused;
        status = std::uint8_t((status & ~kReady) | kStopped);
    } else if (byte < 0x38) {
        status = std::uint8_t((status | kReady) & ~(kStopped | 0x80));
    } else if (byte < 0x3C) {
        status |= kBusy;
        m_busyDue = now + kBusyTime;
    } else if (byte < 0x40) {
        // The write index restarts too: else the next reads would return cleared bytes as reports.
        m_registers[kReportCount] = 0;
        m_read = m_write = 0;
        m_ring.fill(0);
    } else if (byte < 0x60) {
        return kRefused;
    } else if (byte < 0xC0) {
        // Levels are not modelled: writes and reads of level values are only acknowledged.
    } else if (byte < 0xE0) {
        static constexpr int kReads[8] = {kCovered, kOpened, kShorted, kLearned, kEnabled, -1, kReportCount, kStatus};
        const int r = kReads[(byte >> 2) & 7];
        return r < 0 ? kRefused : m_registers[r];
    } else {
        const std::uint8_t value = m_ring[m_read];
        m_read = m_read == kRingBytes - 1 ? 0 : m_read + 1;
        // The count drops with a report's third byte, when the index reaches a multiple of 3 or
        // wraps from 32 to 0.
        if (m_read % 3 == 0 && m_registers[kReportCount] != 0)
            --m_registers[kReportCount];
        return value;
    }
    return kAccepted;
}

SlaveMicro::TimePoint SlaveMicro::Tick(TimePoint now) {
    std::lock_guard lock(m_mutex);
    if (now >= m_learnDue) {
        m_learnDue = HVXCMN::IClock::kNever;
        m_registers[kStatus] &= std::uint8_t(~kLearning);
        m_registers[kLearned] |= m_learnBit;
    }
    if (now >= m_busyDue) {
        m_busyDue = HVXCMN::IClock::kNever;
        m_registers[kStatus] &= std::uint8_t(~kBusy);
    }
    return std::min(m_learnDue, m_busyDue);
}

void SlaveMicro::SetCovered(int sensor, bool covered) { SetCovered(sensor, covered, m_sensorClock()); }

void SlaveMicro::SetCovered(int sensor, bool covered, std::uint32_t time) {
    const std::uint8_t bit = std::uint8_t(1u << sensor);
    std::lock_guard lock(m_mutex);
    m_registers[kCovered] = std::uint8_t(covered ? m_registers[kCovered] | bit : m_registers[kCovered] & ~bit);
    if ((m_registers[kEnabled] & bit) == 0)
        return;
    // Time bits 16 to 19 go into bits 2 to 5 of the first byte, above the sensor number. Sensor 1
    // covered at 0x51234 gives 0xD5, 0x12, 0x34.
    m_ring[m_write] = std::uint8_t((covered ? 0x80 : 0) | 0x40 | ((time >> 14) & 0x3C) | sensor);
    m_ring[m_write + 1] = std::uint8_t(time >> 8);
    m_ring[m_write + 2] = std::uint8_t(time);
    // The 33 bytes hold 11 whole reports, so none straddles the end: after the one at 30 the next
    // goes to 0.
    m_write = m_write + 3 >= kRingBytes ? 0 : m_write + 3;
    ++m_registers[kReportCount];
}

void SlaveMicro::SetFaults(std::uint8_t opened, std::uint8_t shorted) {
    std::lock_guard lock(m_mutex);
    m_registers[kOpened] = opened;
    m_registers[kShorted] = shorted;
}

void SlaveMicro::SetLearned(std::uint8_t sensors) {
    std::lock_guard lock(m_mutex);
    m_registers[kLearned] = sensors;
}

void SlaveMicro::SetBit(Register r, int sensor, bool on) {
    const std::uint8_t bit = std::uint8_t(1u << sensor);
    std::lock_guard lock(m_mutex);
    m_registers[r] = std::uint8_t(on ? m_registers[r] | bit : m_registers[r] & ~bit);
}

std::uint8_t SlaveMicro::Read(Register r) const {
    std::lock_guard lock(m_mutex);
    return m_registers[r];
}

} // namespace MINI_LX
