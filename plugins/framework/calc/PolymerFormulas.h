#pragma once

// Solution-viscosity values of one polymer row of the Samples table, shared by the polymer export
// and the polymer report. A polymer row keeps its relative viscosity in Average Viscosity (-1:
// not determined), its concentration (g/dL) in Pressure, the ARV factor in Constant 16 (0: none),
// the tube constants in Constants 1 and 2, the positions of the accepted efflux times in
// Constants 4 to 7, the blank's viscosity and efflux time in Constants 9 and 11 and the efflux
// times of its determinations in Datum 1 to 20.
//
// The formulas return exactly 0 where they do not apply; callers treat 0 as not available. The
// adjusted flag replaces RV by the adjusted relative viscosity inside a formula; the guards always
// test the stored RV. Values that would divide by a zero efflux time, or read a Datum column that
// does not exist, are nothing: the field stays blank.

#include <optional>

class Sample;

namespace POLYCALC {

// RV × F with the flag set and F not 0; RV otherwise.
double EffectiveRelativeViscosity(const Sample& sample, bool adjusted);
// The ARV factor, 1 where the row has none.
double ARVFactor(const Sample& sample);

// In the reciprocal unit of the concentration (dL/g), except the K value (no unit).
double ReducedViscosity(const Sample& sample, bool adjusted = false);
double InherentViscosity(const Sample& sample, bool adjusted = false);
double BillmeyerIntrinsicViscosity(const Sample& sample, bool adjusted = false);
double SolomonCiutaIntrinsicViscosity(const Sample& sample, bool adjusted = false);
double FikentscherKValue(const Sample& sample, bool adjusted = false);
double StaudingerIndex(const Sample& sample, bool adjusted = false);
// [η]·c of the ASTM D4243 fit for a specific viscosity, rounded half up to three decimals.
double EtaCD4243(double specificViscosity);
double DegreeOfPolymerizationD4243(const Sample& sample, bool adjusted = false);
double IntrinsicViscosityD1795(const Sample& sample, bool adjusted = false);

// Absolute and kinematic viscosity of the solution from the tube constants.
std::optional<double> SolutionViscosity(const Sample& sample);
std::optional<double> SolutionKV(const Sample& sample);

// The Datum column at a 0-based position (a stored position is truncated toward zero).
std::optional<double> DatumAt(const Sample& sample, double position);

// Agreement of the accepted efflux times: largest minus smallest, that in percent of the average
// efflux time, and their relative standard deviation in percent about the stored average.
std::optional<double> AbsDiff(const Sample& sample);
std::optional<double> PercentDiff(const Sample& sample);
std::optional<double> RSD(const Sample& sample);

} // namespace POLYCALC
