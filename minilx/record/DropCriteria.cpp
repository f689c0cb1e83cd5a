/*
 * Decides whether enough efflux times agree to end a measurement. Evaluate works on a copy of the
 * record, picks indices according to the mode and returns the copy when they are accepted. In the
 * two agreement modes AllAgree computes the statistics of the chosen times, and Accepts compares
 * them with the limits that are switched on. Places from Required() upward are ignored.
 */
#include "minilx/record/DropCriteria.h"

#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MINI_LX {

namespace {
// Absorbs binary rounding: 100.2 - 100.0 comes out slightly above 0.2 and would fail a limit of
// 0.2 without it.
constexpr double kMargin = 1e-11;
}

int DropCriteria::Required() const { return std::clamp(requiredDeterminations, 1, EvaluationRecord::kPlaces); }

std::optional<EvaluationRecord> DropCriteria::Evaluate(const EvaluationRecord& input) const {
    EvaluationRecord record = input;
    const int n = std::clamp(record.count, 0, EvaluationRecord::kMaxTimes);
    const int required = Required();
    auto selectLast = [&] {
        // With n = 5 and three required this picks 2, 3 and 4; both callers first make sure that n
        // >= required, so no index is negative.
        for (int k = 0; k < required; ++k)
            record.index[std::size_t(k)] = n - required + k;
    };
    switch (mode) {
    // This mode accepts on count alone; the agreement tests are not run.
    case kAlwaysMaximum:
        if (maxDeterminations < required || n < maxDeterminations)
            return std::nullopt;
        selectLast();
        return record;
    case kSuccessive:
        if (n < required)
            return std::nullopt;
        selectLast();
        return AllAgree(record) ? std::optional(record) : std::nullopt;
    case kAny: {
        const int newest = record.index[std::size_t(required - 1)];
        if (newest < 0 || newest >= n)
            return std::nullopt;
        // A single required determination is accepted here without an agreement test.
        if (required == 1 || SearchAny(record, 0, 0))
            return record;
        return std::nullopt;
    }
    default:
        throw InvalidException();
    }
}

// Every ascending combination of earlier indices for the places before the newest, first index
// smallest first.
bool DropCriteria::SearchAny(EvaluationRecord& record, int place, int from) const {
    const int required = Required();
    if (place == required - 1)
        return AllAgree(record);
    const int newest = record.index[std::size_t(required - 1)];
    // The bound leaves room for the places still to fill: with three required and newest = 4,
    // place 0 stops at 2 and place 1 at 3.
    for (int i = from; i <= newest - (required - 1 - place); ++i) {
        record.index[std::size_t(place)] = i;
        if (SearchAny(record, place + 1, i + 1))
            return true;
    }
    return false;
}

bool DropCriteria::AllAgree(const EvaluationRecord& record) const {
    const double mean = MeanOf(record);
    return Accepts(RangeOf(record), RelativeDeviationOf(record, mean), mean);
}

bool DropCriteria::Accepts(double range, double deviation, double mean) const {
    int counted = 0, passed = 0;
    auto test = [&](bool on, double value, double limit) {
        if (!on)
            return;
        ++counted;
        if (value <= limit + kMargin) // false for NaN
            ++passed;
    };
    test(usePercentDifference, range / mean * 100.0, maxPercentDifference);
    test(useRsd, deviation, maxRsd);
    test(useAbsoluteDifference, range, maxAbsoluteDifference);
    // With no test switched on nothing agrees, even under useGreater.
    if (counted == 0)
        return false;
    return useGreater ? passed > 0 : passed == counted;
}

namespace {
// An index outside the array gives NaN instead of a read out of bounds, and the NaN carries
// through the sums in MeanOf and RelativeDeviationOf.
template <class F>
void forSelected(const EvaluationRecord& record, int required, F f) {
    for (int k = 0; k < required; ++k) {
        const int i = record.index[std::size_t(k)];
        f(i >= 0 && i < EvaluationRecord::kMaxTimes ? record.times[std::size_t(i)]
                                                     : std::numeric_limits<double>::quiet_NaN());
    }
}
} // namespace

double DropCriteria::MeanOf(const EvaluationRecord& record) const {
    double sum = 0;
    forSelected(record, Required(), [&](double t) { sum += t; });
    return sum / Required();
}

double DropCriteria::RangeOf(const EvaluationRecord& record) const {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    forSelected(record, Required(), [&](double t) {
        low = std::min(low, t);
        high = std::max(high, t);
    });
    return high - low;
}

double DropCriteria::RelativeDeviationOf(const EvaluationRecord& record, double mean) const {
    const int required = Required();
    if (required < 2)
        return std::numeric_limits<double>::quiet_NaN();
    double squares = 0;
    forSelected(record, required, [&](double t) { squares += (t - mean) * (t - mean); });
    // Times 100.0 and 100.2 give squares of 0.02 and a result of about 0.141 percent, above the
    // default maxRsd.
    return std::sqrt(squares / (required - 1)) / mean * 100.0;
}

} // namespace MINI_LX
