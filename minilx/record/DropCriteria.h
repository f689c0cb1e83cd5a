#pragma once

// When the determinations of one MiniLX measurement agree: the rule every viscosity action carries
// (and the tube record's default). Evaluate is called after each determination.

#include "platform/system/Export.h"

#include <array>
#include <optional>

namespace MINI_LX {

// One evaluation: the determination indices chosen (places 0 .. required - 1; the caller puts the
// newest index at place required - 1) and the efflux times so far.
struct EvaluationRecord {
    static constexpr int kPlaces = 4;
    static constexpr int kMaxTimes = 20;
    std::array<int, kPlaces> index{};
    std::array<double, kMaxTimes> times{};
    int count = 0;
};

class ORVANTA_EXPORT DropCriteria {
public:
    enum Mode : int { kAlwaysMaximum = 0, kSuccessive = 1, kAny = 2 };

    bool usePercentDifference = true;
    bool useRsd = false;
    bool useAbsoluteDifference = false;
    bool useGreater = false; // any switched-on test suffices instead of all
    int mode = kSuccessive;
    double maxPercentDifference = 0.35;
    double maxRsd = 0.1;
    double maxAbsoluteDifference = 0.2; // seconds
    int maxDeterminations = 2;
    int requiredDeterminations = 2;

    // The required determinations, held to the four places a record has.
    int Required() const;
    // The record with the accepted indices at places 0 .. Required() - 1, or nothing. Throws
    // InvalidException for a mode other than 0, 1 or 2.
    std::optional<EvaluationRecord> Evaluate(const EvaluationRecord& record) const;
    bool AllAgree(const EvaluationRecord& record) const;
    // Each limit is inclusive by 1e-11; a NaN statistic fails its test.
    bool Accepts(double range, double deviation, double mean) const;
    double MeanOf(const EvaluationRecord& record) const;
    double RangeOf(const EvaluationRecord& record) const;
    // Sample standard deviation over the mean, in percent; NaN for a single determination.
    double RelativeDeviationOf(const EvaluationRecord& record, double mean) const;

private:
    bool SearchAny(EvaluationRecord& record, int place, int from) const;
};

} // namespace MINI_LX
