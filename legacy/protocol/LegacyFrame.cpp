/*
 * Builds request lines for the instrument and turns its reply frames into typed values. A request
 * goes from HexEncode through RequestEntry to RequestLine. A reply first passes ParseReplyFrame,
 * which throws on a malformed frame; the readers then work on the resulting ReplyPacket and answer
 * missing content with zeros, empty text or nullopt. ParseModelText expects the output of
 * ModelText, because its positions count the address as character 0. The functions keep no state
 * between calls.
 */
#include "legacy/protocol/LegacyFrame.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <charconv>
#include <cmath>

namespace LX_41 {

namespace {

[[noreturn]] void reject(const char* why) {
    BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(std::string("LX_41::ParseReplyFrame : ") + why + "."));
}

} // namespace

std::wstring HexEncode(const std::string& payload) {
    std::string hex;
    HVXCMN::StringToASCIIHex(payload, hex);
    return std::wstring(hex.begin(), hex.end());
}

// Address 3, code QST and the payload byte 0x7F give "3QST7F"; RequestLine then adds the start and
// end characters.
std::wstring RequestEntry(wchar_t address, std::wstring_view code, const std::string& payload) {
    std::wstring entry(1, address);
    entry += code;
    entry += HexEncode(payload);
    return entry;
}

std::wstring RequestLine(std::wstring_view entry) {
    std::wstring line(1, kRequestStart);
    line += entry;
    line += kFrameEnd;
    return line;
}

bool IsAddressCharacter(wchar_t c) { return HVXCMN::HexDigitValue(c) >= 0; }

std::wstring ReplyPacket::Code() const {
    if (items.size() < 3)
        return {};
    return {wchar_t(items[1]), wchar_t(items[2])};
}

ReplyPacket ParseReplyFrame(std::wstring_view frame, wchar_t address, std::size_t maxItems) {
    // The length test comes first: front() and back() need a character, and size() - 3 below would
    // wrap around on a shorter view. A frame of start, address and end alone passes and gives a
    // packet without items.
    if (frame.size() < 3 || frame.front() != kReplyStart || frame.back() != kFrameEnd)
        reject("no whole frame");
    if (frame[1] != address)
        reject("another instrument's address");
    const std::wstring_view body = frame.substr(2, frame.size() - 3);
    ReplyPacket reply;
    // The model reply ("QM...") is text; every other reply's data are hex pairs.
    const bool text = body.size() >= 2 && body[1] == L'M';
    int high = -1;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Tested before each character, so a frame that has filled maxItems and still goes on
        // throws, whatever comes next.
        if (reply.items.size() >= maxItems)
            reject("too many items");
        // Echo characters are stored as they are, since letters such as S and T would fail the hex
        // test.
        if (i < 3 || text) {
            reply.items.push_back(body[i]);
            continue;
        }
        const int digit = HVXCMN::HexDigitValue(body[i]);
        if (digit < 0)
            reject("a character that is no hex digit");
        // high is -1 between pairs and holds the first digit inside one: for "53" it becomes 5,
        // then 5 * 16 + 3 = 83 is stored.
        if (high < 0) {
            high = digit;
        } else {
            reply.items.push_back(std::uint16_t(high * 16 + digit));
            high = -1;
        }
    }
    return reply;
}

std::optional<StatusBytes> StatusFromReply(const ReplyPacket& reply, bool simulated, const StatusLayout& layout) {
    if (!reply.IsQuery() || reply.Code() != L"ST")
        return std::nullopt;
    const std::size_t count = reply.DataCount();
    if (!simulated && count != layout.bytes)
        return std::nullopt;
    // Items past the end read as 0, so a short simulated reply still fills a whole record.
    auto data = [&](std::size_t i) { return i < count ? std::uint8_t(reply.Data(i)) : std::uint8_t(0); };
    // The simulated instrument writes its 16-bit fields (counter, temperatures, efflux times and the
    // code letters) low byte first.
    const std::size_t words[] = {layout.counter,           layout.actualTemperature[0], layout.actualTemperature[1],
                                 layout.targetTemperature[0], layout.targetTemperature[1], layout.effluxTime[0],
                                 layout.effluxTime[1],      layout.codeLetters};
    StatusBytes bytes{};
    for (std::size_t i = 0; i < layout.bytes && i < kMaxStatusBytes; ++i) {
        std::size_t from = i;
        // With the counter at 0, byte 0 comes from item 1 and byte 1 from item 0. Tubes on one
        // bath list the same offset twice, which does not swap the bytes back, because from is
        // computed from word each time.
        if (simulated)
            for (std::size_t word : words)
                if (i == word || i == word + 1)
                    from = i == word ? word + 1 : word;
        bytes[i] = data(from);
    }
    return bytes;
}

ModelInfo ParseModelText(std::wstring_view text) {
    // substr throws when from lies past the end, hence the test; a length that reaches past the
    // end is merely cut.
    auto part = [&](std::size_t from, std::size_t length) {
        return from < text.size() ? std::wstring(text.substr(from, length)) : std::wstring();
    };
    ModelInfo info;
    info.model = part(4, 4);
    info.dualSolvent = text.size() > 8 && text[8] == L'D';
    info.highTemperature = text.size() > 9 && text[9] == L'H';
    info.firmwareVersion = part(10, 5);
    std::wstring serial = part(15, 10);
    serial = serial.substr(0, serial.find(L'\0'));
    // For a serial of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole
    // text is erased.
    serial.erase(serial.find_last_not_of(L' ') + 1);
    info.serialNumber = serial;
    return info;
}

std::wstring ModelText(wchar_t address, const ReplyPacket& reply) {
    std::wstring text(1, address);
    for (std::uint16_t item : reply.items)
        text.push_back(wchar_t(item));
    return text;
}

std::uint16_t SelfTestWord(const ReplyPacket& reply) {
    const std::size_t count = reply.DataCount();
    // A lone data byte counts as the high one: data 01 gives 256, data 01 81 gives 385.
    const unsigned high = count > 0 ? reply.Data(0) & 0xFF : 0;
    const unsigned low = count > 1 ? reply.Data(1) & 0xFF : 0;
    return std::uint16_t(high * 256 + low);
}

int FirmwareHundredths(std::wstring_view version) {
    std::string narrow;
    for (wchar_t c : version)
        if (c != L' ')
            narrow.push_back(c < 0x80 ? char(c) : '?');
    // from_chars leaves value unchanged when it fails, so text that is no number ends as 0.
    double value = 0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::fixed);
    // 1.15 * 100 falls just below 115 in binary floating point; lround gives 115 where a plain
    // cast would give 114. The isfinite test keeps out inf and nan, which from_chars accepts but
    // no int can hold.
    return std::isfinite(value) ? int(std::lround(value * 100)) : 0;
}

} // namespace LX_41
