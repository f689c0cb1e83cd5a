/*
 * Derives intrinsic, reduced and solution viscosities, a degree of polymerization and the spread
 * of the efflux times from one Sample row. The functions only read the row, so they can be called
 * in any order. The formulas that use the concentration test the stored values first, then take RV
 * from EffectiveRelativeViscosity. The spread functions gather their times through acceptedTimes
 * and DatumAt, and an empty result there passes up to the caller.
 */
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace POLYCALC {

namespace {

// Columns of a polymer row, by index into Sample::constants (Constant n is index n - 1).
constexpr int kTubeC = 0;
constexpr int kTubeE = 1;
constexpr int kFirstPosition = 3; // Constants 4 to 7
constexpr int kBlankViscosity = 8;
constexpr int kFactor = 15;

// [η]·c against RV (ASTM D1795) and against the specific viscosity (ASTM D4243), x⁰ first.
constexpr std::array<double, 12> kD1795{
    -1.31915314746931,  1.77536871549816,   -0.592277363109571, 0.168405048997699,
    -0.034438864455154, 0.004924504115089,  -0.000488268392103, 3.317377227e-05,
    -1.506004368e-06,   4.3415514e-08,      -7.14431e-10,       5.075e-12};
constexpr std::array<double, 12> kD4243{
    -1.00585409538053e-05, 0.998679374269314,    -0.314314090699361,   0.132967166913109,
    -0.0511361382818516,   0.0147603349864415,   -0.00295682165990925, 0.000398109537881776,
    -3.50470754647444e-05, 1.92136943212771e-06, -5.90776442884015e-08, 7.70182724905816e-10};

// Mark-Houwink constants of the D4243 relation for cellulose (anhydroglucose unit 162).
constexpr double kD4243Unit = 162.0;
constexpr double kD4243K = 0.0000463;

double polynomial(const std::array<double, 12>& coefficients, double x) {
    double sum = 0;
    double power = 1;
    for (const double c : coefficients) {
        sum += c * power;
        power *= x;
    }
    return sum;
}

double rv(const Sample& s) {
    return s.averageViscosity;
}

double concentration(const Sample& s) {
    return s.pressure;
}

// The accepted efflux times: the first position always, a further one when counted, which the
// caller decides from its stored position value. Nothing when a position names no Datum column.
template <typename Counted>
std::optional<std::vector<double>> acceptedTimes(const Sample& s, Counted counted) {
    std::vector<double> times;
    for (int i = 0; i < 4; ++i) {
        const double position = s.constants[kFirstPosition + i];
        // Position 0 is a real position for the first time but can mean "unused" for the others,
        // so only those are put to the caller's test. Positions 0, 2, 0, 5 give data[0], data[2]
        // and data[5].
        if (i > 0 && !counted(position))
            continue;
        const auto time = DatumAt(s, position);
        // One position outside the Datum columns voids the whole result; dropping just that time
        // would give a spread over fewer times than the row names.
        if (!time)
            return std::nullopt;
        times.push_back(*time);
    }
    return times;
}

} // namespace

double ARVFactor(const Sample& sample) {
    const double f = sample.constants[kFactor];
    return f == 0 ? 1.0 : f;
}

double EffectiveRelativeViscosity(const Sample& sample, bool adjusted) {
    const double f = sample.constants[kFactor];
    return adjusted && f != 0 ? rv(sample) * f : rv(sample);
}

// Only the mark -1 and a zero concentration are turned away, so an RV between 0 and 1 gives a
// negative value. RV 1.5 at 0.5 g/dL gives 0.5 / 0.5 = 1.
double ReducedViscosity(const Sample& sample, bool adjusted) {
    if (rv(sample) == -1 || concentration(sample) == 0)
        return 0;
    return (EffectiveRelativeViscosity(sample, adjusted) - 1) / concentration(sample);
}

double InherentViscosity(const Sample& sample, bool adjusted) {
    if (rv(sample) - 1 <= 0 || concentration(sample) == 0)
        return 0;
    return std::log(EffectiveRelativeViscosity(sample, adjusted)) / concentration(sample);
}

// The logarithm needs a positive RV, hence the wider guard than in InherentViscosity. RV 1.5 at
// 0.5 g/dL gives (3 × 0.405 + 0.5) × 0.25 / 0.5, about 0.858.
double BillmeyerIntrinsicViscosity(const Sample& sample, bool adjusted) {
    if (rv(sample) <= 0 || concentration(sample) == 0)
        return 0;
    const double eta = EffectiveRelativeViscosity(sample, adjusted);
    return (3 * std::log(eta) + (eta - 1)) * 0.25 / concentration(sample);
}

double SolomonCiutaIntrinsicViscosity(const Sample& sample, bool adjusted) {
    if (rv(sample) <= 0 || concentration(sample) == 0)
        return 0;
    const double eta = EffectiveRelativeViscosity(sample, adjusted);
    // For a positive eta, eta - 1 is never less than ln(eta), so the root stays real even below 1.
    // RV 1.5 at 0.5 g/dL gives about 0.870.
    return std::sqrt(2 * ((eta - 1) - std::log(eta))) / concentration(sample);
}

double FikentscherKValue(const Sample& sample, bool adjusted) {
    const double c = concentration(sample);
    if (rv(sample) - 1 <= 0 || c == 0)
        return 0;
    // RV 1.5 at 0.5 g/dL gives b of about 0.264 and a K value of about 63.5.
    const double b = 1.5 * std::log10(EffectiveRelativeViscosity(sample, adjusted));
    const double k = (b - 1 + std::sqrt(1 + b * b + 2 * b * (1 + 100 / c))) / (0.15 + 0.003 * c);
    // The guard tests the stored RV: an adjusted RV below 1 can leave the root without a real value.
    return std::isfinite(k) ? k : 0;
}

// Constant 16 serves here as the coefficient of the specific viscosity whether or not adjusted is
// set, so a row without it gives 0. RV 1.5, 0.5 g/dL and a factor of 0.28 give 1 / 1.14, about
// 0.877.
double StaudingerIndex(const Sample& sample, bool adjusted) {
    const double f = sample.constants[kFactor];
    if (rv(sample) == -1 || concentration(sample) == 0 || f == 0)
        return 0;
    return ReducedViscosity(sample, adjusted) / (1 + f * (EffectiveRelativeViscosity(sample, adjusted) - 1));
}

double EtaCD4243(double specificViscosity) {
    return std::floor(polynomial(kD4243, specificViscosity) * 1000 + 0.5) / 1000;
}

double DegreeOfPolymerizationD4243(const Sample& sample, bool adjusted) {
    if (rv(sample) <= 0 || concentration(sample) == 0)
        return 0;
    // The rounding to three decimals comes before the division by the concentration; swapping the
    // two would change the results.
    const double p = EtaCD4243(EffectiveRelativeViscosity(sample, adjusted) - 1);
    // The divisor is 162 × 0.0000463 = 0.0075006, so an intrinsic viscosity of 1 dL/g gives a
    // degree of about 133.
    return (p / concentration(sample)) / (kD4243Unit * kD4243K);
}

double IntrinsicViscosityD1795(const Sample& sample, bool adjusted) {
    // Both limits, 1.1 and 19.9, are themselves accepted.
    if (rv(sample) < 1.1 || rv(sample) > 19.9 || concentration(sample) == 0)
        return 0;
    return polynomial(kD1795, EffectiveRelativeViscosity(sample, adjusted)) / concentration(sample);
}

// Uses the tube constants when density and the first constant both differ from 1, otherwise the
// blank's viscosity times RV. Only the tube route needs an efflux time, so only there does a zero
// average give nothing.
std::optional<double> SolutionViscosity(const Sample& sample) {
    if (rv(sample) <= 0)
        return 0.0;
    const double c = sample.constants[kTubeC];
    if (sample.density != 1 && c != 1) {
        const double t = sample.averageDatum;
        if (t == 0)
            return std::nullopt;
        return sample.density * (c * t - sample.constants[kTubeE] / (t * t));
    }
    const double blank = sample.constants[kBlankViscosity];
    return blank != 0 ? blank * rv(sample) : 0.0;
}

std::optional<double> SolutionKV(const Sample& sample) {
    const double c = sample.constants[kTubeC];
    // Tested before the efflux time, so a row whose first constant is 1 gives 0 even when its
    // average time is 0.
    if (rv(sample) <= 0 || c == 1)
        return 0.0;
    const double t = sample.averageDatum;
    if (t == 0)
        return std::nullopt;
    return c * t - sample.constants[kTubeE] / (t * t);
}

std::optional<double> DatumAt(const Sample& sample, double position) {
    const double index = std::trunc(position);
    // The negated form also rejects NaN, which must not reach the cast to an index. A position of
    // 2.9 reads data[2].
    if (!(index >= 0 && index < Sample::kDatumCount))
        return std::nullopt;
    return sample.data[static_cast<std::size_t>(index)];
}

std::optional<double> AbsDiff(const Sample& sample) {
    const auto times = acceptedTimes(sample, [](double position) { return position != 0; });
    if (!times)
        return std::nullopt;
    // The list is never empty here, because the first position is either taken or ends the
    // gathering, so both iterators can be dereferenced.
    const auto [smallest, largest] = std::minmax_element(times->begin(), times->end());
    return *largest - *smallest;
}

std::optional<double> PercentDiff(const Sample& sample) {
    const auto diff = AbsDiff(sample);
    if (!diff || sample.averageDatum == 0)
        return std::nullopt;
    // Times 100.0 and 100.4 with an average of 100.2 give 0.4 / 100.2 × 100, about 0.40.
    return *diff / sample.averageDatum * 100;
}

std::optional<double> RSD(const Sample& sample) {
    const auto times = acceptedTimes(sample, [](double position) { return std::trunc(position) != 0; });
    if (!times)
        return std::nullopt;
    // A single time would divide by n - 1 = 0. This precedes the test of the average, so one time
    // with a zero average gives 0, not nothing.
    if (times->size() < 2)
        return 0.0;
    const double t = sample.averageDatum;
    if (t == 0)
        return std::nullopt;
    double sum = 0;
    for (const double d : *times)
        sum += (d - t) * (d - t);
    return 100 * std::sqrt(sum / static_cast<double>(times->size() - 1)) / t;
}

} // namespace POLYCALC
