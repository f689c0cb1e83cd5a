#pragma once

// A scripted MiniLX for tests of the driver and of the views that talk through it.

#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/protocol/LegacyFrame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace MINI_LX::test {

using namespace std::chrono_literals;

// Answers C commands and QST with a status of the real layout (ready, 40.00 degrees, byte 24 the
// scripted acknowledgement, bytes 25-26 the last C code), QMT with the model text when one is set,
// QPL with the power level when one is set, other queries with an empty reply.
class MiniLXPeer : public HVXCMN::IPortSimulatedDevice {
public:
    void cleanUp() override {}
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        std::lock_guard lock(m_mutex);
        m_recipient = recipient;
    }
    void write(const std::string& bytes) override {
        std::string replies;
        HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
        {
            std::lock_guard lock(m_mutex);
            ++m_writing;
            m_partial += bytes;
            for (std::size_t end; (end = m_partial.find('\r')) != std::string::npos;) {
                const std::string line = m_partial.substr(0, end);
                m_partial.erase(0, end + 1);
                m_lines.push_back(line);
                if (!silent && line.compare(2, 3, m_unanswered) != 0)
                    replies += replyFor(line);
            }
            recipient = m_recipient;
        }
        m_changed.notify_all();
        // The port hands the replies to the driver on this thread, before write returns.
        if (recipient && !replies.empty())
            recipient->write(replies);
        {
            std::lock_guard lock(m_mutex);
            --m_writing;
        }
        m_changed.notify_all();
    }
    bool waitForLines(std::size_t count, std::chrono::milliseconds deadline = 20s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [&] { return m_lines.size() >= count; });
    }
    // Waits until every reply made so far has reached the driver.
    void waitQuiet() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 20s, [&] { return m_writing == 0; });
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Lines of this code are heard but never answered; an empty code answers every line.
    void leaveUnanswered(std::string code) {
        std::lock_guard lock(m_mutex);
        m_unanswered = std::move(code);
    }
    std::atomic<bool> silent{false};
    std::atomic<int> nextAck{0};
    // The tube state byte of the status (40 unless a test sets another).
    std::atomic<std::uint8_t> tubeState{40};
    // Set before the driver starts: the characters of a model-type answer after its code.
    std::string modelText;
    // The level a power level answer carries, high byte first; 0 answers without one.
    std::atomic<std::uint16_t> powerLevel{0};

private:
    int m_writing = 0;
    std::string replyFor(const std::string& line) {
        const std::string code = line.substr(2, 3);
        if (code == "QMT" && !modelText.empty())
            return "-1QMT" + modelText + "\r";
        if (const std::uint16_t level = powerLevel; code == "QPL" && level != 0) {
            const std::wstring hex = LX_41::HexEncode(std::string{char(level >> 8), char(level & 0xFF)});
            return "-1QPL" + std::string(hex.begin(), hex.end()) + "\r";
        }
        if (code[0] == 'Q' && code != "QST")
            return "-1" + code + "\r";
        std::string data(27, '\0');
        data[4] = 0x0F, data[5] = char(0xA0), data[12] = 0x12, data[13] = 0x34, data[14] = 2;
        data[15] = 0x02, data[16] = char(tubeState.load()), data[17] = char(0x80 | 0x40 | 5);
        if (code[0] == 'C') {
            m_last = code.substr(1);
            data[24] = char(nextAck.exchange(0));
        }
        data[25] = m_last[0], data[26] = m_last[1];
        const std::wstring hex = LX_41::HexEncode(data);
        return "-1QST" + std::string(hex.begin(), hex.end()) + "\r";
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::string m_partial, m_last = "ST", m_unanswered;
    std::vector<std::string> m_lines;
};

} // namespace MINI_LX::test
