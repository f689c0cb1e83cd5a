#pragma once

// The record of one Samples row as the sample export sends it, and the values derived from a row
// that the sample-run reports show too: the kinetic-energy correction, Saybolt Universal Seconds
// (ASTM D2161) and the SUS of the engine-lubricant viscosity-index classes. The agreement of the
// accepted flow times is POLYCALC's (AbsDiff, PercentDiff, RSD), shared with the polymer export.

#include "plugins/export/common/ExportRecord.h"

#include <array>
#include <optional>
#include <string>

class Sample;

// The record of the row; header and footer are built from a default row.
OutputRecord BuildSampleRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale);

// The value of an upper-case tag of the sample export: KNOWN, KNOWNKV, KV, FTDIFF, KE, SUS,
// SUSVI50, SUSVI95 and SUSVI210, then the columns the polymer export reads alike. FTDIFF and RSD
// are blanks when the average efflux time is 0; the SUSVI tags are blanks unless the row passes
// SusAtViscosityIndexApplies.
ExportFieldValue SampleField(const Sample& sample, const std::wstring& tag);

// (E / t̄²) / (C · t̄) in percent: the kinetic-energy term against the viscous one; 100 when C · t̄
// is 0.
double SampleKineticEnergyPercent(const Sample& sample);

// SUS at a temperature in °F of a kinematic viscosity in mm²/s.
double SayboltUniversalSeconds(double kinematicViscosity, double fahrenheit);

// c0 to c3 of the polynomial that maps a kinematic viscosity at 40 °C to the one of a
// viscosity-index class (50, 95 or 210); c0 is 0, and another class leaves c1 to c3 as given.
void SusViCoefficients(double kinematicViscosity, int viClass, std::array<double, 4>& coefficients);

// The SUS at 104 °F of the row's viscosity mapped to the class.
double SusAtViscosityIndex(const Sample& sample, int viClass);

// A 40 °C run (39.9 to 40.1 °C) of an ordinary sample (Known Viscosity 0) between 6 and 600 mm²/s.
bool SusAtViscosityIndexApplies(const Sample& sample);
