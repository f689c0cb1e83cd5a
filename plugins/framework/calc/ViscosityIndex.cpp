/*
 * Computes the viscosity index of a pair of measurements, with the kinematic and Saybolt
 * viscosities around it. extrapolate lays a straight line through the two points, in
 * double-logarithmic viscosity against logarithmic absolute temperature, and the CalcKV functions
 * read their temperatures off it. CalcVI takes KV40 and KV100 from them and compares KV40 with the
 * reference values L and H that GetLHCoefficients supplies for the KV100. Results that are not
 * finite leave as CalculationError. RoundAsDisplayed and RoundVI stand apart: no calculation here
 * calls them, so rounding is up to the caller.
 */
#include "plugins/framework/calc/ViscosityIndex.h"

#include "plugins/framework/OutputRecord.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cwctype>

namespace VICALC {

namespace {

// The absolute targets below contain this same offset, as in 37.78 + 273 = 310.78, so changing it
// alone would shift the measured points against them.
constexpr double kKelvinOffset = 273.0;
constexpr double kWaltherOffset = 0.7;
constexpr double k40C = 313.0;
constexpr double k100C = 373.0;
constexpr double k100F = 310.78;
constexpr double k210F = 371.89;
constexpr double k100FinC = 37.78;
constexpr double k210FinC = 98.89;
// A measurement within 0.03 degrees of 40 or 100, ends included, counts as taken there and is used
// without extrapolation.
constexpr double kWindow40Low = 39.97;
constexpr double kWindow40High = 40.03;
constexpr double kWindow100Low = 99.97;
constexpr double kWindow100High = 100.03;

// One KV100 range by its lower bound. Rows must stay in ascending order, because GetLHCoefficients
// takes the first match from the end.
struct LHRow {
    double from;
    LHCoefficients coefficients;
};

// Ranges closed below, open above; the last has no upper bound.
constexpr std::array<LHRow, 16> kLHTable{{
    {2, {1.14673, 1.7576, -0.109, 0.84155, 1.5521, -0.077}},
    {3.8, {3.38095, -15.4952, 33.196, 0.78571, 1.7929, -0.183}},
    {4.4, {2.5, -7.2143, 13.812, 0.82143, 1.5679, 0.119}},
    {5, {0.101, 16.635, -45.469, 0.04985, 9.1613, -18.557}},
    {6.4, {3.35714, -23.5643, 78.466, 0.22619, 7.7369, -16.656}},
    {7, {0.01191, 21.475, -72.87, 0.79762, -0.7321, 14.61}},
    {7.7, {0.41858, 16.1558, -56.04, 0.05794, 10.5156, -28.24}},
    {9, {0.88779, 7.5527, -16.6, 0.26665, 6.7015, -10.81}},
    {12, {0.7672, 10.7972, -38.18, 0.20073, 8.4658, -22.49}},
    {15, {0.97305, 5.3135, -2.2, 0.28889, 5.9741, -4.93}},
    {18, {0.97256, 5.25, -0.98, 0.24504, 7.416, -16.73}},
    {22, {0.91413, 7.4759, -21.82, 0.20323, 9.1267, -34.23}},
    {28, {0.87031, 9.7157, -50.77, 0.18411, 10.1015, -46.75}},
    {40, {0.84703, 12.6752, -133.31, 0.17029, 11.4866, -80.62}},
    {55, {0.85921, 11.1009, -83.19, 0.1713, 11.368, -76.94}},
    {70, {0.83531, 14.6731, -216.246, 0.16841, 11.8493, -96.947}},
}};

// Needs a viscosity above 0.3: otherwise the inner logarithm is not positive and the outer one is
// not finite, which extrapolate reports as a failure.
double walther(double viscosity) {
    return std::log(std::log(viscosity + kWaltherOffset));
}

double fromWalther(double z) {
    return std::exp(std::exp(z)) - kWaltherOffset;
}

// The point the line is followed from. Both choices describe the same line and differ only in
// floating-point rounding.
enum class Anchor { low, high };

// The viscosity at the absolute temperature target on the line through the pair's two points.
double extrapolate(const Measurement& low, const Measurement& high, double target, Anchor anchor) {
    const double xl = std::log(low.temperature + kKelvinOffset);
    const double xh = std::log(high.temperature + kKelvinOffset);
    const double zl = walther(low.viscosity);
    const double zh = walther(high.viscosity);
    const double xt = std::log(target);
    const double slope = (zh - zl) / (xh - xl);
    // Undefined logarithms or equal temperatures leave no line; an infinite slope would still give
    // a finite but meaningless viscosity.
    for (const double v : {xl, xh, zl, zh, slope}) {
        if (!std::isfinite(v))
            throw CalculationError(Failure::notFinite);
    }
    return fromWalther(anchor == Anchor::low ? zl + slope * (xt - xl) : zh + slope * (xt - xh));
}

// A sound line can still end in infinity: the double exponential in fromWalther overflows once z
// passes about 6.57.
double finite(double value) {
    if (!std::isfinite(value))
        throw CalculationError(Failure::notFinite);
    return value;
}

// Every failure but kv100BelowMinimum gets the second text, so a new enumerator needs its own
// branch.
const char* failureText(Failure failure) {
    return failure == Failure::kv100BelowMinimum ? "KV100 below 2.0 mm2/s" : "viscosity is not a finite number";
}

} // namespace

CalculationError::CalculationError(Failure failure) : std::runtime_error(failureText(failure)), m_failure(failure) {}

double RoundAsDisplayed(double value, const std::wstring& format, bool useUSLocale) {
    const auto text = FormatFieldValue(value, format, useUSLocale);
    if (!text)
        return value;
    // Printf output has no grouping: the one separator is the decimal one, whichever it is.
    std::string narrow;
    for (const wchar_t c : *text) {
        if (std::iswdigit(c) || c == L'-' || c == L'+' || c == L'e' || c == L'E')
            narrow += static_cast<char>(c);
        else if (c == L'.' || c == L',')
            narrow += '.';
        else if (!narrow.empty())
            break;
    }
    // std::from_chars accepts a leading minus but no plus, which a format such as "%+.2f" prints.
    if (!narrow.empty() && narrow.front() == '+')
        narrow.erase(0, 1);
    double read = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), read);
    // Text that reads as zero also returns the original, so 0.004 under "%.2f" stays 0.004.
    if (error != std::errc() || end == narrow.data() || read == 0)
        return value;
    return read;
}

