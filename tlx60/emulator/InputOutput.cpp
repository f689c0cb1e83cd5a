/*
 * Cuts the incoming byte stream into lines and hands each complete one to processLine, which the
 * subclass supplies; replies go back through sendReply. m_framing and m_line keep a partly
 * received line between calls, so input may arrive in pieces of any size.
 */
#include "tlx60/emulator/InputOutput.h"

#include "hvxports/ISimulatorDataRecipient.h"

namespace E_TLX60 {

namespace {

constexpr std::uint8_t kLineStart = '/';

} // namespace

InputOutput::InputOutput(char address, std::int32_t ownMode) : m_address(address), m_ownMode(ownMode) {}

InputOutput::~InputOutput() = default;

void InputOutput::onNewInput(const std::wstring& input) {
    for (wchar_t character : input)
        receiveByte(std::uint8_t(character));
}

void InputOutput::receiveByte(std::uint8_t byte) {
    std::string line;
    {
        std::lock_guard lock(m_framingMutex);
        switch (m_framing) {
        case Framing::WaitingForStart:
            // Bytes between lines are skipped until a start character comes.
            if (byte == kLineStart) {
                m_line.clear();
                m_framing = Framing::ExpectingAddress;
            }
            return;
        case Framing::ExpectingAddress:
            // A line for another instrument on the same wire.
            m_framing = byte == std::uint8_t(address()) ? Framing::CollectingLine : Framing::WaitingForStart;
            return;
        case Framing::CollectingLine:
            if (byte != std::uint8_t(kCarriageReturn)) {
                // Character 2501 is still kept; one more abandons the line, and its remainder is
                // skipped up to the next '/'.
                if (m_line.size() < kMaxLineLength)
                    m_line.push_back(char(byte));
                else
                    m_framing = Framing::WaitingForStart;
                return;
            }
            line = m_line;
            m_framing = Framing::WaitingForStart;
            break;
        }
    }
    // The lock guards the framing only; the line is handled and answered without it.
    processLine(line);
}

void InputOutput::sendReply(const std::string& text) {
    HVXCMN::ISimulatorDataRecipient* recipient = nullptr;
    {
        std::lock_guard lock(m_recipientMutex);
        // Only the pointer is copied under the lock, so the recipient must stay alive until write
        // returns.
        recipient = m_recipient;
    }
    if (recipient)
        recipient->write(text + kCarriageReturn);
}

void InputOutput::setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) {
    std::lock_guard lock(m_recipientMutex);
    m_recipient = recipient;
}

} // namespace E_TLX60
