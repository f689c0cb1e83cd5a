#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"

#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace ui = platform::ui;

namespace {

// Today's date in the user's short form, " %x".
std::wstring todayText() {
    const auto now = OleDateTime::now().toPtime();
    if (!now)
        return L" Invalid DateTime";
    return L' ' + UserDateText(boost::posix_time::to_tm(*now), L"%x");
}

} // namespace

NiceAxis NiceAxisMaximum(double value, double factor) {
    static constexpr double kUnits[] = {100, 10, 1, 0.1, 0.01, 0.001, 0.0001};
    double unit = 0.0001;
    for (double candidate : kUnits) {
        if (std::trunc(value * factor / candidate) != 0) {
            unit = candidate;
            break;
        }
    }
    const double k = std::trunc(value / unit);
    double rounded = k * unit;
    if (!(std::fabs(value / unit - k) < 0.5))
        rounded = (value >= 0 ? k + 1 : k - 1) * unit;
    NiceAxis axis;
    axis.maximum = rounded + unit;
    long long m = (long long)(axis.maximum / unit + 0.5);
    if (m % 2 != 0) {
        axis.maximum += unit;
        m = (long long)(axis.maximum / unit + 0.5);
    }
    int divisor = 1;
    for (int d = 10; d >= 1; --d) {
        if (m % d == 0) {
            divisor = d;
            break;
        }
    }
    axis.step = axis.maximum / divisor;
    return axis;
}

std::wstring MeasuredReference(const Sample& sample) {
    const std::wstring& stored = sample.spareString1;
    const auto first = stored.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    const std::wstring name = stored.substr(first, stored.find_last_not_of(L' ') - first + 1);
    // The unity reference is stored by its English name; rows of older releases may hold another
    // language's.
    const auto module = platform::resources::findModule("ivanalysis");
    for (const char* language : {"en", "ru", "fr"})
        if (name == platform::resources::loadString(module, kUnityReferenceString, language))
            return IVString(kUnityReferenceString);
    return name;
}

void CIntrinsicSeries::PrepareData(const std::vector<const Sample*>& samples, const CIntrinsicRunConfig& config) {
    const std::size_t n = samples.size();
    identifiers.assign(n, {});
    concentrations.assign(n, {});
    relativeViscosities.assign(n, {});
    inherentViscosities.assign(n, {});
    reducedViscosities.assign(n, {});
    largestConcentration = 0.0;
    largestReducedViscosity = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Sample& sample = *samples[i];
        const double c = sample.pressure;
        if (c > largestConcentration)
            largestConcentration = c;
        const double reduced = POLYCALC::ReducedViscosity(sample);
        if (reduced > largestReducedViscosity)
            largestReducedViscosity = reduced;
        identifiers[i].value = sample.description;
        concentrations[i].value = c;
        relativeViscosities[i].value = sample.averageViscosity;
        inherentViscosities[i].value = POLYCALC::InherentViscosity(sample);
        reducedViscosities[i].value = reduced;
    }
    references.clear();
    referenceNote.clear();
    for (const Sample* sample : samples)
        if (std::wstring reference = MeasuredReference(*sample);
            !reference.empty() && std::find(references.begin(), references.end(), reference) == references.end())
            references.push_back(std::move(reference));
    if (references.size() > 1) {
        std::wstring names;
        for (const std::wstring& reference : references)
            names += (names.empty() ? L"" : L", ") + reference;
        referenceNote = platform::format::formatW(std::locale::classic(), IVString(kMixedReferencesString), names);
    }
    customer.value = L" " + config.Customer;
    designation.value = L" " + config.Designation;
    solvent.value = L" " + config.Solvent;
    analysisDate.value = todayText();
    const double shown = config.Celsius ? config.TargetTemperature : config.TargetTemperature * 1.8 + 32;
    temperature.value = platform::numbers::toUserText(L" %5.2f", shown) + (config.Celsius ? L" °C" : L" °F");
    if (referenceNote.empty()) {
        ComputeRegressions(int(n), config);
    } else {
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        for (HVXFloatData* result : {&kraemerSlope, &kraemerIntercept, &kraemerR2, &kraemerConstant, &hugginsSlope,
                                     &hugginsIntercept, &hugginsR2, &hugginsConstant, &intrinsicViscosity,
                                     &concentrationAtIntercept, &molecularWeight})
            result->value = kNone;
    }
    BuildPlot();
}

