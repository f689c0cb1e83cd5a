#pragma once

#include "hvxports/IPortWatcher.h"

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <string>

namespace HVXCMN {
class ISimulatorDataRecipient;
}

namespace E_TLX60 {

// The serial front end of an emulated instrument: frames the host's bytes into lines ("/", the
// instrument's address character, the line, carriage return) and sends the replies to the recipient
// the host bridge installed. Subclasses handle the lines.
//
// Fed and stepped on the emulator thread; the recipient is called there, with no lock held.
class ORVANTA_EXPORT InputOutput : public HVXCMN::IPortWatcher {
public:
    // Characters of one line after the address character; a longer line is dropped unanswered.
    static constexpr std::size_t kMaxLineLength = 2501;
    static constexpr char kCarriageReturn = '\r';

    InputOutput(char address, std::int32_t ownMode);
    InputOutput(const InputOutput&) = delete;
    InputOutput& operator=(const InputOutput&) = delete;
    ~InputOutput() override;

    // Each character's low eight bits go to receiveByte.
    void onNewInput(const std::wstring& input) override;
    // A complete line goes to processLine.
    void receiveByte(std::uint8_t byte);
    // Handles one line (without its carriage return).
    virtual void processLine(const std::string& line) = 0;
    // The periodic refresh, once per emulator cycle.
    virtual void update() = 0;

    // Appends the carriage return and hands the reply to the recipient; without one it is lost.
    void sendReply(const std::string& text);
    // Not owned; null drops the replies from now on.
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient);

    char address() const { return m_address.load(); }
    // The address the channel answers at from the next line on ("SA"); its replies carry it too.
    void setAddress(char address) { m_address.store(address); }
    // The channel's control mode, fixed at construction: 0 local, 1 remote.
    std::int32_t ownMode() const { return m_ownMode; }

private:
    enum class Framing { WaitingForStart, ExpectingAddress, CollectingLine };

    std::mutex m_recipientMutex;
    HVXCMN::ISimulatorDataRecipient* m_recipient = nullptr;
    std::mutex m_framingMutex;
    std::string m_line;
    Framing m_framing = Framing::WaitingForStart;
    std::atomic<char> m_address;
    const std::int32_t m_ownMode;
};

} // namespace E_TLX60
