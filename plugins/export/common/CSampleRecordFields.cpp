/*
 * Turns one Samples row into the text of an export record. BuildSampleRecord gives the template
 * walk a lookup bound to the row, and SampleField answers each tag from it: first the values
 * derived here, then whatever SampleColumnField finds. The functions keep no state between calls,
 * and the lookup holds the row by reference for the length of the call.
 */
#include "plugins/export/common/CSampleRecordFields.h"

#include "plugins/framework/calc/PolymerFormulas.h"
#include "plugins/framework/calc/ViscosityIndex.h"

#include "appcore/database/Sample.h"

namespace {

ExportFieldValue realField(double value) {
    return {FieldValue(value), false};
}

constexpr ExportFieldValue kBlank{std::nullopt, true};

} // namespace

double SampleKineticEnergyPercent(const Sample& s) {
    const double t = s.averageDatum;
    const double viscous = s.constants[0] * t;
    // This also catches an average efflux time of 0, which would otherwise divide by zero below.
    // With constants 0.01 and 400 and a time of 200, the viscous term is 2, the kinetic one 0.01,
    // and the result 0.5 percent.
    if (viscous == 0)
        return 100;
    return s.constants[1] / (t * t) / viscous * 100;
}

double SayboltUniversalSeconds(double kinematicViscosity, double fahrenheit) {
    return VICALC::SayboltUniversalSeconds(kinematicViscosity, fahrenheit);
}

void SusViCoefficients(double v, int viClass, std::array<double, 4>& c) {
    struct Row {
        double c1, c2, c3;
    };
    // By range of the viscosity (up to 30, up to 130, above), then class 50, 95, 210.
    static constexpr Row kRows[3][3] = {
        {{1.0584, 0.0021709, 1.677e-5}, {1.0514, 0.0023812, -2.356e-5}, {1.0431, 0.0018605, -2.361e-5}},
        {{1.0917, 0.0007358, -2.13e-6}, {1.0874, 0.0005716, -1.67e-6}, {1.0702, 0.0002513, -7.5e-7}},
        {{1.1324, 0.0001488, -9e-8}, {1.1119, 0.0001623, -1.3e-7}, {1.08, 8.11e-5, -6e-8}},
    };
    c[0] = 0;
    int column = -1;
    if (viClass == 50)
        column = 0;
    else if (viClass == 95)
        column = 1;
    else if (viClass == 210)
        column = 2;
    if (column < 0)
        return;
    const int range = v <= 30 ? 0 : v <= 130 ? 1 : 2;
    const Row& row = kRows[range][column];
    c[1] = row.c1;
    c[2] = row.c2;
    c[3] = row.c3;
}

double SusAtViscosityIndex(const Sample& s, int viClass) {
    // Starts at zero because SusViCoefficients leaves c[1] to c[3] alone for a class it does not
    // know.
    std::array<double, 4> c{};
    const double v = s.averageViscosity;
    SusViCoefficients(v, viClass, c);
    // The cubic without c[0], which is 0. For class 50 and v = 10 it adds 10.584, 0.21709 and
    // 0.01677, giving about 10.818.
    const double mapped = ((c[3] * v + c[2]) * v + c[1]) * v;
    return SayboltUniversalSeconds(mapped, 104);
}

bool SusAtViscosityIndexApplies(const Sample& s) {
    const double v = s.averageViscosity;
    const double t = s.averageTemperature;
    return v >= 6.0 && v <= 600.0 && s.knownViscosity == 0 && t >= 39.9 && t <= 40.1;
}

ExportFieldValue SampleField(const Sample& s, const std::wstring& tag) {
    if (tag == L"KNOWN" || tag == L"KNOWNKV")
        return realField(s.knownViscosity);
    if (tag == L"KV")
        return realField(s.averageViscosity);
    if (tag == L"FTDIFF") {
        const auto diff = POLYCALC::PercentDiff(s);
        return diff ? realField(*diff) : kBlank;
    }
    if (tag == L"KE")
        return realField(SampleKineticEnergyPercent(s));
    // The row's temperature is in °C and the function wants °F: 40 becomes 104.
    if (tag == L"SUS")
        return realField(SayboltUniversalSeconds(s.averageViscosity, s.averageTemperature * 1.8 + 32));
    for (const int viClass : {50, 95, 210}) {
        if (tag == L"SUSVI" + std::to_wstring(viClass))
            return SusAtViscosityIndexApplies(s) ? realField(SusAtViscosityIndex(s, viClass)) : kBlank;
    }
    return SampleColumnField(s, tag);
}

OutputRecord BuildSampleRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale) {
    return BuildExportRecord(
        templateText, [&sample](const std::wstring& tag) { return SampleField(sample, tag); }, useUSLocale);
}