double CalcKV40(const Measurement& low, const Measurement& high) {
    if (low.temperature >= kWindow40Low && low.temperature <= kWindow40High)
        return finite(low.viscosity);
    return finite(extrapolate(low, high, k40C, Anchor::low));
}

double CalcKV100(const Measurement& low, const Measurement& high) {
    const bool measured = high.temperature >= kWindow100Low && high.temperature <= kWindow100High;
    // The check for a finite value must come first: NaN compares false with the limit and would
    // pass the test below.
    const double kv100 = finite(measured ? high.viscosity : extrapolate(low, high, k100C, Anchor::high));
    if (kv100 < kLowestKV100)
        throw CalculationError(Failure::kv100BelowMinimum);
    return kv100;
}

double CalcKV100F(const Measurement& low, const Measurement& high) {
    return finite(extrapolate(low, high, k100F, Anchor::low));
}

double CalcKV210F(const Measurement& low, const Measurement& high) {
    return finite(extrapolate(low, high, k210F, Anchor::high));
}

double CalcKVAt(const Measurement& low, const Measurement& high, double temperature) {
    return finite(extrapolate(low, high, temperature + kKelvinOffset, Anchor::low));
}

double SayboltUniversalSeconds(double kinematicViscosity, double fahrenheit) {
    const double v = kinematicViscosity;
    const double cubic = ((1.646 * v + 23.97) * v + 262.7) * v + 3930.2;
    return (1 + 0.000061 * (fahrenheit - 100.0)) * (4.6324 * v + (1 + 0.03264 * v) / (cubic * 1e-05));
}

double CalcSUS(double kinematicViscosity, double temperature) {
    return SayboltUniversalSeconds(kinematicViscosity, 1.8 * temperature + 32.0);
}

double CalcSUS100F(const Measurement& low, const Measurement& high) {
    return finite(CalcSUS(CalcKV100F(low, high), k100FinC));
}

double CalcSUS210F(const Measurement& low, const Measurement& high) {
    return finite(CalcSUS(CalcKV210F(low, high), k210FinC));
}

LHCoefficients GetLHCoefficients(double kv100) {
    for (auto row = kLHTable.rbegin(); row != kLHTable.rend(); ++row) {
        if (kv100 >= row->from)
            return row->coefficients;
    }
    return kLHTable.front().coefficients;
}

// kv40 and kv100 work both ways: kNotComputed asks for the value and receives it, while any other
// number is used as given, without the lower limit CalcKV100 applies.
double CalcVI(const Measurement& low, const Measurement& high, double& kv40, double& kv100) {
    if (kv40 == kNotComputed)
        kv40 = CalcKV40(low, high);
    if (kv100 == kNotComputed)
        kv100 = CalcKV100(low, high);
    const double u = kv40;
    const double y = kv100;
    const LHCoefficients k = GetLHCoefficients(y);
    const double l = (k.a2 * y + k.a1) * y + k.a0;
    const double h = (k.b2 * y + k.b1) * y + k.b0;
    // With a KV100 of 10, L is about 147.7 and H about 82.9. A KV40 of 60 lies below H and gives
    // about 153.3 here; a KV40 of 100 gives about 73.6 by the linear formula. At KV40 equal to H
    // both formulas give 100.
    if (h > u) {
        const double n = (std::log(h) - std::log(u)) / std::log(y);
        return finite((std::exp(n * std::log(10.0)) - 1) / 0.00715 + 100.0);
    }
    return finite((l - u) * 100.0 / (l - h));
}

// Reads only the one digit after the point: "%.1f" gives 1, and a format without such a digit
// gives 0.
int GetPrecision(const std::wstring& format) {
    const auto point = format.find(L'.');
    if (point == std::wstring::npos || point + 1 >= format.size() || !std::iswdigit(format[point + 1]))
        return 0;
    return format[point + 1] - L'0';
}

namespace {

// Whether the format prints the value with no digit but zeros ("-0", "-0.00", "-0e+00").
bool printsAsZero(double value, const std::wstring& format) {
    const auto text = FormatFieldValue(value, format, true);
    if (!text)
        return value == 0;
    bool digit = false;
    for (const wchar_t c : *text) {
        if (c >= L'1' && c <= L'9')
            return false;
        digit = digit || c == L'0';
    }
    // Requires at least one zero, so text without digits, such as "nan", does not count as zero.
    return digit;
}

} // namespace

// Settles exact positive halves to the even neighbour: with no decimals 100.5 becomes 100 and
// 101.5 becomes 102.
double RoundVI(double vi, const std::wstring& format) {
    const double m = std::pow(10.0, GetPrecision(format));
    const double x = vi * m;
    const double c = std::trunc(x);
    // Other values keep all their digits for the later formatting, except that a negative one that
    // would print as "-0", such as -0.3 under "%.0f", becomes plain 0.
    if (x - c - 0.5 != 0)
        return std::signbit(vi) && printsAsZero(vi, format) ? 0.0 : vi;
    return std::fmod(c, 2.0) != 0 ? (c + 1) / m : c / m;
}

} // namespace VICALC
