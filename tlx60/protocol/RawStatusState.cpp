/*
 * Checks a status reply and decodes it to bytes, and picks the record size that matches a firmware
 * version.
 */
#include "tlx60/protocol/RawStatusState.h"

#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/FirmwareVersions.h"
#include "tlx60/protocol/HexFields.h"
#include "utilities/HVXException.h"

#include <string>

namespace TLX_62 {

namespace {
constexpr std::wstring_view kStatusReplyCode = L"QST";
}

std::vector<std::uint8_t> ReadStatusRecord(std::wstring_view replyText, std::size_t recordSize) {
    // For an 80-byte record this is 3 + 160 = 163 characters, for an 84-byte one 171.
    const std::size_t expected = TLX60::kReplyCodeLength + 2 * recordSize;
    // substr clips on a short text, so an empty reply fails this comparison instead of throwing
    // std::out_of_range.
    if (replyText.substr(0, TLX60::kReplyCodeLength) != kStatusReplyCode)
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXConversionException("TLX_62::ReadStatusRecord() : not a status reply."));
    // RawStatusRecord::fromReply copies Size bytes without looking at the vector's length, so it
    // relies on this check.
    if (replyText.size() != expected)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXConversionException(
            "TLX_62::ReadStatusRecord() : status reply of " + std::to_string(replyText.size()) +
            " characters, " + std::to_string(expected) + " expected for a record of " +
            std::to_string(recordSize) + " bytes."));
    return TLX60::DecodeHexBytes(replyText.substr(TLX60::kReplyCodeLength));
}

std::size_t StatusRecordSize(double firmwareVersion) {
    // The comparison is strict: a version equal to the constant still gets the shorter record.
    return firmwareVersion > TLX60::kStatusRecord109Firmware ? RawStatusState109::kSize
                                                             : RawStatusState::kSize;
}

} // namespace TLX_62
