#pragma once

#include "platform/system/Export.h"
#include "tlx60/model/MicroBoardInfo.h"

#include <cstdint>

namespace TLX60 {

// The option word of each element (bath) of a TLX60-series instrument, as its board information
// reply gave it; found on an instrument by dynamic cast. Any thread.
class ORVANTA_EXPORT IMicroControllerOptionsProvider {
public:
    virtual ~IMicroControllerOptionsProvider() = default;
    // Bit 0: thermoelectric coolers fitted; bit 1 clear hides the preheat parameters of the
    // element's test methods. 0 for an element the instrument does not have.
    virtual MicroControllerOptions getMicroControllerOptions(std::uint8_t element) const = 0;
};

} // namespace TLX60
