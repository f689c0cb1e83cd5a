#pragma once

#include "platform/system/Export.h"
#include <cstdint>

namespace KV_COMMON {

// Offered by an instrument whose baths may have coolers; an instrument without it has none.
class ORVANTA_EXPORT ISupportsBathCooling {
public:
    virtual ~ISupportsBathCooling() = default;
    virtual bool bathCoolersEnabled(std::uint8_t bath) const = 0;
    virtual bool hasCoolers(std::uint8_t bath) const = 0;
};

} // namespace KV_COMMON
