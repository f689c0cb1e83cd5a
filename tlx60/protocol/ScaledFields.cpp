/*
 * Turns physical values into the integers that go into parameter blocks, refusing out-of-range
 * input by exception instead of letting it wrap.
 */
#include "tlx60/protocol/ScaledFields.h"

#include "utilities/HVXException.h"

#include <cmath>
#include <limits>
#include <string>

namespace TLX60 {

namespace {
constexpr std::uint16_t kFullDutyCycle = 100;
constexpr double kDutyCycleScale = 65535.0;
} // namespace

std::int64_t TruncateScaled(double value, double factor) {
    const double scaled = std::trunc(value * factor);
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined. NaN needs isfinite, as it passes both comparisons.
    if (!std::isfinite(scaled) || scaled < double(std::numeric_limits<std::int32_t>::min()) ||
        scaled > double(std::numeric_limits<std::int32_t>::max()))
        BOOST_THROW_EXCEPTION(
            HVXCMN::HVXInvalidArgumentException("TLX60::TruncateScaled() : " + std::to_string(value) + " x " +
                                                std::to_string(factor) + " does not fit 32 bits."));
    return std::int64_t(scaled);
}

std::uint16_t ScaleDutyCycle(std::uint16_t percent) {
    if (percent > kFullDutyCycle)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX60::ScaleDutyCycle() : a duty cycle of " + std::to_string(percent) + " % is above 100 %."));
    // The product is formed in double, so it cannot overflow 16 bits: 33 % gives 21626.55, plus
    // 0.5, floored to 21627.
    return std::uint16_t(std::floor(percent * kDutyCycleScale / kFullDutyCycle + 0.5));
}

} // namespace TLX60
