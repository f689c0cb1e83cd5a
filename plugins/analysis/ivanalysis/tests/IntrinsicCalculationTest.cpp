// The intrinsic viscosity of a dilution series: the worked series, the degenerate ones, the axis
// maxima and the plot points; the chart objects' storing and the chart grown around its plot.

#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"
#include "plugins/analysis/ivanalysis/ReportChart.h"

#include "appcore/database/Sample.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace {

struct Series {
    std::vector<std::unique_ptr<Sample>> owned;
    std::vector<const Sample*> samples;

    Series(std::initializer_list<std::pair<double, double>> points) {
        int i = 0;
        for (const auto& [c, rv] : points) {
            auto sample = std::make_unique<Sample>();
            sample->description = L"S" + std::to_wstring(++i);
            sample->pressure = c;
            sample->averageViscosity = rv;
            samples.push_back(sample.get());
            owned.push_back(std::move(sample));
        }
    }
};

CIntrinsicRunConfig molecularWeightConfig() {
    CIntrinsicRunConfig config;
    config.DetermineMolecularWeight = true;
    config.MarkHouwinkK = 0.0003;
    config.MarkHouwinkA = 0.7;
    config.MarkHouwinkG = 1.0;
    return config;
}

TEST(IntrinsicCalculationTest, TheWorkedSeriesGivesTheKnownResults) {
    Series series{{0.2, 1.25}, {0.4, 1.55}, {0.6, 1.90}};
    CIntrinsicSeries iv;
    iv.PrepareData(series.samples, molecularWeightConfig());
    const struct {
        const char* name;
        double actual, expected, tolerance;
    } cases[] = {
        {"reduced 1", iv.reducedViscosities[0].value, 1.25, 1e-9},
        {"reduced 2", iv.reducedViscosities[1].value, 1.375, 1e-9},
        {"reduced 3", iv.reducedViscosities[2].value, 1.5, 1e-9},
        {"inherent 1", iv.inherentViscosities[0].value, 1.115718, 1e-6},
        {"inherent 2", iv.inherentViscosities[1].value, 1.095637, 1e-6},
        {"inherent 3", iv.inherentViscosities[2].value, 1.069756, 1e-6},
        {"bH", iv.hugginsSlope.value, 0.625, 1e-9},
        {"aH", iv.hugginsIntercept.value, 1.125, 1e-9},
        {"r2H", iv.hugginsR2.value, 1.0, 1e-9},
        {"bK", iv.kraemerSlope.value, -0.114903, 1e-6},
        {"aK", iv.kraemerIntercept.value, 1.139665, 1e-6},
        {"r2K", iv.kraemerR2.value, 0.994719, 1e-6},
        {"c*", iv.concentrationAtIntercept.value, 0.019820, 1e-6},
        {"[eta]", iv.intrinsicViscosity.value, 1.137388, 1e-6},
        {"k1", iv.hugginsConstant.value, 0.483129, 1e-6},
        {"k2", iv.kraemerConstant.value, -0.088821, 1e-6},
        {"M", iv.molecularWeight.value, 129584.6, 0.1},
        {"largest c", iv.largestConcentration, 0.6, 0},
        {"largest reduced", iv.largestReducedViscosity, 1.5, 1e-12},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.actual, c.expected, c.tolerance) << c.name;
}

TEST(IntrinsicCalculationTest, GuardedSamplesStillCountAsPointsAtTheirConcentration) {
    const struct {
        double rv, reduced, inherent;
    } cases[] = {{-1, 0, 0}, {1.0, 0, 0}, {0.9, -0.1 / 0.5, 0}};
    for (const auto& c : cases) {
        Series series{{0.5, c.rv}, {1.0, 1.5}};
        CIntrinsicSeries iv;
        iv.PrepareData(series.samples, {});
        EXPECT_NEAR(iv.reducedViscosities[0].value, c.reduced, 1e-12) << c.rv;
        EXPECT_EQ(iv.inherentViscosities[0].value, c.inherent) << c.rv;
        EXPECT_EQ(iv.concentrations.size(), 2u);
        // Two points: both lines pass through them.
        EXPECT_NEAR(iv.hugginsR2.value, 1.0, 1e-9) << c.rv;
    }
}

