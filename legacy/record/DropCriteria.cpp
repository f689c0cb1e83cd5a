#include "legacy/record/DropCriteria.h"

namespace LX_41 {

namespace {
constexpr double kEpsilon = 1e-11;
}

bool DropCriteria::Agree(double difference, double reference) const {
    const double percent = difference / reference * 100.0;
    // Written as "<=" so that a NaN on either side counts as outside the limit.
    const bool absoluteOk = difference <= maxAbsoluteDifference + kEpsilon;
    const bool percentOk = percent <= maxPercentDifference + kEpsilon;
    if (usePercent && useAbsolute)
        return useGreater ? (absoluteOk || percentOk) : (absoluteOk && percentOk);
    if (usePercent)
        return percentOk;
    if (useAbsolute)
        return absoluteOk;
    return false;
}

} // namespace LX_41
