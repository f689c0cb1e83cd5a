#include "kincore/DropCriteriaEvaluator.h"

#include "kincore/KVDropCriteria.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace KV_COMMON {

namespace {

// Limits are compared with this margin so that a difference equal to the limit passes despite
// rounding in the subtraction.
constexpr double kTolerance = 1e-11;

struct Rules {
    double maxPercentDiff;
    double maxTimeDiff;
    bool usePercentDiff;
    bool useTimeDiff;
    bool useEither;
};

bool passesTolerance(const std::vector<KVTestResult>& results, const std::vector<unsigned>& candidate,
                     const Rules& rules) {
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    bool notANumber = false;
    for (const unsigned index : candidate) {
        const double t = results[index].effluxTime;
        notANumber = notANumber || std::isnan(t);
        smallest = std::min(smallest, t);
        largest = std::max(largest, t);
        sum += t;
    }
    const double range = notANumber ? std::numeric_limits<double>::quiet_NaN() : largest - smallest;
    const double mean = sum / double(candidate.size());
    const double percent = range / mean * 100.0;

    // Comparisons with NaN are false, so a candidate of undefined spread fails.
    const bool timeOk = range <= rules.maxTimeDiff + kTolerance;
    const bool percentOk = percent <= rules.maxPercentDiff + kTolerance;

    if (rules.usePercentDiff && rules.useTimeDiff)
        return rules.useEither ? (timeOk || percentOk) : (timeOk && percentOk);
    if (rules.useTimeDiff)
        return timeOk;
    return percentOk;
}

// The last `required` indices of n, ascending.
std::vector<unsigned> lastIndices(std::size_t n, std::size_t required) {
    std::vector<unsigned> indices(required);
    std::iota(indices.begin(), indices.end(), unsigned(n - required));
    return indices;
}

// Moves to the next set of distinct ascending indices below n in lexicographic order; false after the last.
bool nextCombination(std::vector<unsigned>& indices, std::size_t n) {
    const std::size_t r = indices.size();
    for (std::size_t i = r; i-- > 0;) {
        if (indices[i] < n - r + i) {
            ++indices[i];
            for (std::size_t j = i + 1; j < r; ++j)
                indices[j] = indices[j - 1] + 1;
            return true;
        }
    }
    return false;
}

} // namespace

bool DropCriteriaEvaluator::operator()(const std::vector<KVTestResult>& results,
                                       std::vector<unsigned>& matched, const KVDropCriteria& criteria) const {
    matched.clear();
    const std::size_t n = results.size();
    const std::size_t required = criteria.requiredDeterminations();
    const std::size_t maximum = criteria.maxDeterminations();
    // An empty set is no agreement, in any mode: a test must not pass on no determination.
    if (required == 0 || n < required)
        return false;

    const Rules rules{criteria.maxPercentDiff(), criteria.maxTime(), criteria.usePercentDiff(),
                      criteria.useTime(), criteria.useEither()};

    switch (criteria.mode()) {
    case DCModeAlwaysMaximum:
        // The maximum is always run; the last required ones then count whatever their spread.
        if (n < maximum || maximum < required)
            return false;
        matched = lastIndices(n, required);
        return true;

    case DCModeSuccessiveOnly: {
        std::vector<unsigned> candidate = lastIndices(n, required);
        if (!passesTolerance(results, candidate, rules))
            return false;
        matched = std::move(candidate);
        return true;
    }

    case DCModeAnyDeterminations: {
        std::vector<unsigned> candidate = lastIndices(required, required); // {0, 1, ..., r-1}
        do {
            if (passesTolerance(results, candidate, rules)) {
                matched = std::move(candidate);
                return true;
            }
        } while (nextCombination(candidate, n));
        return false;
    }
    }
    return false;
}

} // namespace KV_COMMON