void CIntrinsicSeries::ComputeRegressions(int n, const CIntrinsicRunConfig& config) {
    double sx = 0, sy1 = 0, sy2 = 0, sxx = 0, sxy1 = 0, sxy2 = 0, sy1y1 = 0, sy2y2 = 0;
    for (int i = 0; i < n && std::size_t(i) < concentrations.size(); ++i) {
        const double x = concentrations[std::size_t(i)].value;
        const double y1 = inherentViscosities[std::size_t(i)].value;
        const double y2 = reducedViscosities[std::size_t(i)].value;
        sx += x;
        sy1 += y1;
        sy2 += y2;
        sxx += x * x;
        sxy1 += x * y1;
        sxy2 += x * y2;
        sy1y1 += y1 * y1;
        sy2y2 += y2 * y2;
    }
    const double N = n;
    const double D = N * sxx - sx * sx;
    const double kraemerNumerator = N * sxy1 - sx * sy1;
    kraemerSlope.value = kraemerNumerator / D;
    kraemerIntercept.value = (sy1 - kraemerSlope.value * sx) / N;
    kraemerR2.value = kraemerNumerator * kraemerNumerator / ((N * sy1y1 - sy1 * sy1) * D);
    const double hugginsNumerator = N * sxy2 - sx * sy2;
    hugginsSlope.value = hugginsNumerator / D;
    hugginsIntercept.value = (sy2 - hugginsSlope.value * sx) / N;
    hugginsR2.value = hugginsNumerator * hugginsNumerator / (D * (N * sy2y2 - sy2 * sy2));
    concentrationAtIntercept.value =
        (kraemerIntercept.value - hugginsIntercept.value) / (hugginsSlope.value - kraemerSlope.value);
    intrinsicViscosity.value = kraemerIntercept.value + concentrationAtIntercept.value * kraemerSlope.value;
    if (config.DetermineMolecularWeight)
        molecularWeight.value = std::pow(intrinsicViscosity.value / (config.MarkHouwinkG * config.MarkHouwinkK),
                                         1.0 / config.MarkHouwinkA);
    const double squared = intrinsicViscosity.value * intrinsicViscosity.value;
    hugginsConstant.value = hugginsSlope.value / squared;
    kraemerConstant.value = kraemerSlope.value / squared;
}

void CIntrinsicSeries::BuildPlot() {
    const int n = int(concentrations.size());
    const NiceAxis x = NiceAxisMaximum(largestConcentration, 0.1);
    const NiceAxis y = NiceAxisMaximum(largestReducedViscosity, 1.0);
    const ui::COLORREF blue = ui::RGB(0, 0, 255), black = ui::RGB(0, 0, 0), red = ui::RGB(255, 0, 0);
    traces[kKraemerPoints] = HVXTrace(n, blue, 0, ui::PS_SOLID, 1, 8);
    traces[kHugginsPoints] = HVXTrace(n, black, 0, ui::PS_SOLID, 1, 8);
    traces[kIntersection] = HVXTrace(1, red, 0, ui::PS_SOLID, 1, 8);
    traces[kHugginsLine] = HVXTrace(2, black, 1, ui::PS_DOT, 1, 1);
    traces[kKraemerLine] = HVXTrace(2, blue, 1, ui::PS_SOLID, 1, 1);
    for (int i = 0; i < n; ++i) {
        const double c = concentrations[std::size_t(i)].value;
        const HVXTrace::Point inherent(c, inherentViscosities[std::size_t(i)].value);
        const HVXTrace::Point reduced(c, reducedViscosities[std::size_t(i)].value);
        traces[kKraemerPoints].SetAt(i, &inherent);
        traces[kHugginsPoints].SetAt(i, &reduced);
    }
    // Results that are no finite number are left out of the plot.
    const auto setFinite = [](HVXTrace& trace, int index, double px, double py) {
        if (!std::isfinite(px) || !std::isfinite(py))
            return;
        const HVXTrace::Point point(px, py);
        trace.SetAt(index, &point);
    };
    setFinite(traces[kIntersection], 0, concentrationAtIntercept.value, intrinsicViscosity.value);
    const double aH = hugginsIntercept.value, bH = hugginsSlope.value;
    const double aK = kraemerIntercept.value, bK = kraemerSlope.value;
    setFinite(traces[kHugginsLine], 0, -x.step, aH - bH * x.step);
    setFinite(traces[kHugginsLine], 1, largestConcentration, aH + bH * largestConcentration);
    setFinite(traces[kKraemerLine], 0, -x.step, aK - bK * x.step);
    setFinite(traces[kKraemerLine], 1, largestConcentration, aK + bK * largestConcentration);

    chart.xAxis = {IVLabelText(kConcentrationAxisLabel), -x.step, x.maximum, x.step, 1, L"%.3f"};
    chart.yAxis = {IVLabelText(kViscosityAxisLabel), 0, y.maximum, y.step, 1, L"%.3f"};
    chart.traces = traces.data();
    chart.traceCount = kTraceCount;
    chart.background = ui::RGB(255, 255, 255);
}
