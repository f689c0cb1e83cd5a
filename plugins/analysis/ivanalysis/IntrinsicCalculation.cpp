/*
 * Turns the chosen samples into what the intrinsic viscosity report shows: values per row, fitted
 * results, a note about references and the chart. PrepareData is the entry point and fixes the
 * order: the row arrays, then ReadReferences, which marks rows of another reference, then
 * ComputeRegressions, then BuildPlot. The last two ask Plotted about each row, so the marks must
 * be set before them, and BuildPlot draws its lines from the coefficients that ComputeRegressions
 * left in the members. The row arrays share one index, the sample's position in the input.
 */
#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"

#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/database/Sample.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/system/UserNumbers.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QString>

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
    // The conversion can yield no value; the text then says so instead of a date being formatted
    // from nothing.
    const auto now = OleDateTime::now().toPtime();
    if (!now)
        return L" Invalid DateTime";
    return L' ' + UserDateText(boost::posix_time::to_tm(*now), L"%x");
}

} // namespace

// For the values 1.2 and 1.5 the margin is 0.015, so the axis must hold 1.185 to 1.515. A fifth of
// that is 0.066, the step becomes 0.1, and the range returned is 1.1 to 1.6.
NiceRange NiceAxisRange(const std::vector<double>& values) {
    // The bounds start inverted, so lo stays above hi exactly when no finite value was met.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (lo > hi)
        return {0, 1, 0.2};
    // A margin of a twentieth of the span each side (of the value itself when there is no span), so
    // that no point sits on the frame.
    const double margin = (hi > lo ? hi - lo : std::max(std::fabs(hi), 1e-6)) / 20;
    // Values that are all zero or more keep the lower end at zero or above, even where the margin
    // would push it below.
    const double from = lo >= 0 ? std::max(0.0, lo - margin) : lo - margin, to = hi + margin;
    // Four to ten steps of 1, 2, 2.5 or 5 times a power of ten.
    const double rough = (to - from) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stands when even 5 times the power is too small: with rough = 0.066 the power is 0.01, 0.05
    // does not reach it, and the step is 0.1.
    double step = 10 * power;
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    // Rounded to the step, with a tolerance for the binary fractions of decimal steps.
    NiceRange range;
    // Without the tolerance a quotient such as 0.6 / 0.2, which comes out just below 3 in binary,
    // would lose a whole step here.
    range.minimum = std::floor(from / step + 1e-9) * step;
    range.maximum = std::ceil(to / step - 1e-9) * step;
    range.step = step;
    return range;
}

std::wstring MeasuredReference(const Sample& sample) {
    const std::wstring name = QString::fromStdWString(sample.spareString1).trimmed().toStdWString();
    if (name.empty())
        return {};
    // The unity reference is stored by its English name; rows of older releases may hold another
    // language's.
    const auto module = platform::resources::findModule("ivanalysis");
    // Whichever language the row was stored in, a match gives the text in the user's language, so
    // unity rows from different languages count as one reference later on.
    for (const char* language : {"en", "ru", "fr"})
        if (SameReference(name, platform::resources::loadString(module, kUnityReferenceString, language)))
            return IVString(kUnityReferenceString);
    return name;
}

bool SameReference(const std::wstring& a, const std::wstring& b) {
    return QString::fromStdWString(a).trimmed().toCaseFolded() == QString::fromStdWString(b).trimmed().toCaseFolded();
}

// Counts names by SameReference, so spellings that differ only in case add up under the first one
// met: "A", "B", "a" gives two for "A" and one for "B", and "A" is returned.
std::wstring SeriesReference(const std::vector<std::wstring>& rowReferences) {
    std::vector<std::pair<std::wstring, int>> counts; // in the order met
    for (const std::wstring& reference : rowReferences) {
        if (reference.empty())
            continue;
        const auto known = std::find_if(counts.begin(), counts.end(),
                                        [&](const auto& entry) { return SameReference(entry.first, reference); });
        if (known == counts.end())
            counts.emplace_back(reference, 1);
        else
            ++known->second;
    }
    // max_element keeps the first of equal counts.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? std::wstring() : most->first;
}

// Every pointer in samples must be valid, since each is dereferenced. All arrays are reassigned to
// the new row count, so a series can be prepared again with other samples.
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
        // The concentration of these rows is carried in the sample's pressure field.
        const double c = sample.pressure;
        // Both maxima cover all rows, including those later marked as measured against another
        // reference; BuildPlot works out its own maximum over the plotted rows.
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
    // Must come before ComputeRegressions and BuildPlot, which leave out rows by the marks set
    // here.
    ReadReferences(samples);
    customer.value = L" " + config.Customer;
    designation.value = L" " + config.Designation;
    solvent.value = L" " + config.Solvent;
    analysisDate.value = todayText();
    // The target is held in °C whatever the display unit: 25 is shown as 77 when Fahrenheit is
    // chosen.
    const double shown = config.Celsius ? config.TargetTemperature : config.TargetTemperature * 1.8 + 32;
    temperature.value = platform::numbers::toUserText(L" %5.2f", shown) + (config.Celsius ? L" °C" : L" °F");
    ComputeRegressions(config);
    BuildPlot();
}

