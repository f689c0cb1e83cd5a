#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterWrite.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace TLX60 {

// The reply to "QBT": one 20-byte block per bath, bath 0 first, right after "QBT". A block holds the
// temperature units, the target temperature, the tolerance and the calibration offset (signed, in
// thousandths of a degree), the calibrated flag and, from firmware 1.09 on, the coolers flag.
class ORVANTA_EXPORT BathTempParamsReply {
public:
    enum class Layout {
        Original,   // firmware 1.08 and below: the coolers byte is not used
        Coolers109, // later firmware
    };

    static constexpr std::size_t kBlockBytes = 20;

    // replyText: the whole reply. Per bath the writes of "Temperature Units", "Target Temperature",
    // "Temperature Tolerance", "Temperature Offset", "Temperature Calibrated" and, in the 109
    // layout, "Use TE Coolers". Throws HVXCMN::HVXConversionException for a reply shorter than its two
    // blocks.
    static std::array<ParameterWrites, 2> decode(std::wstring_view replyText, Layout layout);
};

} // namespace TLX60
