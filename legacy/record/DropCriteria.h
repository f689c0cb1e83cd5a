#pragma once

// How close the determinations of one measurement must be to agree: part of each tube's settings
// (the default for new samples) and of each viscosity action.

#include "platform/system/Export.h"

#include <cstdint>

namespace LX_41 {

class ORVANTA_EXPORT DropCriteria {
public:
    enum Mode : int { kAlwaysMaximum = 0, kSuccessive = 1, kAny = 2 };
    // A selection has four places; the efflux time list twenty.
    static constexpr int kMaxRequired = 4;
    static constexpr int kMaxDeterminations = 20;

    // Whether a set with range `difference` around the mean `reference` agrees; the limits are
    // inclusive (by 1e-11) and a NaN never agrees.
    bool Agree(double difference, double reference) const;

    std::uint8_t usePercent = 1;
    std::uint8_t useAbsolute = 0;
    std::uint8_t useGreater = 0; // with both limits: either one suffices
    int mode = kSuccessive;
    double maxPercentDifference = 0.35;
    double maxAbsoluteDifference = 0.2; // seconds
    int maxDeterminations = 2;
    int requiredDeterminations = 2;
};

} // namespace LX_41