TEST(IntrinsicCalculationTest, OneConcentrationGivesNonFiniteResultsShownAsNotAvailableAndNotPlotted) {
    Series series{{0.4, 1.5}, {0.4, 1.6}};
    CIntrinsicSeries iv;
    iv.PrepareData(series.samples, molecularWeightConfig());
    for (const HVXFloatData* result : {&iv.kraemerSlope, &iv.kraemerIntercept, &iv.kraemerR2, &iv.hugginsSlope,
                                       &iv.hugginsIntercept, &iv.hugginsR2, &iv.concentrationAtIntercept,
                                       &iv.intrinsicViscosity, &iv.hugginsConstant, &iv.kraemerConstant}) {
        EXPECT_FALSE(std::isfinite(result->value));
        EXPECT_EQ(result->Text({}), L"N/A");
    }
    EXPECT_EQ(iv.traces[CIntrinsicSeries::kIntersection].pointCount, 0);
    EXPECT_EQ(iv.traces[CIntrinsicSeries::kHugginsLine].pointCount, 0);
    EXPECT_EQ(iv.traces[CIntrinsicSeries::kKraemerLine].pointCount, 0);
    // The samples themselves are plotted.
    EXPECT_EQ(iv.traces[CIntrinsicSeries::kHugginsPoints].pointCount, 2);
    DataObjectStyle style;
    style.numberFormat = L"%-#.3f";
    EXPECT_EQ(HVXFloatData(1.5).Text(style), L"1.500");
}

