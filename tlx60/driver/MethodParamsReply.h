#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/ParameterWrite.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace TLX60 {

// The reply to "QPM": the parameters of the test methods of both baths. The data is a sequence of
// blocks, at most methodsPerBath for bath 0 and then as many for bath 1; a block is the method
// identifier (16 bits) followed by the method's record. The data may end after any whole block.
class ORVANTA_EXPORT MethodParamsReply {
public:
    enum class Layout {
        Original, // firmware 1.05 and below: 120-byte record, no heater field (duty cycle written as 0)
        Fw106,    // above 1.05 up to 1.15: 120-byte record
        Fw116,    // later firmware: 280-byte record with twenty test temperatures
    };

    struct Block {
        std::uint8_t bath = 0;
        std::uint16_t methodId = 0;
        ParameterWrites writes;
    };

    static constexpr std::size_t kIdBytes = 2;
    static std::size_t recordBytes(Layout layout);

    // data: the reply after "QPM". Each block's writes in the order the method models take them;
    // "Preheat Temperature" in degrees, the test temperatures with the display format they are shown
    // in ("%.17e" for one that is not set, "%.2f" otherwise). The whole text is checked first: throws
    // HVXCMN::HVXConversionException when the data ends inside a block.
    static std::vector<Block> decode(std::wstring_view data, Layout layout, std::uint32_t methodsPerBath);
};

} // namespace TLX60
