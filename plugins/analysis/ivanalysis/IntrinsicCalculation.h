#pragma once

// The intrinsic viscosity of a dilution series: per sample the concentration, relative, inherent
// and reduced viscosity; the Kraemer (inherent) and Huggins (reduced) least-squares lines over
// concentration, their intersection ([η] and c*), the Huggins and Kraemer constants and, when asked,
// the molecular weight by Mark-Houwink; and the plot series of the report. No division is guarded:
// a series without two distinct concentrations or with parallel lines gives values that are no
// finite number, which the report shows as "N/A" and does not plot.
// A relative viscosity is only that against one reference (the stored blank's name in Spare String 1,
// the unity reference by its English name): the rows measured against another reference than the
// series' are marked and left out of the plot and the results, which come from the others, and the
// report says why.

#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"
#include "plugins/analysis/ivanalysis/ReportChart.h"

#include <array>
#include <string>
#include <vector>

class Sample;

struct NiceRange {
    double minimum = 0;
    double maximum = 1;
    double step = 1;
};
// An axis of the plot (either) over the finite values, with a small margin, from and to multiples of
// a round step (1, 2, 2.5 or 5 times a power of ten) that makes four to ten steps; never below zero
// for values that are not. 0 to 1 when no value is finite.
NiceRange NiceAxisRange(const std::vector<double>& values);
// The reference a polymer row was measured against, as the user reads it; empty when it names none.
std::wstring MeasuredReference(const Sample& sample);
// Whether two references read alike: names that differ only in case or surrounding blanks are one.
bool SameReference(const std::wstring& a, const std::wstring& b);
// The reference the series is taken against: the one most rows name, on a tie the one met first;
// empty when no row names one.
std::wstring SeriesReference(const std::vector<std::wstring>& rowReferences);

class CIntrinsicSeries {
public:
    enum Trace { kKraemerPoints, kHugginsPoints, kIntersection, kHugginsLine, kKraemerLine, kTraceCount };

    // Fills the series and head texts from the samples and the settings, computes the results and
    // builds the plot.
    void PrepareData(const std::vector<const Sample*>& samples, const CIntrinsicRunConfig& config);
    // The eleven results from the rows plotted (those of the series' reference).
    void ComputeRegressions(const CIntrinsicRunConfig& config);
    // Whether the row is plotted and counts in the results: measured against the series' reference
    // (or naming none).
    bool Plotted(std::size_t row) const;
    // Each row's reference, the series' reference, the references met and the note about them.
    void ReadReferences(const std::vector<const Sample*>& samples);
    // The points of the rows measured against the series' reference, the fitted lines from zero
    // concentration to the largest plotted one, and the axes over what is drawn.
    void BuildPlot();

    std::vector<HVXStringData> identifiers;
    std::vector<HVXFloatData> concentrations, relativeViscosities, inherentViscosities, reducedViscosities;
    double largestConcentration = 0;
    double largestReducedViscosity = 0;

    HVXFloatData kraemerSlope, kraemerIntercept, kraemerR2, kraemerConstant;
    HVXFloatData hugginsSlope, hugginsIntercept, hugginsR2, hugginsConstant;
    HVXFloatData intrinsicViscosity, concentrationAtIntercept, molecularWeight;

    HVXStringData customer, designation, solvent, temperature, analysisDate;

    // Per row, the reference it names as the user reads it (empty: none), and whether it names
    // another than the series' reference (such a row is marked, not plotted and not counted).
    std::vector<std::wstring> rowReferences;
    std::vector<bool> otherReference;
    std::wstring seriesReference;
    // The references the samples name, each once, in the user's language, in the order met (a row
    // that names none is left out).
    std::vector<std::wstring> references;
    bool ReferencesMixed() const { return references.size() > 1; }
    // What the report says about the rows' references: that they differ, which reference the marked
    // rows miss (they are left out of the plot and the results), and that rows naming none are taken
    // as the series'. Empty when all rows name one reference.
    std::wstring referenceNote;

    std::array<HVXTrace, kTraceCount> traces;
    HVXChart chart;
};