// A relative viscosity is one against the reference of its row: rows against different references
// give no result, and the series says which references it mixes. The series' reference is the one
// most rows name (on a tie the one named first); the rows of another are marked and not plotted.
// Names that differ in case or blanks are one reference, the unity reference reads alike in every
// language its rows were stored in, and rows that name none join the series with a word about it.
// The rows of another reference than the series' are marked and left out: the results are those of
// the others alone.
TEST(IntrinsicCalculationTest, EachRowsReferenceDecidesTheSeriesTheMarksAndTheResult) {
    const struct {
        const char* name;
        std::vector<std::wstring> references; // of the three samples, in order
        std::vector<std::wstring> named;      // as the series names them
        std::wstring series;
        std::vector<bool> marked;
        bool unnamedNote; // the note says rows name no reference
    } cases[] = {
        {"one blank", {L"TOLUENE", L"TOLUENE", L"TOLUENE"}, {L"TOLUENE"}, L"TOLUENE", {false, false, false}, false},
        {"case and blanks", {L"TOLUENE", L"toluene", L" Toluene\t"}, {L"TOLUENE"}, L"TOLUENE", {false, false, false}, false},
        {"blank and unity", {L"TOLUENE", L"Unity Reference", L"TOLUENE"}, {L"TOLUENE", L"Unity Reference"},
         L"TOLUENE", {false, true, false}, false},
        {"the last row against unity", {L"TOLUENE", L"TOLUENE", L"Unity Reference"}, {L"TOLUENE", L"Unity Reference"},
         L"TOLUENE", {false, false, true}, false},
        {"most rows not first", {L"THF", L"TOLUENE", L"toluene "}, {L"THF", L"TOLUENE"}, L"TOLUENE",
         {true, false, false}, false},
        {"a tie goes to the first", {L"THF", L"", L"TOLUENE"}, {L"THF", L"TOLUENE"}, L"THF", {false, false, true}, true},
        {"one not named", {L"TOLUENE", L"", L"TOLUENE "}, {L"TOLUENE"}, L"TOLUENE", {false, false, false}, true},
        {"none named", {L"", L"", L""}, {}, L"", {false, false, false}, true},
        {"unity in two languages", {L"Unity Reference", L"Единичный эталон", L"unity reference"}, {L"Unity Reference"},
         L"Unity Reference", {false, false, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Series series{{0.2, 1.25}, {0.4, 1.55}, {0.6, 1.90}};
        for (std::size_t i = 0; i < 3; ++i)
            series.owned[i]->spareString1 = c.references[i];
        CIntrinsicSeries iv;
        iv.PrepareData(series.samples, molecularWeightConfig());
        std::vector<const Sample*> unmarked;
        for (std::size_t i = 0; i < 3; ++i)
            if (!c.marked[i])
                unmarked.push_back(series.samples[i]);
        CIntrinsicSeries alone;
        alone.PrepareData(unmarked, molecularWeightConfig());
        EXPECT_EQ(iv.references, c.named);
        EXPECT_EQ(iv.seriesReference, c.series);
        EXPECT_EQ(iv.otherReference, c.marked);
        const bool mixed = c.named.size() > 1;
        EXPECT_EQ(iv.ReferencesMixed(), mixed);
        EXPECT_EQ(iv.referenceNote.empty(), !mixed && !c.unnamedNote) << iv.referenceNote;
        EXPECT_EQ(iv.referenceNote.find(L"older releases") != std::wstring::npos, c.unnamedNote) << iv.referenceNote;
        if (mixed) {
            for (const std::wstring& reference : c.named)
                EXPECT_NE(iv.referenceNote.find(reference), std::wstring::npos) << iv.referenceNote;
            EXPECT_NE(iv.referenceNote.find(L"series' reference, " + c.series + L" "), std::wstring::npos)
                << iv.referenceNote;
        }
        const std::pair<const HVXFloatData*, const HVXFloatData*> results[] = {
            {&iv.kraemerSlope, &alone.kraemerSlope},
            {&iv.hugginsSlope, &alone.hugginsSlope},
            {&iv.intrinsicViscosity, &alone.intrinsicViscosity},
            {&iv.concentrationAtIntercept, &alone.concentrationAtIntercept},
            {&iv.hugginsConstant, &alone.hugginsConstant},
            {&iv.kraemerConstant, &alone.kraemerConstant},
            {&iv.kraemerR2, &alone.kraemerR2},
            {&iv.molecularWeight, &alone.molecularWeight}};
        for (const auto& [result, expected] : results) {
            ASSERT_TRUE(std::isfinite(result->value));
            EXPECT_NEAR(result->value, expected->value, 1e-9 * std::max(1.0, std::fabs(expected->value)));
        }
        EXPECT_EQ(iv.traces[CIntrinsicSeries::kIntersection].pointCount, 1);
        // The marked rows are left out of the plot and of its axes.
        const int plotted = int(std::count(c.marked.begin(), c.marked.end(), false));
        EXPECT_EQ(iv.traces[CIntrinsicSeries::kHugginsPoints].pointCount, plotted);
        EXPECT_EQ(iv.traces[CIntrinsicSeries::kKraemerPoints].pointCount, plotted);
        double largest = 0;
        for (std::size_t i = 0; i < 3; ++i)
            if (!c.marked[i])
                largest = std::max(largest, iv.concentrations[i].value);
        EXPECT_DOUBLE_EQ(iv.chart.xAxis.maximum, NiceAxisRange({0.0, largest}).maximum);
        for (int i = 0; i < plotted; ++i) {
            ASSERT_NE(iv.traces[CIntrinsicSeries::kHugginsPoints].GetAt(i), nullptr);
        }
    }
}

TEST(IntrinsicCalculationTest, MolecularWeightKeepsItsLastValueWhileNotAsked) {
    Series series{{0.2, 1.25}, {0.4, 1.55}, {0.6, 1.90}};
    CIntrinsicSeries iv;
    iv.PrepareData(series.samples, {});
    EXPECT_EQ(iv.molecularWeight.value, 0.0);
    iv.PrepareData(series.samples, molecularWeightConfig());
    const double computed = iv.molecularWeight.value;
    Series other{{0.2, 1.3}, {0.4, 1.7}};
    iv.PrepareData(other.samples, {});
    EXPECT_EQ(iv.molecularWeight.value, computed);
}

// A viscosity axis spans the values with a small margin, from and to multiples of a round step.
TEST(IntrinsicCalculationTest, AxisRangesAreRoundStepsAroundTheValues) {
    const struct {
        std::vector<double> values;
        double minimum, maximum, step;
    } cases[] = {{{1.4, 1.74, 1.5}, 1.3, 1.8, 0.1},
                 {{0.2, 0.9}, 0.0, 1.0, 0.2},
                 {{5, 5}, 4.7, 5.3, 0.1},
                 {{-1, 1}, -1.5, 1.5, 0.5},
                 {{std::numeric_limits<double>::quiet_NaN()}, 0, 1, 0.2},
                 {{}, 0, 1, 0.2}};
    for (const auto& c : cases) {
        const NiceRange range = NiceAxisRange(c.values);
        EXPECT_NEAR(range.minimum, c.minimum, 1e-12) << c.values.size();
        EXPECT_NEAR(range.maximum, c.maximum, 1e-12) << c.values.size();
        EXPECT_NEAR(range.step, c.step, 1e-12) << c.values.size();
    }
}

// The concentration axis starts at zero and steps as the viscosity axis does, by round steps: never
// by a fraction of an odd maximum (0.13 up to 0.52).
TEST(IntrinsicCalculationTest, TheConcentrationAxisStepsRoundFromZero) {
    const struct {
        Series series;
        double maximum, step;
    } cases[] = {{{{0.1, 1.12}, {0.3, 1.40}, {0.5, 1.72}}, 0.6, 0.2},
                 {{{0.2, 1.25}, {0.4, 1.55}, {0.8, 2.30}}, 1.0, 0.2},
                 {{{0.25, 1.3}, {0.5, 1.65}, {1.2, 3.1}}, 1.5, 0.5},
                 {{{0.02, 1.02}, {0.04, 1.05}, {0.09, 1.11}}, 0.1, 0.02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        CIntrinsicSeries iv;
        iv.PrepareData(c.series.samples, {});
        EXPECT_EQ(iv.chart.xAxis.minimum, 0);
        EXPECT_NEAR(iv.chart.xAxis.maximum, c.maximum, 1e-12);
        EXPECT_NEAR(iv.chart.xAxis.step, c.step, 1e-12);
        for (double tick : HVXChart::Ticks(iv.chart.xAxis))
            EXPECT_NEAR(tick / c.step, std::round(tick / c.step), 1e-9) << tick;
    }
}

TEST(IntrinsicCalculationTest, ThePlotHoldsThePointsTheIntersectionAndBothLines) {
    Series series{{0.2, 1.25}, {0.4, 1.55}, {0.6, 1.90}};
    CIntrinsicSeries iv;
    iv.PrepareData(series.samples, {});
    // No concentration is below zero: the concentration axis starts there, and the lines at their
    // intercepts; the viscosity axis spans what is drawn, about 1.07 to 1.5.
    EXPECT_EQ(iv.chart.xAxis.minimum, 0);
    EXPECT_NEAR(iv.chart.yAxis.minimum, 1.0, 1e-12);
    EXPECT_NEAR(iv.chart.yAxis.maximum, 1.6, 1e-12);
    EXPECT_EQ(iv.chart.traceCount, 5);
    const HVXTrace& huggins = iv.traces[CIntrinsicSeries::kHugginsLine];
    ASSERT_NE(huggins.GetAt(0), nullptr);
    EXPECT_EQ(huggins.GetAt(0)->x, 0);
    EXPECT_NEAR(huggins.GetAt(0)->y, 1.125, 1e-9);
    ASSERT_NE(huggins.GetAt(1), nullptr);
    EXPECT_NEAR(huggins.GetAt(1)->y, 1.125 + 0.625 * 0.6, 1e-9);
    const HVXTrace& kraemer = iv.traces[CIntrinsicSeries::kKraemerLine];
    ASSERT_NE(kraemer.GetAt(0), nullptr);
    EXPECT_EQ(kraemer.GetAt(0)->x, 0);
    EXPECT_EQ(huggins.penStyle, platform::ui::PS_DOT);
    const HVXTrace& intersection = iv.traces[CIntrinsicSeries::kIntersection];
    ASSERT_NE(intersection.GetAt(0), nullptr);
    EXPECT_NEAR(intersection.GetAt(0)->x, 0.019820, 1e-6);
}

TEST(ReportChartTest, SeriesBoundsFollowThePointsAndSurviveRemoval) {
    HVXTrace trace;
    const HVXTrace::Point points[] = {{1, 5}, {3, 2}, {2, 9}};
    for (int i = 0; i < 3; ++i)
        trace.SetAt(i, &points[i]);
    trace.RemoveAll();
    EXPECT_EQ(trace.pointCount, 0);
    EXPECT_EQ(trace.xMin, 1);
    EXPECT_EQ(trace.xMax, 3);
    EXPECT_EQ(trace.yMin, 2);
    EXPECT_EQ(trace.yMax, 9);
    // Intermediate ticks lie strictly between the ends.
    HVXChartAxis axis;
    axis.minimum = -0.13;
    axis.maximum = 0.52;
    axis.step = 0.13;
    const std::vector<double> ticks = HVXChart::Ticks(axis);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_NEAR(ticks.front(), 0.0, 1e-12);
    EXPECT_NEAR(ticks.back(), 0.39, 1e-12);
}

TEST(ReportChartTest, ObjectsStoreThemselvesInTheArchiveFormAndLoadBack) {
    HVXTrace trace(4, 0, 1, 0, 2, 10);
    const HVXTrace::Point points[] = {{1, 5}, {3, 2}};
    trace.SetAt(0, &points[0]);
    trace.SetAt(2, &points[1]); // entries 1 and 3 stay empty
    HVXFloatData number(2.5);
    HVXStringData text(L"r\u00b2 \u0412\u0417");
    std::stringstream bytes;
    {
        ChartArchive out(bytes, true);
        trace.Serialize(out);
        number.Serialize(out);
        text.Serialize(out);
    }
    const std::string stored = bytes.str();
    // A 16-bit count and 16 bytes a point; the double's 8 bytes; 0xFF, 0xFFFE, the length 5 and 5 units.
    ASSERT_EQ(stored.size(), 2u + 4 * 16 + 8 + 4 + 10);
    EXPECT_EQ(stored.substr(0, 2), std::string("\x04\x00", 2));
    EXPECT_EQ(stored.substr(74, 4), std::string("\xff\xfe\xff\x05", 4));

    HVXTrace loaded;
    HVXFloatData loadedNumber;
    HVXStringData loadedText;
    ChartArchive in(bytes, false);
    loaded.Serialize(in);
    loadedNumber.Serialize(in);
    loadedText.Serialize(in);
    ASSERT_EQ(loaded.GetSize(), 4);
    EXPECT_EQ(loaded.pointCount, 2);
    ASSERT_NE(loaded.GetAt(2), nullptr);
    EXPECT_TRUE(*loaded.GetAt(2) == points[1]);
    EXPECT_EQ(loaded.GetAt(1), nullptr);
    EXPECT_EQ(loaded.GetAt(3), nullptr);
    EXPECT_EQ(loaded.yMax, 5);
    EXPECT_EQ(loadedNumber.value, 2.5);
    EXPECT_EQ(loadedText.value, text.value);

    // A stream that ends early is an error, not a short series.
    std::stringstream cut(stored.substr(0, 20));
    ChartArchive short_(cut, false);
    HVXTrace partial;
    EXPECT_THROW(partial.Serialize(short_), std::ios_base::failure);
}

TEST(ReportChartTest, WithoutFitTheOuterRectangleGrowsAroundTheGivenPlot) {
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    platform::ui::CDC dc(painter);
    HVXChart chart;
    chart.xAxis.title = L"Concentration (g/dL)";
    chart.yAxis.title = L"Viscosity (dL/g)";
    const platform::ui::CRect outer = chart.Draw(dc, 200, 100, 300, 200, false);
    EXPECT_EQ(chart.plot, platform::ui::CRect(200, 100, 500, 300));
    EXPECT_LT(outer.left, 200);
    EXPECT_LT(outer.top, 100);
    EXPECT_GT(outer.right, 500);
    EXPECT_GT(outer.bottom, 300 + chart.xTitle.cy);
    // Fitted into the same rectangle the plot lies inside it instead.
    const platform::ui::CRect fitted = chart.Draw(dc, 200, 100, 300, 200, true);
    EXPECT_EQ(fitted.left, 200);
    EXPECT_GT(chart.plot.left, 200);
    EXPECT_LT(chart.plot.bottom, fitted.bottom);
}

} // namespace
