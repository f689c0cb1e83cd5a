#pragma once

// The status record of the TLX60 firmware as it arrives: the reply "QST" followed by the record's
// bytes as protocol hex digits. Firmware up to 1.08 sends 80 bytes, later firmware 84 (two 16-bit
// words inserted after byte 57).

#include "platform/system/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace TLX_62 {

// The record bytes of a status reply text. The text must be exactly "QST" followed by 2 x recordSize
// protocol digits; a shorter, longer or otherwise malformed reply throws HVXCMN::HVXConversionException
// and nothing beyond the text is read.
ORVANTA_EXPORT std::vector<std::uint8_t> ReadStatusRecord(std::wstring_view replyText,
                                                          std::size_t recordSize);

// One status record, byte for byte, with no gaps.
template <std::size_t Size> struct RawStatusRecord {
    static constexpr std::size_t kSize = Size;
    std::array<std::uint8_t, Size> bytes{};

    static RawStatusRecord fromReply(std::wstring_view replyText) {
        const std::vector<std::uint8_t> read = ReadStatusRecord(replyText, Size);
        RawStatusRecord record;
        for (std::size_t i = 0; i < Size; ++i)
            record.bytes[i] = read[i];
        return record;
    }
};

// Firmware up to 1.08.
using RawStatusState = RawStatusRecord<80>;
// Firmware above 1.08.
using RawStatusState109 = RawStatusRecord<84>;

// Bytes of the record that the firmware of that version sends.
ORVANTA_EXPORT std::size_t StatusRecordSize(double firmwareVersion);

} // namespace TLX_62
