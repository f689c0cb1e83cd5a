#pragma once

#include "tlx60/emulator/ModelRecords.h"

#include <cstddef>
#include <cstdint>

namespace E_TLX62 {

// The timing limits of the restricted parameters as the sample procedures read them.
namespace restricted_params {

constexpr std::size_t kMaxBulb1FillSeconds = 4; // unsigned 16-bit
constexpr std::size_t kMaxTubeFillSeconds = 6;  // unsigned 16-bit
constexpr std::size_t kMaxDrainSeconds = 10;    // unsigned 16-bit
constexpr std::size_t kDrainExtensionPercent = 12;
constexpr std::size_t kDrawDelaySeconds = 16;

inline std::uint16_t maxBulb1FillSeconds(const RestrictedParams& params) {
    return readField<std::uint16_t>(params, kMaxBulb1FillSeconds);
}
inline std::uint16_t maxTubeFillSeconds(const RestrictedParams& params) {
    return readField<std::uint16_t>(params, kMaxTubeFillSeconds);
}
inline std::uint16_t maxDrainSeconds(const RestrictedParams& params) {
    return readField<std::uint16_t>(params, kMaxDrainSeconds);
}
inline std::uint8_t drainExtensionPercent(const RestrictedParams& params) {
    return params[kDrainExtensionPercent];
}
inline std::uint8_t drawDelaySeconds(const RestrictedParams& params) {
    return params[kDrawDelaySeconds];
}

} // namespace restricted_params

} // namespace E_TLX62
