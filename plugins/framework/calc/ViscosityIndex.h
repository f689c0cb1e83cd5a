#pragma once

// The viscosity index of a pair of results, one at a lower and one at a higher temperature:
// kinematic viscosities at 40 °C, 100 °C, 100 °F and 210 °F by the Walther relation (ln ln of the
// viscosity plus 0.7 is a straight line in ln of the absolute temperature), Saybolt Universal
// Seconds (ASTM D2161) and the viscosity index (ASTM D2270). Shared by the VI export and the VI
// report; headless and stateless.

#include <limits>
#include <stdexcept>
#include <string>

namespace VICALC {

// One result of a pair: temperature in °C and viscosity in mm²/s, already rounded as displayed.
struct Measurement {
    double temperature = 0;
    double viscosity = 0;
};

// A cached KV40 or KV100 that has not been computed yet.
constexpr double kNotComputed = std::numeric_limits<double>::max();
// The lowest KV100 the index is defined for, mm²/s.
constexpr double kLowestKV100 = 2.0;

// L and H of ASTM D2270 for a KV100 Y: L = a2 Y² + a1 Y + a0, H = b2 Y² + b1 Y + b0.
struct LHCoefficients {
    double a2, a1, a0, b2, b1, b0;
};

enum class Failure {
    kv100BelowMinimum, // KV100 below kLowestKV100
    notFinite,         // logarithms undefined: a viscosity, a temperature or a pair gives no number
};

// The one error of the calculation. The module turns it into its error record, which names the
// pair's high sample.
class CalculationError : public std::runtime_error {
public:
    explicit CalculationError(Failure failure);
    Failure failure() const { return m_failure; }

private:
    Failure m_failure;
};

// The value as a record prints it: formatted with the printf format (US or the user's conventions)
// and read back; the unrounded value when the format prints no number or the number 0.
double RoundAsDisplayed(double value, const std::wstring& format, bool useUSLocale);

// Kinematic viscosities in mm²/s. Each throws CalculationError(notFinite) for a result that is not
// a finite number or a pair that defines no Walther line (a viscosity with ln(v + 0.7) not
// positive, a temperature at or below -273 °C, two equal temperatures); CalcKV100 also throws
// kv100BelowMinimum below 2.0 (2.0 itself is accepted).
double CalcKV40(const Measurement& low, const Measurement& high);
double CalcKV100(const Measurement& low, const Measurement& high);
double CalcKV100F(const Measurement& low, const Measurement& high);
double CalcKV210F(const Measurement& low, const Measurement& high);
// At any temperature in °C, on the line through the pair.
double CalcKVAt(const Measurement& low, const Measurement& high, double temperature);

// Saybolt Universal Seconds of a kinematic viscosity at a temperature in °F (ASTM D2161), and at
// a temperature in °C.
double SayboltUniversalSeconds(double kinematicViscosity, double fahrenheit);
double CalcSUS(double kinematicViscosity, double temperature);
double CalcSUS100F(const Measurement& low, const Measurement& high);
double CalcSUS210F(const Measurement& low, const Measurement& high);

LHCoefficients GetLHCoefficients(double kv100);

// The viscosity index. kv40 and kv100 are the record's cache: a value still kNotComputed is
// computed here and kept. Throws as CalcKV100 does, and notFinite for an index that is no number.
double CalcVI(const Measurement& low, const Measurement& high, double& kv40, double& kv100);

// The digit after the first "." of a printf format; 0 without one.
int GetPrecision(const std::wstring& format);
// An index exactly halfway between two values the format prints goes to the even one; any other
// index is left to the format's own rounding. A negative index that the format prints as zero is 0,
// so that it never shows as "-0".
double RoundVI(double vi, const std::wstring& format);

} // namespace VICALC
