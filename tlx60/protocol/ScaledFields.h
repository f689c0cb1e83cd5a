#pragma once

// Scaled numbers of the parameter blocks.

#include "platform/system/Export.h"

#include <cstdint>

namespace TLX60 {

// value × factor truncated toward zero, never rounded: temperatures go in thousandths (bath) or
// hundredths (preheat, methods), so 37.999 × 100 goes as 3799. Throws
// HVXCMN::HVXInvalidArgumentException when the product is not finite or beyond 32 bits; the block
// then refuses a result too wide for its field.
ORVANTA_EXPORT std::int64_t TruncateScaled(double value, double factor);

// A heater duty cycle in percent scaled to 0 to 65535, rounded half up: 50 % goes as 32768, 100 % as
// 65535. Throws HVXCMN::HVXInvalidArgumentException above 100 %, which would not fit 16 bits.
ORVANTA_EXPORT std::uint16_t ScaleDutyCycle(std::uint16_t percent);

} // namespace TLX60