// Works in two passes, because a row can be marked only once the series' reference is known from
// all rows. For rows naming "A", "B", nothing and "a", the series' reference is "A", only the
// second row is marked, and the note holds three sentences: the mix "A, B", the mark and the
// unnamed row.
void CIntrinsicSeries::ReadReferences(const std::vector<const Sample*>& samples) {
    const std::size_t n = samples.size();
    rowReferences.assign(n, {});
    references.clear();
    for (std::size_t i = 0; i < n; ++i) {
        rowReferences[i] = MeasuredReference(*samples[i]);
        const std::wstring& reference = rowReferences[i];
        if (!reference.empty() && std::none_of(references.begin(), references.end(), [&](const std::wstring& known) {
                return SameReference(known, reference);
            }))
            references.push_back(reference);
    }
    seriesReference = SeriesReference(rowReferences);
    otherReference.assign(n, false);
    bool unnamed = false;
    for (std::size_t i = 0; i < n; ++i) {
        // A row that names no reference is not marked, so it stays in the plot and the fit.
        otherReference[i] = !rowReferences[i].empty() && !SameReference(rowReferences[i], seriesReference);
        unnamed = unnamed || rowReferences[i].empty();
    }

    const auto format = [](unsigned id, const std::wstring& value) {
        return platform::format::formatW(std::locale::classic(), IVString(id), value);
    };
    std::vector<std::wstring> sentences;
    if (ReferencesMixed()) {
        std::wstring names;
        for (const std::wstring& reference : references)
            names += (names.empty() ? L"" : L", ") + reference;
        sentences.push_back(format(kMixedReferencesString, names));
        sentences.push_back(format(kOtherReferenceMarkString, seriesReference));
    }
    // A row of an older release names no reference: it cannot be told apart, and the user is told so.
    if (unnamed)
        sentences.push_back(seriesReference.empty() ? IVString(kNoReferenceNamedString)
                                                    : format(kUnnamedReferenceString, seriesReference));
    referenceNote.clear();
    for (const std::wstring& sentence : sentences)
        referenceNote += (referenceNote.empty() ? L"" : L" ") + sentence;
}

bool CIntrinsicSeries::Plotted(std::size_t row) const {
    // A row beyond the marks counts as plotted, so before ReadReferences has filled them no row is
    // left out.
    return row >= otherReference.size() || !otherReference[row];
}

