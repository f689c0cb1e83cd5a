#pragma once

// The TLX-40/41/42 line protocol, pure: request lines ("/", address, three-letter code, payload bytes
// as upper-case hex pairs, carriage return) and reply frames ("-", address, three-character echo,
// data, carriage return), with the layouts of the model, self-test and status replies.

#include "platform/system/Export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LX_41 {

constexpr wchar_t kRequestStart = L'/';
constexpr wchar_t kReplyStart = L'-';
constexpr wchar_t kFrameEnd = L'\r';
// Echo and data items of one reply, at most.
constexpr std::size_t kMaxReplyItems = 27;
constexpr std::size_t kStatusBytes = 18;
// The longest status record of the family's builds (the two-bath TLX-42 sends 22 bytes).
constexpr std::size_t kMaxStatusBytes = 22;
// The acknowledgement byte when the instrument did not take the last C command.
constexpr std::uint8_t kCommandNotTaken = 134;
// The longest frame a reply can be: start, address, echo, 24 data items of two hex digits, end.
constexpr std::size_t kMaxReplyFrame = 2 + 3 + 2 * (kMaxReplyItems - 3) + 1;

// A status record as received; bytes past the build's record length stay 0.
using StatusBytes = std::array<std::uint8_t, kMaxStatusBytes>;

// Where a build's status record keeps its fields (byte offsets after the echo). Tubes that share one
// bath name the same bytes for both; a field the build lacks names bytes past its record, which stay
// 0. 16-bit fields stand high byte first; the simulated instrument sends its 16-bit fields (counter,
// temperatures, efflux times, code letters) low byte first.
struct StatusLayout {
    std::size_t bytes;
    std::size_t counter;
    std::array<std::size_t, 2> actualTemperature; // per tube, its bath's
    std::array<std::size_t, 2> targetTemperature;
    std::array<std::size_t, 2> effluxTime;
    std::size_t flags;
    std::size_t tubeStates; // tube 0, then tube 1
    std::size_t sensors;
    std::size_t diagnostics;
    std::size_t acknowledgement;
    std::size_t codeLetters;
    std::size_t sleepingByte;
    std::uint8_t sleepingBit;
};

// The TLX-41's 18 bytes: one bath, the sleeping bit 6 of byte 14.
constexpr StatusLayout kTlx41Status{18, 0, {2, 2}, {4, 4}, {6, 8}, 10, 11, 13, 14, 15, 16, 14, 0x40};

// Two upper-case hex digits per byte, high nibble first.
ORVANTA_EXPORT std::wstring HexEncode(const std::string& payload);
// The queued entry text: address, code and hex payload.
ORVANTA_EXPORT std::wstring RequestEntry(wchar_t address, std::wstring_view code, const std::string& payload);
// What goes on the line for an entry.
ORVANTA_EXPORT std::wstring RequestLine(std::wstring_view entry);
// "0"-"9" and "A"-"F".
ORVANTA_EXPORT bool IsAddressCharacter(wchar_t c);

// One reply as the instrument sent it: the three echo characters, then the data, each item a
// character (model reply, echo "QM?") or a byte from a hex pair.
struct ORVANTA_EXPORT ReplyPacket {
    std::vector<std::uint16_t> items;

    bool IsQuery() const { return items.size() >= 3 && items[0] == L'Q'; }
    // The second and third echo characters ("ST", "MT", "TR"), empty when the echo is short.
    std::wstring Code() const;
    std::size_t DataCount() const { return items.size() < 3 ? 0 : items.size() - 3; }
    std::uint16_t Data(std::size_t i) const { return items[3 + i]; }
};

// Parses one frame, "-" to carriage return included, of the instrument at `address`. Throws
// HVXConversionException for anything else: another address, a hex digit outside "0"-"9" and
// "A"-"F", more than maxItems items (27 on this family; a later family's replies are longer). A hex
// digit without its pair at the end is not an item.
ORVANTA_EXPORT ReplyPacket ParseReplyFrame(std::wstring_view frame, wchar_t address,
                                           std::size_t maxItems = kMaxReplyItems);

// The status bytes of a status reply. A real instrument's reply must hold exactly the layout's
// count; the simulated instrument sends its 16-bit fields low byte first and its bytes are taken as
// far as it sent them. Nothing for a reply that is no status.
ORVANTA_EXPORT std::optional<StatusBytes> StatusFromReply(const ReplyPacket& reply, bool simulated,
                                                          const StatusLayout& layout = kTlx41Status);
// A 16-bit field of a record, high byte first.
inline std::uint16_t StatusWord(const StatusBytes& s, std::size_t at) { return std::uint16_t(s[at] * 256 + s[at + 1]); }

// The model reply's content, read as far as the text holds it. The text counts the address as
// character 0: "3QMTLX41DH01.02SN12345678".
struct ModelInfo {
    std::wstring model;
    std::wstring firmwareVersion;
    std::wstring serialNumber;
    bool dualSolvent = false;
    bool highTemperature = false;
};
ORVANTA_EXPORT ModelInfo ParseModelText(std::wstring_view text);
// The model text of a model reply: the address followed by the reply's items.
ORVANTA_EXPORT std::wstring ModelText(wchar_t address, const ReplyPacket& reply);
// The self-test word of a QTR reply: its first two data bytes, high first (0 for bytes it lacks).
ORVANTA_EXPORT std::uint16_t SelfTestWord(const ReplyPacket& reply);

// The firmware version text read as a number, in hundredths ("01.02" is 102); 0 when not a number.
ORVANTA_EXPORT int FirmwareHundredths(std::wstring_view version);

} // namespace LX_41
