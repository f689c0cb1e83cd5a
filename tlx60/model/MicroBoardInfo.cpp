/*
 * Turns the hex text of a board information reply into immutable board records, and renders a
 * record's numbers as texts. parseMicroBoardInfo walks the reply with a single cursor, position,
 * which take checks and moves forward; fromRecord decodes each fixed-length record and word joins
 * its byte pairs. The cursor must finish exactly at the end of the text, so leftover digits are
 * refused just like missing ones. The text getters work only from the four stored codes.
 */
#include "tlx60/model/MicroBoardInfo.h"

#include "tlx60/protocol/HexFields.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <locale>

namespace TLX60 {

namespace {

// Above it each element's part of the reply opens with the option word.
constexpr double kOptionWordFirmware = 1.08;
constexpr std::size_t kOptionWordDigits = 4;
constexpr std::size_t kCountDigits = 2;
constexpr std::size_t kRecordDigits = 2 * MicroBoardInfo::kRecordBytes;

// The low byte comes first: bytes 6D 00 give 0x006D, which is 109. The vector must hold at least
// offset + 2 bytes.
std::uint16_t word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// The next field of the reply; refused when the text ends before it.
std::wstring_view take(std::wstring_view text, std::size_t& position, std::size_t digits, const char* field) {
    // position moves only after this test has passed, so it stays within the text and the unsigned
    // subtraction cannot wrap.
    if (text.size() - position < digits)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            std::string("TLX60::MicroBoardInfo::parseMicroBoardInfo() : the reply ends before the ") + field +
            " at character " + std::to_string(position) + " (" + std::to_string(text.size()) +
            " characters)."));
    const std::wstring_view fieldText = text.substr(position, digits);
    position += digits;
    return fieldText;
}

} // namespace

MicroBoardInfo::MicroBoardInfo(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                               std::uint16_t serialNumber)
    : m_kind(kind), m_revision(revision), m_firmwareVersion(firmwareVersion), m_serialNumber(serialNumber) {}

MicroBoardInfo::~MicroBoardInfo() = default;

std::shared_ptr<const MicroBoardInfo> MicroBoardInfo::fromRecord(std::wstring_view digits) {
    // The length is settled before decoding, so that the offsets used below, up to 6, lie inside
    // the eight bytes. For example, 01006D0039304241 gives kind 1, firmware 109 (1.09), serial
    // number 0x3039 (12345) and revision 0x4142, shown as AB.
    if (digits.size() != kRecordDigits)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX60::MicroBoardInfo::fromRecord() : a board record has 16 digits, not " +
            std::to_string(digits.size()) + "."));
    const std::vector<std::uint8_t> bytes = DecodeHexBytes(digits);
    // Bytes 0-1 kind, 2-3 firmware in hundredths, 4-5 serial number, 6-7 revision, all low byte
    // first; so the revision's first character is byte 7.
    return std::make_shared<const MicroBoardInfo>(word(bytes, 0), word(bytes, 6), word(bytes, 2),
                                                  word(bytes, 4));
}

std::vector<MicroBoardInfo::ElementBoards> MicroBoardInfo::parseMicroBoardInfo(std::wstring_view text,
                                                                               double firmwareVersion,
                                                                               std::size_t elementCount) {
    const bool hasOptionWord = firmwareVersion > kOptionWordFirmware;
    std::vector<ElementBoards> elements(elementCount);
    std::size_t position = 0;
    for (ElementBoards& element : elements) {
        MicroControllerOptions options = 0;
        if (hasOptionWord)
            options = word(DecodeHexBytes(take(text, position, kOptionWordDigits, "option word")), 0);
        // Two hex digits limit the count to 255, so the reserve stays small even when the reply is
        // garbled.
        const std::size_t count = DecodeHexBytes(take(text, position, kCountDigits, "board count"))[0];
        element.boards.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            element.boards.push_back(fromRecord(take(text, position, kRecordDigits, "board record")));
        if (hasOptionWord) {
            // The empty test must come first, since front() needs a board. With option word 0100
            // (value 1) and a first board at firmware 109, below 119, the result is 1 | 2 = 3.
            // From firmware 119 on, the bit stays as the reply sent it.
            if (element.boards.empty() ||
                element.boards.front()->firmwareVersionCode() < kOptionsCapableFirmware)
                options |= kOptionsUnavailable;
            element.options = options;
        }
    }
    if (position != text.size())
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX60::MicroBoardInfo::parseMicroBoardInfo() : " + std::to_string(text.size() - position) +
            " characters left after the last element."));
    return elements;
}

std::wstring MicroBoardInfo::boardName() const {
    switch (m_kind) {
    case kMainMicroBoard:
        return kMainMicroBoardName;
    case kMotorControlBoard:
        return kMotorControlBoardName;
    case kValveControlBoard:
        return kValveControlBoardName;
    // Any other kind gets the name that method models ignore, so such a board stays in the
    // element's list but is not kept by them.
    default:
        return kUnidentifiedBoardName;
    }
}

std::wstring MicroBoardInfo::revision() const {
    // The result has two characters in every case, even when one of the bytes is zero.
    return {wchar_t(m_revision >> 8), wchar_t(m_revision & 0xFF)};
}

std::wstring MicroBoardInfo::firmwareVersion() const {
    std::wstring text;
    HVXCMN::FormatStringW(text, L"%.2f", &std::locale::classic(), firmwareVersionNumber());
    return text;
}

std::wstring MicroBoardInfo::options() const {
    return serialNumber();
}

std::wstring MicroBoardInfo::serialNumber() const {
    return std::to_wstring(m_serialNumber);
}

} // namespace TLX60
