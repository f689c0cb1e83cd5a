#pragma once

// The TLX-42 build of the legacy driver: two baths, one per tube, each with its own actual and
// target temperature; a 22-byte status record; its own texts; the energy saver from firmware 2.04
// with its bath's warm-up curve; no high/low temperature option; the LAS shuttle option; the
// "LX42" record form. A driver built with it (ViscometerSetup::profile) is a TLX-42.

#include "legacy/driver/LegacyProfile.h"
#include "platform/system/Export.h"

namespace LX_42 {

// Status bytes: 0-1 counter, 2-5 actual temperatures (left, right), 6-9 targets, 10-13 efflux
// times, 14 flags, 15-16 tube states, 17 sensors, 18 diagnostics (bit 5 sleeping), 19
// acknowledgement, 20-21 code letters.
constexpr LX_41::StatusLayout kTlx42Status{22, 0, {2, 4}, {6, 8}, {10, 12}, 14, 15, 17, 18, 19, 20, 18, 0x20};
constexpr LX_41::WarmUpCurve kTlx42WarmUp{0.00437626, 0.0523113, -4.04348};

ORVANTA_EXPORT const LX_41::LegacyProfile& Tlx42Profile();

} // namespace LX_42
