/*
 * Solves a least-squares fit in closed form: one pass over the calibration points gathers five
 * sums, and Cramer's rule on the resulting 2×2 system yields C and E. The static entry runs the
 * call operator on a temporary, so both share the same checks.
 */
#include "kincore/KVTubeConstantCalculator.h"

#include "kincore/KincoreStrings.h"
#include "utilities/HVXException.h"

namespace KV_COMMON {

namespace {
constexpr std::size_t kMinimumPoints = 2;
constexpr unsigned kTooFewPointsMessageId = 101;
constexpr const char* kTooFewPointsText =
    "KV_COMMON::KVTubeConstantCalculator must be supplied with at least 2 data "
    "points to perform tube constant calculation.";
} // namespace

KVTubeConstants KVTubeConstantCalculator::calculate(const std::vector<KVTubeConstantsData>& points) {
    return KVTubeConstantCalculator()(points);
}

KVTubeConstants KVTubeConstantCalculator::operator()(const std::vector<KVTubeConstantsData>& points) const {
    // Counts all supplied points, including those the loop skips later.
    if (points.size() < kMinimumPoints)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(kTooFewPointsText)
                              << HVXCMN::tagUserMessage(LoadKincoreString(kTooFewPointsMessageId)));

    // Normal equations of the relative residuals (C·t/ν − E/(t²·ν) − 1).
    double sumTT = 0.0; // Σ t²/ν²
    double sum1 = 0.0;  // Σ 1/(t·ν²)
    double sum44 = 0.0; // Σ 1/(t⁴·ν²)
    double sumA = 0.0;  // Σ t/ν
    double sumB = 0.0;  // Σ 1/(t²·ν)
    for (const KVTubeConstantsData& point : points) {
        const double t = point.effluxTime;
        const double nu = point.knownViscosity;
        // The negated comparisons also skip NaN, which would otherwise spoil the sums.
        if (!(t > 0.0) || !(nu > 0.0))
            continue;
        const double t2 = t * t;
        const double nu2 = nu * nu;
        sumTT += t2 / nu2;
        sum1 += 1.0 / (t * nu2);
        sum44 += 1.0 / (t2 * t2 * nu2);
        sumA += t / nu;
        sumB += 1.0 / (t2 * nu);
    }

    KVTubeConstants constants;
    const double determinant = sum44 * sumTT - sum1 * sum1;
    // With every point skipped all sums are 0, and dividing would give NaN.
    if (determinant == 0.0)
        return constants;
    // Runs (t 1, ν 1) and (t 2, ν 2) give sumTT 2, sum1 1.125, sum44 1.015625, sumA 2, sumB 1.125
    // and determinant 0.765625, hence C = 1 and E = 0.
    constants.C = (sum44 * sumA - sum1 * sumB) / determinant;
    constants.E = (sum1 * sumA - sumTT * sumB) / determinant;
    return constants;
}

} // namespace KV_COMMON
