/*
 * Turns the text of a tube parameter reply into named writes, one list for each of two baths.
 * decode() strips the reply code, checks once that both blocks are present, then reads every field
 * at a fixed offset from the start of its block. The layout sets the block size, the place of the
 * serial number and which optional writes appear. Nothing is kept between calls, so the caller
 * must pass the layout that fits the reply.
 */
#include "tlx60/driver/TubeParamsReply.h"

#include "kincore/MethodIDAssociations.h"
#include "tlx60/protocol/FirmwareFrame.h"
#include "tlx60/protocol/ReplyRecord.h"

#include <algorithm>
#include <cmath>

namespace TLX60 {

namespace {

constexpr std::size_t kOriginalBlockBytes = 52;
constexpr std::size_t kBlockBytes = 60;

struct SerialField {
    std::size_t offset;
    std::size_t bytes;
};

SerialField serialField(TubeParamsReply::Layout layout) {
    switch (layout) {
    case TubeParamsReply::Layout::Original:
        return {28, 24};
    case TubeParamsReply::Layout::Fw106:
        // The record holds 13 code units whatever follows them: a longer number could not be sent back.
        return {32, 26};
    case TubeParamsReply::Layout::Fw113:
        break;
    }
    // In the Fw113 layout these 26 bytes end at 58, exactly where the pause flag is read.
    return {32, 26};
}

} // namespace

std::size_t TubeParamsReply::blockBytes(Layout layout) {
    return layout == Layout::Original ? kOriginalBlockBytes : kBlockBytes;
}

std::array<ParameterWrites, 2> TubeParamsReply::decode(std::wstring_view replyText, Layout layout,
                                                       const std::array<bool, 2>& heaterSupported) {
    // Without std::min, substr would throw std::out_of_range for text shorter than the reply code;
    // here the record just gets empty text.
    const ReplyRecord record(replyText.substr(std::min(replyText.size(), kReplyCodeLength)), "QPU");
    const std::size_t length = blockBytes(layout);
    // Asks for 104 bytes in the Original layout and 120 otherwise, before any write is built.
    record.require(0, 2 * length);
    const SerialField serial = serialField(layout);
    std::array<ParameterWrites, 2> baths;
    for (std::size_t bath = 0; bath < baths.size(); ++bath) {
        const std::size_t at = bath * length;
        ParameterWrites& writes = baths[bath];
        writes.push_back({L"Tube SN", record.utf16(at + serial.offset, serial.bytes), {}});
        writes.push_back(
            {L"Default Method", KV_COMMON::MethodIDAssociations::getMethodName(record.u16(at + 24)), {}});
        writes.push_back({L"Tube Type", record.u16(at + 26), {}});
        if (layout == Layout::Fw113)
            writes.push_back({L"End Of Tray Pause", record.boolean(at + 58), {}});
        if (layout != Layout::Original) {
            const std::uint16_t raw = record.u16(at + 28);
            writes.push_back({L"Bucket Heater Duty Cycle",
                              std::uint16_t(heaterSupported[bath] ? dutyCycleToPercent(raw) : 0),
                              {}});
        }
        writes.push_back({L"B1 C Constant", record.f32(at + 0), {}});
        writes.push_back({L"B1 E Constant", record.f32(at + 12), {}});
        writes.push_back({L"B2 C Constant", record.f32(at + 4), {}});
        writes.push_back({L"B2 E Constant", record.f32(at + 16), {}});
        writes.push_back({L"B3 C Constant", record.f32(at + 8), {}});
        writes.push_back({L"B3 E Constant", record.f32(at + 20), {}});
    }
    return baths;
}

// The product is computed in double, so it cannot overflow: 65535 gives 100, 328 gives 1 and 327
// gives 0.
std::uint16_t TubeParamsReply::dutyCycleToPercent(std::uint16_t raw) {
    return std::uint16_t(std::floor(raw * 100.0 / 65535.0 + 0.5));
}

} // namespace TLX60
