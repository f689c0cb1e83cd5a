/*
 * Turns MiniLX replies into typed values without touching a device. ParseReply comes first: its
 * ReplyPacket feeds StatusFromReply and TrainingFromReply, which both undo the simulated
 * instrument's byte order so that callers see one layout. Identification text and firmware version
 * go through the LX_41 parsers instead.
 */
#include "minilx/protocol/MiniLXFrame.h"

namespace MINI_LX {

ReplyPacket ParseReply(std::wstring_view frame, wchar_t address) {
    return LX_41::ParseReplyFrame(frame, address, kMaxReplyItems);
}

std::optional<StatusBytes> StatusFromReply(const ReplyPacket& reply, bool simulated, int firmwareHundredths) {
    if (!reply.IsQuery() || reply.Code() != L"ST")
        return std::nullopt;
    const std::size_t count = reply.DataCount();
    // Reads past the end give zero, so a short simulated reply fills the status as far as it goes.
    auto data = [&](std::size_t i) { return i < count ? std::uint8_t(reply.Data(i)) : std::uint8_t(0); };
    StatusBytes s{};
    if (simulated) {
        for (std::size_t i = 0; i < 10; ++i)
            s[i] = data(i ^ 1); // five words, low byte first
        for (std::size_t i = 0; i < 4; ++i)
            s[10 + i] = data(13 - i); // the efflux count, least significant byte first
        for (std::size_t i = 14; i < 25; ++i)
            s[i] = data(i);
        s[25] = data(26);
        s[26] = data(25);
        return s;
    }
    const bool old = firmwareHundredths < 206;
    if (count != (old ? kOldStatusBytes : kStatusBytes))
        return std::nullopt;
    // Old replies lack status bytes 10 and 11, which stay zero; later bytes move up two, so data
    // byte 10 lands at 12 and byte 24 at 26.
    for (std::size_t i = 0; i < kStatusBytes; ++i) {
        if (!old)
            s[i] = data(i);
        else if (i < 10)
            s[i] = data(i);
        else if (i >= 12)
            s[i] = data(i - 2);
    }
    return s;
}

Identity ParseIdentity(std::wstring_view text) {
    const LX_41::ModelInfo info = LX_41::ParseModelText(text);
    Identity identity;
    identity.firmwareVersion = info.firmwareVersion;
    identity.serialNumber = info.serialNumber;
    if (text.size() > 8)
        identity.flagsA = std::uint8_t(text[8]);
    if (text.size() > 9)
        identity.flagsB = std::uint8_t(text[9]);
    return identity;
}

TrainingTable TrainingFromReply(const ReplyPacket& reply, bool simulated) {
    TrainingTable table{};
    // Halving drops an odd last byte, and the cap keeps k inside the table.
    const std::size_t pairs = std::min(reply.DataCount() / 2, kTrainingEntries);
    for (std::size_t k = 0; k < pairs; ++k) {
        const unsigned first = reply.Data(2 * k) & 0xFF, second = reply.Data(2 * k + 1) & 0xFF;
        const unsigned index = simulated ? second : first, flags = simulated ? first : second;
        // Index 0x88 with flags 0x01 packs to 0x8801.
        table[k] = std::uint16_t(index << 8 | flags);
    }
    return table;
}

double FirmwareVersion(std::wstring_view text) { return LX_41::FirmwareHundredths(text) / 100.0; }

} // namespace MINI_LX
