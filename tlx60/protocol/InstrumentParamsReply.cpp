/*
 * Splits the reply data into an address and two names that share one text, and returns them as
 * three parameter writes.
 */
#include "tlx60/protocol/InstrumentParamsReply.h"

#include "tlx60/protocol/ReplyRecord.h"
#include "utilities/HVXException.h"

#include <string>

namespace TLX60 {

namespace {

constexpr std::size_t kTextStart = 3;
constexpr std::uint8_t kLastAddress = 15;

// Gives the character code of the address digit: 7 becomes '7' and 12 becomes 'A' + 2 = 'C'.
// Values from 16 up become kNoAddress and do not throw.
std::uint8_t addressCode(std::uint8_t value) {
    if (value > kLastAddress)
        return InstrumentParamsReply::kNoAddress;
    return std::uint8_t(value < 10 ? '0' + value : 'A' + value - 10);
}

} // namespace

ParameterWrites InstrumentParamsReply::decode(std::wstring_view data) {
    const ReplyRecord record(data, "QPI");
    record.require(0, kTextStart);
    // This length counts characters of the decoded text, not bytes of the reply.
    const std::size_t idLength = record.u8(1);
    const std::wstring text = record.wideText(kTextStart);
    // Without this check substr(idLength) would throw std::out_of_range. An ID as long as the text
    // is allowed and leaves the port name empty.
    if (idLength > text.size())
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX60::InstrumentParamsReply : an ID of " + std::to_string(idLength) +
            " characters in a text of " + std::to_string(text.size()) + "."));
    return {
        {L"Instrument Address", addressCode(record.u8(0)), {}},
        {L"Instrument ID", text.substr(0, idLength), {}},
        {L"Ethernet Port Name", text.substr(idLength), {}},
    };
}

} // namespace TLX60
