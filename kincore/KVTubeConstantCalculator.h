#pragma once

#include "kincore/KVTubeConstants.h"
#include "kincore/KVTubeConstantsData.h"
#include "platform/system/Export.h"

#include <vector>

namespace KV_COMMON {

// Fits C and E of a bulb to calibration runs, minimising the sum of squared relative deviations
// of C·t − E/t² from the known viscosities. Points with a time or viscosity of zero or below are
// skipped; when the remaining points determine nothing the result is C = 1, E = 0.
class ORVANTA_EXPORT KVTubeConstantCalculator {
public:
    // Throws HVXCMN::HVXInvalidArgumentException for fewer than two points.
    static KVTubeConstants calculate(const std::vector<KVTubeConstantsData>& points);
    KVTubeConstants operator()(const std::vector<KVTubeConstantsData>& points) const;
};

} // namespace KV_COMMON
