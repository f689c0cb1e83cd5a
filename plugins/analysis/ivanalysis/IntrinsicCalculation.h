#pragma once

// The intrinsic viscosity of a dilution series: per sample the concentration, relative, inherent
// and reduced viscosity; the Kraemer (inherent) and Huggins (reduced) least-squares lines over
// concentration, their intersection ([η] and c*), the Huggins and Kraemer constants and, when asked,
// the molecular weight by Mark-Houwink; and the plot series of the report. No division is guarded:
// a series without two distinct concentrations or with parallel lines gives values that are no
// finite number, which the report shows as "N/A" and does not plot.
// A relative viscosity is only that against one reference: samples measured against different ones
// (the stored blank's name in Spare String 1, the unity reference by its English name) give no
// results, and the report says why instead; the rows measured against another reference than the
// series' are marked and left out of the plot.

#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"
#include "plugins/analysis/ivanalysis/ReportChart.h"

#include <array>
#include <string>
#include <vector>

class Sample;

struct NiceAxis {
    double maximum = 0;
    double step = 0;
};
// An axis maximum of an even number of round units above the value, and a step dividing it.
NiceAxis NiceAxisMaximum(double value, double factor);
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
    // The eleven results from the first n entries.
    void ComputeRegressions(int n, const CIntrinsicRunConfig& config);
    // Each row's reference, the series' reference, the references met and the note about them.
    void ReadReferences(const std::vector<const Sample*>& samples);
    // The points of the rows measured against the series' reference, the fitted lines from zero
    // concentration and the axes over the plotted rows.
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
    // another than the series' reference (such a row is marked and not plotted).
    std::vector<std::wstring> rowReferences;
    std::vector<bool> otherReference;
    std::wstring seriesReference;
    // The references the samples name, each once, in the user's language, in the order met (a row
    // that names none is left out). Several give no result.
    std::vector<std::wstring> references;
    bool ReferencesMixed() const { return references.size() > 1; }
    // What the report says about the rows' references: why no result is computed, which reference
    // the marked rows miss, and that rows naming none are taken as the series'. Empty when all rows
    // name one reference.
    std::wstring referenceNote;

    std::array<HVXTrace, kTraceCount> traces;
    HVXChart chart;
};
