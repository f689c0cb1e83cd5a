/*
 * Turns the two fixed-size bath blocks of the reply into lists of named parameter writes. The
 * length is checked for both blocks before either is decoded, so a short reply yields no partial
 * result.
 */
#include "tlx60/protocol/BathTempParamsReply.h"

#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/ReplyRecord.h"

#include <algorithm>

namespace TLX60 {

namespace {

// Temperatures travel in thousandths of a degree.
constexpr double kTemperatureScale = 1000.0;

} // namespace

std::array<ParameterWrites, 2> BathTempParamsReply::decode(std::wstring_view replyText, Layout layout) {
    // The cut is clamped because substr throws std::out_of_range past the end; a shorter reply
    // becomes an empty record that require then refuses.
    const ReplyRecord record(replyText.substr(std::min(replyText.size(), kReplyCodeLength)), "QBT");
    record.require(0, 2 * kBlockBytes);
    std::array<ParameterWrites, 2> baths;
    for (std::size_t bath = 0; bath < baths.size(); ++bath) {
        // Bath 1 starts at byte 20, so its target temperature is read at 24.
        const std::size_t at = bath * kBlockBytes;
        ParameterWrites& writes = baths[bath];
        writes = {
            {L"Temperature Units", record.u16(at), {}},
            {L"Target Temperature", record.s32(at + 4) / kTemperatureScale, {}},
            {L"Temperature Tolerance", record.s32(at + 8) / kTemperatureScale, {}},
            {L"Temperature Offset", record.s32(at + 12) / kTemperatureScale, {}},
            {L"Temperature Calibrated", record.boolean(at + 16), {}},
        };
        if (layout == Layout::Coolers109)
            writes.push_back({L"Use TE Coolers", record.boolean(at + 17), {}});
    }
    return baths;
}

} // namespace TLX60
