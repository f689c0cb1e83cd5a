/*
 * Pairs two row lists in one forward pass after sorting them by description. Each step either
 * accepts a pair or passes over one row for good, so no row lands in two pairs. Rows of equal
 * description must arrive in time order, because the sort does not look at times.
 */
#include "vicompare/matching/ViMatcher.h"

#include <algorithm>
#include <cmath>

namespace VICOMPARE {

namespace {

// Spans beyond this many days are not date-time spans at all.
constexpr double kLargestSpanDays = 3615897.0;

bool withinWindow(const ViRow& low, const ViRow& high) {
    if (!low.timestamp.isValid() || !high.timestamp.isValid())
        return false;
    const double span = std::fabs(high.timestamp.value() - low.timestamp.value());
    // Written as a negated <= so that a NaN span is refused too.
    if (!(span <= kLargestSpanDays))
        return false;
    // The slack moves the limit to 8 h 0.5 s: a span of 8:00:00.4 pairs, one of 8:00:01 does not.
    return span < kMatchWindowDays || std::fabs(span - kMatchWindowDays) < kMatchSlackDays;
}

bool lowIsEarlier(const ViRow& low, const ViRow& high) {
    return low.timestamp.isValid() && high.timestamp.isValid() && low.timestamp.value() < high.timestamp.value();
}

} // namespace

std::vector<ViPair> matchRows(std::vector<ViRow>& low, std::vector<ViRow>& high, bool allowInvalid) {
    const auto byDescription = [](const ViRow& a, const ViRow& b) { return a.description < b.description; };
    std::stable_sort(low.begin(), low.end(), byDescription);
    std::stable_sort(high.begin(), high.end(), byDescription);

    std::vector<ViPair> pairs;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < low.size() && j < high.size()) {
        const ViRow& l = low[i];
        const ViRow& h = high[j];
        if (l.description < h.description) {
            ++i;
            continue;
        }
        if (h.description < l.description) {
            ++j;
            continue;
        }
        if (!allowInvalid && !l.valid) {
            ++i;
            continue;
        }
        // Only the high row is passed over; the low row stays and may pair with a later high one.
        if (l.sampleGuid == h.sampleGuid || (!allowInvalid && !h.valid)) {
            ++j;
            continue;
        }
        if (withinWindow(l, h)) {
            pairs.push_back({i, j});
            ++i;
            ++j;
        } else if (lowIsEarlier(l, h)) {
            // Later high rows are further away still. With lows at 08:00 and 20:00 and a high at
            // 21:00, the first low is 13 hours off and is passed over, and the second gets the
            // high.
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

} // namespace VICOMPARE
