#pragma once

// The MiniLX replies over the legacy line framing, pure: the longer reply frame (a QLS reply holds up
// to 136 entries), the 27-byte status in either byte order, the identification text and the
// sensor-training table.

#include "legacy/protocol/LegacyFrame.h"
#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MINI_LX {

using LX_41::ReplyPacket;

constexpr std::size_t kTrainingEntries = 136;
// Echo and data items a reply may hold: the longest, QLS with 136 two-byte entries, fits.
constexpr std::size_t kMaxReplyItems = 281;
constexpr std::size_t kStatusBytes = 27;
constexpr std::size_t kOldStatusBytes = 25; // firmware below 2.06: no high efflux word
constexpr std::uint8_t kCommandNotAccepted = 129;
// The identification a simulated instrument stands for: motorised tray, RS485, vacuum choke, polymer,
// multi-temperature (flag A 0xD3), high temperature (flag B 0x10), firmware 2.35.
inline const std::wstring kSimulatedIdentity = std::wstring(L"FQMTMLX1") + wchar_t(0xD3) + wchar_t(0x10) +
                                               L"02.35Simulator ";

using StatusBytes = std::array<std::uint8_t, kStatusBytes>;
using TrainingTable = std::array<std::uint16_t, kTrainingEntries>;

// Parses one frame, "-" to carriage return, of the instrument at `address` (the legacy rule with
// the MiniLX's item limit). Throws HVXConversionException for anything that is not such a frame.
ORVANTA_EXPORT ReplyPacket ParseReply(std::wstring_view frame, wchar_t address);

// The status bytes of an ST reply. A real instrument's reply holds exactly 27 data bytes (25 below
// firmware 2.06, whose efflux time has no high word); the simulated instrument sends its words low
// byte first and its code letters swapped, and is taken as far as it sent. Nothing for any other reply.
ORVANTA_EXPORT std::optional<StatusBytes> StatusFromReply(const ReplyPacket& reply, bool simulated,
                                                          int firmwareHundredths);

struct Identity {
    std::wstring firmwareVersion; // characters 10-14
    std::wstring serialNumber;    // 15-24, up to a NUL, trailing blanks removed
    std::uint8_t flagsA = 0, flagsB = 0; // characters 8 and 9
};
// The identification text counts the address as character 0: "1QMTMLX1" + flags + "02.35" + serial.
ORVANTA_EXPORT Identity ParseIdentity(std::wstring_view text);

// The LS reply's table: pairs of data bytes, index first and flags second from a real instrument,
// reversed from the simulated one; entries after the last pair are zero.
ORVANTA_EXPORT TrainingTable TrainingFromReply(const ReplyPacket& reply, bool simulated);

// The firmware version number ("02.35" is 2.35), read without the process locale; 0 when none.
ORVANTA_EXPORT double FirmwareVersion(std::wstring_view text);

} // namespace MINI_LX
