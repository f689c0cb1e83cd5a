#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterWrite.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TLX60 {

// The reply to "QPU": one block per bath, bath 0 first, right after "QPU". A block holds the six
// calibration constants of the tube (single precision), the default method's identifier, the tube
// type, then, by layout, the sample cup heater's duty cycle (0-65535), the tube's serial number
// (little-endian UTF-16 up to a NUL) and the end-of-tray pause flag.
class ORVANTA_EXPORT TubeParamsReply {
public:
    enum class Layout {
        Original, // firmware 1.05 and below: 52 bytes, no duty cycle, 24-byte serial number at 28
        Fw106,    // above 1.05 up to 1.12: 60 bytes, duty cycle, 28-byte serial number at 32
        Fw113,    // later firmware: 60 bytes, duty cycle, 26-byte serial number at 32, pause flag
    };

    static std::size_t blockBytes(Layout layout);

    // replyText: the whole reply. heaterSupported[b]: whether bath b's boards drive the sample cup
    // heater; when they do not, the duty cycle is written as 0. Per bath the writes of "Tube SN",
    // "Default Method" (the method's name, empty for an unknown identifier), "Tube Type",
    // "End Of Tray Pause" (113), "Bucket Heater Duty Cycle" in percent (106, 113), then the constants
    // of bulbs 1 to 3, C before E. Throws HVXCMN::HVXConversionException for a reply shorter than its
    // two blocks.
    static std::array<ParameterWrites, 2> decode(std::wstring_view replyText, Layout layout,
                                                 const std::array<bool, 2>& heaterSupported);

    // The duty cycle 0-65535 in whole percent, rounded half up: 32767 gives 50, 655 gives 1.
    static std::uint16_t dutyCycleToPercent(std::uint16_t raw);
};

} // namespace TLX60
