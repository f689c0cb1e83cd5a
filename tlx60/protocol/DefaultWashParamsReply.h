#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterWrite.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace TLX60 {

class ReplyRecord;

// The reply to "QPW": one 26-byte wash record per bath, bath 0 first, right after "QPW". The same
// record is part of every test method's block in the method parameter reply.
class ORVANTA_EXPORT DefaultWashParamsReply {
public:
    static constexpr std::size_t kRecordBytes = 26;

    // replyText: the whole reply. Throws HVXCMN::HVXConversionException for a reply shorter than its
    // two records.
    static std::array<ParameterWrites, 2> decode(std::wstring_view replyText);

    // Appends the writes of the wash record at offset: the nine solvent washes (A for bulbs 1 to 3,
    // then B, then C), the fill times, the inject times, "Solvent Evacuation Time", "Cup Empty Time",
    // "Tip Soak Time", "Final Air Dry Time", "Wash BPipe", the B-pipe washes and "BPipe Dry Time".
    static void appendWashRecord(const ReplyRecord& record, std::size_t offset, ParameterWrites& out);
};

} // namespace TLX60