void CIntrinsicSeries::ComputeRegressions(const CIntrinsicRunConfig& config) {
    double sx = 0, sy1 = 0, sy2 = 0, sxx = 0, sxy1 = 0, sxy2 = 0, sy1y1 = 0, sy2y2 = 0;
    int n = 0;
    for (std::size_t i = 0; i < concentrations.size(); ++i) {
        if (!Plotted(i))
            continue;
        // Counts only the rows used; dividing by the full row count would skew the fit as soon as
        // one row is marked.
        ++n;
        const double x = concentrations[i].value;
        const double y1 = inherentViscosities[i].value;
        const double y2 = reducedViscosities[i].value;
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
    // The common denominator of both slopes. It reflects the spread of the concentrations, 0.04
    // for 0.2 and 0.4, and in exact arithmetic is zero when they are all equal.
    const double D = N * sxx - sx * sx;
    const double kraemerNumerator = N * sxy1 - sx * sy1;
    kraemerSlope.value = kraemerNumerator / D;
    kraemerIntercept.value = (sy1 - kraemerSlope.value * sx) / N;
    // The square of the correlation coefficient, built from the numerator already at hand; the two
    // points of the example lie on their line and give 1.
    kraemerR2.value = kraemerNumerator * kraemerNumerator / ((N * sy1y1 - sy1 * sy1) * D);
    const double hugginsNumerator = N * sxy2 - sx * sy2;
    hugginsSlope.value = hugginsNumerator / D;
    hugginsIntercept.value = (sy2 - hugginsSlope.value * sx) / N;
    hugginsR2.value = hugginsNumerator * hugginsNumerator / (D * (N * sy2y2 - sy2 * sy2));
    // Where the two lines are equal: (1.15 - 1) / (1 + 0.5) = 0.1 in the example.
    concentrationAtIntercept.value =
        (kraemerIntercept.value - hugginsIntercept.value) / (hugginsSlope.value - kraemerSlope.value);
    intrinsicViscosity.value = kraemerIntercept.value + concentrationAtIntercept.value * kraemerSlope.value;
    // Mark-Houwink solved for the mass: a viscosity of 1 with G = 1, K = 0.01 and A = 0.5 gives
    // 100 squared, 10000. When it is not asked for, the member is left as it was.
    if (config.DetermineMolecularWeight)
        molecularWeight.value = std::pow(intrinsicViscosity.value / (config.MarkHouwinkG * config.MarkHouwinkK),
                                         1.0 / config.MarkHouwinkA);
    // Both constants are the slope over the squared intrinsic viscosity, so this must follow the
    // intersection; the Kraemer constant keeps the sign of its slope.
    const double squared = intrinsicViscosity.value * intrinsicViscosity.value;
    hugginsConstant.value = hugginsSlope.value / squared;
    kraemerConstant.value = kraemerSlope.value / squared;
}

void CIntrinsicSeries::BuildPlot() {
    const int n = int(concentrations.size());
    // The axes hold the plotted rows: a row measured against another reference is left out.
    const auto plotted = [this](std::size_t i) { return Plotted(i); };
    double largestPlottedConcentration = 0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        if (plotted(i))
            largestPlottedConcentration = std::max(largestPlottedConcentration, concentrations[i].value);
    }
    // A concentration is never negative: the axis starts at zero, where the lines meet their intercepts.
    const NiceRange x = NiceAxisRange({0.0, largestPlottedConcentration});
    const ui::COLORREF blue = ui::RGB(0, 0, 255), black = ui::RGB(0, 0, 0), red = ui::RGB(255, 0, 0);
    // Sized for all rows, though fewer points are set when some rows are marked.
    traces[kKraemerPoints] = HVXTrace(n, blue, 0, ui::PS_SOLID, 1, 8);
    traces[kHugginsPoints] = HVXTrace(n, black, 0, ui::PS_SOLID, 1, 8);
    traces[kIntersection] = HVXTrace(1, red, 0, ui::PS_SOLID, 1, 8);
    traces[kHugginsLine] = HVXTrace(2, black, 1, ui::PS_DOT, 1, 1);
    traces[kKraemerLine] = HVXTrace(2, blue, 1, ui::PS_SOLID, 1, 1);
    // The points stand one after the other: a trace draws up to its point count.
    int point = 0;
    // With the second of three rows marked, the third row goes to index 1, so no gap is left
    // between the points.
    for (int i = 0; i < n; ++i) {
        if (!plotted(std::size_t(i)))
            continue;
        const double c = concentrations[std::size_t(i)].value;
        const HVXTrace::Point inherent(c, inherentViscosities[std::size_t(i)].value);
        const HVXTrace::Point reduced(c, reducedViscosities[std::size_t(i)].value);
        traces[kKraemerPoints].SetAt(point, &inherent);
        traces[kHugginsPoints].SetAt(point, &reduced);
        ++point;
    }
    // Results that are no finite number are left out of the plot.
    const auto setFinite = [](HVXTrace& trace, int index, double px, double py) {
        if (!std::isfinite(px) || !std::isfinite(py))
            return;
        const HVXTrace::Point point(px, py);
        trace.SetAt(index, &point);
    };
    // When the fitted lines do not cross at a finite point, this trace gets no point at all.
    setFinite(traces[kIntersection], 0, concentrationAtIntercept.value, intrinsicViscosity.value);
    const double aH = hugginsIntercept.value, bH = hugginsSlope.value;
    const double aK = kraemerIntercept.value, bK = kraemerSlope.value;
    // Both lines end at the largest plotted concentration, so a marked row of higher concentration
    // does not stretch them.
    const double cEnd = largestPlottedConcentration;
    setFinite(traces[kHugginsLine], 0, 0.0, aH);
    setFinite(traces[kHugginsLine], 1, cEnd, aH + bH * cEnd);
    setFinite(traces[kKraemerLine], 0, 0.0, aK);
    setFinite(traces[kKraemerLine], 1, cEnd, aK + bK * cEnd);

    // The viscosity axis spans the points and the lines, not from zero: the values of a series lie
    // close together, far above zero. (The intersection lies on both lines; far beyond their ends it
    // is better left outside the plot than squeezing the points.)
    std::vector<double> drawn;
    // Goes by what was actually set in the traces: an end point refused by setFinite does not take
    // part, and an index without a point is skipped.
    for (Trace t : {kKraemerPoints, kHugginsPoints, kHugginsLine, kKraemerLine})
        for (int i = 0; i < traces[t].pointCount; ++i)
            if (const HVXTrace::Point* p = traces[t].GetAt(i))
                drawn.push_back(p->y);
    const NiceRange y = NiceAxisRange(drawn);

    chart.xAxis = {IVLabelText(kConcentrationAxisLabel), x.minimum, x.maximum, x.step, 1, L"%.3f"};
    chart.yAxis = {IVLabelText(kViscosityAxisLabel), y.minimum, y.maximum, y.step, 1, L"%.3f"};
    // The chart points into this object's own array, so the series must outlive any drawing, and a
    // copied series needs BuildPlot run again before its chart is used.
    chart.traces = traces.data();
    chart.traceCount = kTraceCount;
    chart.background = ui::RGB(255, 255, 255);
}
