/*
 * Tests the chart control by what it really paints and by which areas it repaints. The drawing
 * tests render a chart to an image and count pixels of an exact colour inside or outside the plot
 * area; the repaint tests show a real window, install an event filter after the first paint and
 * compare the recorded areas. The rest check tick values and the handling of points directly. Plot
 * coordinates are read from the chart after it has painted, because painting lays it out.
 */
#include "uictrls/ChartCtrl.h"

#include "uictrls/tests/ControlPainting.h"

#include "platform/ui/CPen.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

namespace ui = platform::ui;
using HVXCMN::ChartAxis;
using HVXCMN::ChartCtrl;
using HVXCMN::ChartTrace;
using uictrlstest::colorOf;

// Pixels are matched by exact colour, so these must differ from one another and from every other
// colour the chart paints.
constexpr ui::COLORREF kTraceColor = ui::RGB(220, 0, 0);
constexpr ui::COLORREF kSecondColor = ui::RGB(0, 0, 200);
constexpr ui::COLORREF kGridColor = ui::RGB(0, 170, 0);

// Opens the tick calculation and the plot rectangle to the tests. plot() returns a reference to
// the live member, so it follows later layouts unless the caller copies it.
class ProbeChart : public ChartCtrl {
public:
    using ChartCtrl::ChartCtrl;
    using ChartCtrl::intermediateTicks;
    const ui::CRect& plot() const { return plotRect; }
};

std::shared_ptr<ChartAxis> axis(double minimum, double maximum, double step, const wchar_t* title = L"") {
    auto a = std::make_shared<ChartAxis>();
    a->minimum = minimum;
    a->maximum = maximum;
    a->step = step;
    a->title = title;
    return a;
}

// Counts the pixels of the colour inside the rectangle, or outside it when outside is set.
int countColour(const QImage& image, ui::COLORREF colour, const ui::CRect& rect, bool outside = false) {
    const QColor wanted = colorOf(colour);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            // The rectangle is half open, as is usual for window rectangles: one from 0 to 200
            // covers x = 0 to 199. Comparing inside with outside lets one condition serve both
            // modes.
            if (inside != outside && image.pixelColor(x, y) == wanted)
                ++count;
        }
    }
    return count;
}

// Spreads the points evenly over x = 0 to 10, ends included: 21 points lie 0.5 apart. At least two
// points are needed, as the spacing divides by points - 1. The y values stay within plus and minus
// scale.
std::shared_ptr<ChartTrace> wave(ui::COLORREF colour, int points, double scale) {
    auto trace = ChartTrace::create(colour, true, ui::PS_SOLID, 2, 6);
    for (int i = 0; i < points; ++i)
        trace->addDataPoint({i * 10.0 / (points - 1), scale * std::sin(i * 0.5)});
    return trace;
}

// Ticks are multiples of the step, not offsets from the minimum: -2.5 to 2.5 by 1 gives -2 to 2,
// not -1.5 and so on. The ends themselves are left out, so 0 to 10 by 2 starts at 2 and stops at
// 8. A reversed axis yields the same ascending list, and a step or range that could give no
// progress yields none.
TEST(ChartCtrlTest, IntermediateTicksLieStrictlyBetweenTheEnds) {
    const struct {
        const char* what;
        double minimum;
        double maximum;
        double step;
        std::vector<double> ticks;
    } cases[] = {
        {"0 to 10 by 2", 0.0, 10.0, 2.0, {2.0, 4.0, 6.0, 8.0}},
        {"-2.5 to 2.5 by 1", -2.5, 2.5, 1.0, {-2.0, -1.0, 0.0, 1.0, 2.0}},
        {"a reversed axis", 10.0, 0.0, 2.0, {2.0, 4.0, 6.0, 8.0}},
        {"a zero step", 0.0, 10.0, 0.0, {}},
        {"a negative step", 0.0, 10.0, -1.0, {}},
        {"a zero range", 5.0, 5.0, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProbeChart::intermediateTicks(*axis(c.minimum, c.maximum, c.step)), c.ticks);
    }
}

// Draws one trace against each y axis. The wave reaches at most 2.0 in a range of 2.5 either way,
// and the dots run from 10 to 85 on the 0 to 100 axis, so both have to appear in the plot area.
TEST(ChartCtrlTest, DrawsAxesGridAndTracesIntoThePlotArea) {
    uictrlstest::ParentWindow parent;
    auto x = axis(0.0, 10.0, 2.0, L"Time, s");
    x->showGridLines = true;
    x->gridLineColor = kGridColor;
    auto y = axis(-2.5, 2.5, 1.0, L"Temperature deviation, \u00b0C");
    y->labelFormat = L"%.1f";
    auto y2 = axis(0.0, 100.0, 20.0, L"Vacuum, %");
    y2->showGridLines = true;
    y2->gridLineColor = ui::RGB(150, 150, 255);
    ProbeChart chart(x, y, y2);
    ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 480, 320), parent.wnd(), 1003));
    chart.addTrace(wave(kTraceColor, 21, 2.0), false);
    // The second argument of addTrace ties the trace to the secondary y axis; the wave above uses
    // the primary one.
    const unsigned dots = chart.addTrace(ChartTrace::create(kSecondColor, false, ui::PS_SOLID, 1, 8), true);
    for (int i = 0; i <= 10; ++i)
        chart.addDataPoint({double(i), 10.0 + 7.5 * i}, dots, false);

    const QImage image = uictrlstest::imageOf(chart);
    QDir().mkpath(ORVANTA_ARTIFACT_DIR);
    // The saved picture is for looking at; no check below depends on it.
    image.save(QStringLiteral(ORVANTA_ARTIFACT_DIR "/chart.png"));

    const ui::CRect plot = chart.plot();
    ASSERT_GT(plot.Width(), 200);
    ASSERT_GT(plot.Height(), 150);
    // The axis lines are black and lie on the plot's own first column and last row. The bottom is
    // half open, hence bottom - 1.
    EXPECT_EQ(image.pixelColor(plot.left, plot.top + 2), colorOf(ui::RGB(0, 0, 0)));
    EXPECT_EQ(image.pixelColor((plot.left + plot.right) / 2, plot.bottom - 1), colorOf(ui::RGB(0, 0, 0)));
    ui::CRect reach = plot;
    // One pixel of tolerance around the plot area; beyond it not a single pixel of the trace or
    // grid colours may appear.
    reach.InflateRect(1, 1);
    for (const ui::COLORREF colour : {kTraceColor, kSecondColor, kGridColor}) {
        EXPECT_GT(countColour(image, colour, plot), 0);
        EXPECT_EQ(countColour(image, colour, reach, true), 0); // clipped to the plot area
    }
}

// Each case takes away one thing the trace needs. The points (0 to 4, 1.0) lie well within both
// ranges, so an absent trace cannot be put down to values off the scale. There is never a
// secondary axis, but only the fourth case ties its trace to one.
TEST(ChartCtrlTest, MissingAxesAndEmptyTracesDrawNothing) {
    const struct {
        const char* what;
        bool xAxis;
        bool primaryAxis;
        bool points;
        bool secondaryTrace;
    } cases[] = {
        {"no axes", false, false, true, false},
        {"no x axis", false, true, true, false},
        {"no primary y axis", true, false, true, false},
        {"no secondary y axis for its trace", true, true, true, true},
        {"an empty trace", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uictrlstest::ParentWindow parent;
        ProbeChart chart(c.xAxis ? axis(0.0, 10.0, 2.0) : nullptr, c.primaryAxis ? axis(-3.0, 3.0, 1.0) : nullptr,
                         nullptr);
        ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 200, 150), parent.wnd(), 1004));
        const unsigned index = chart.addTrace(ChartTrace::create(kTraceColor, true, ui::PS_SOLID, 2, 6), c.secondaryTrace);
        if (c.points) {
            for (int i = 0; i < 5; ++i)
                chart.addDataPoint({double(i), 1.0}, index, false);
        }
        const QImage image = uictrlstest::imageOf(chart);
        EXPECT_EQ(countColour(image, kTraceColor, ui::CRect(0, 0, 200, 150)), 0);
        // The black line at the left of the plot area is still expected, even with no axes at all.
        EXPECT_EQ(image.pixelColor(chart.plot().left, (chart.plot().top + chart.plot().bottom) / 2),
                  colorOf(ui::RGB(0, 0, 0)));
    }
}

// An axis whose minimum equals its maximum gives no scale to divide by. The point (5, 5) differs
// from the flat axis's own value, 0 or 4, and must still land at the start of that axis; the other
// axis runs from 0 to 10 and puts it in the middle.
TEST(ChartCtrlTest, AnAxisWithoutRangePutsItsValuesAtItsStart) {
    const struct {
        const char* what;
        bool flatX; // else the y axis has no range
    } cases[] = {{"x", true}, {"y", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uictrlstest::ParentWindow parent;
        ProbeChart chart(c.flatX ? axis(0.0, 0.0, 1.0) : axis(0.0, 10.0, 2.0),
                         c.flatX ? axis(0.0, 10.0, 2.0) : axis(4.0, 4.0, 1.0), nullptr);
        ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 240, 180), parent.wnd(), 1005));
        const unsigned index = chart.addTrace(ChartTrace::create(kTraceColor, false, ui::PS_SOLID, 1, 8), false);
        chart.addDataPoint({5.0, 5.0}, index, true);
        const QImage image = uictrlstest::imageOf(chart);
        const ui::CRect plot = chart.plot();
        // The dot sits on the left edge, or on the bottom edge.
        const ui::CRect start = c.flatX ? ui::CRect(plot.left, plot.top, plot.left + 5, plot.bottom)
                                        : ui::CRect(plot.left, plot.bottom - 5, plot.right, plot.bottom);
        EXPECT_GT(countColour(image, kTraceColor, start), 0);
    }
}

// Compares the single area repainted after addDataPoint with one worked out from the point
// positions. A lone point needs only the room of its dot, a later one also the line from its
// predecessor, and a full repaint the whole plot area.
TEST(ChartCtrlTest, ANewPointRepaintsOnlyItsNeighbourhood) {
    constexpr int kDot = 6;
    const struct {
        const char* what;
        int earlierPoints; // before the new one
        bool repaintAll;
    } cases[] = {
        {"the first point: around it", 0, false},
        {"a later point: around its link to the previous one", 1, false},
        {"a repaint of everything: the plot area", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(300, 200);
        ui::CWnd parent;
        parent.Attach(&window);
        const auto x = axis(0.0, 10.0, 2.0);
        const auto y = axis(0.0, 10.0, 2.0);
        ProbeChart chart(x, y, nullptr);
        ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 300, 200), &parent, 1007));
        auto trace = ChartTrace::create(kTraceColor, true, ui::PS_SOLID, 1, kDot);
        const unsigned index = chart.addTrace(trace, false);
        // Goes straight to the trace, not through the chart, before the window is shown; the first
        // paint then includes these points and the spy sees nothing of them.
        for (int i = 0; i < c.earlierPoints; ++i)
            trace->addDataPoint({2.0 * i, 1.0 + i});
        window.show();
        QApplication::processEvents(); // the first paint lays the chart out
        uictrlstest::PaintSpy spy;
        chart.widget()->installEventFilter(&spy);

        const HVXCMN::DataPoint<double, double> point{5.0, 8.0};
        chart.addDataPoint(point, index, c.repaintAll);
        QApplication::processEvents();
        chart.widget()->removeEventFilter(&spy);

        const ui::CRect plot = chart.plot();
        ui::CRect expected = plot;
        if (!c.repaintAll) {
            const ui::CPoint p = HVXCMN::GetDataPosition(point, plot, *x, *y);
            expected = ui::CRect(p.x, p.y, p.x + 1, p.y + 1);
            if (c.earlierPoints > 0) {
                // The new point is already in the trace, so its predecessor is at size() - 2. In
                // the second case that is (0, 1), and the area spans from there to (5, 8).
                const ui::CPoint q = HVXCMN::GetDataPosition(*trace->getDataPoint(trace->size() - 2), plot, *x, *y);
                expected = ui::CRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
            }
            // Room for the dot plus one pixel on every side: with a dot of 6 the 1 by 1 rectangle
            // of a first point grows to 15 by 15.
            expected.InflateRect(kDot + 1, kDot + 1);
        }
        ASSERT_EQ(spy.areas.size(), 1u);
        // The expected area is cut to the widget, since a paint event never reaches beyond it.
        EXPECT_EQ(spy.areas.front(),
                  QRect(expected.left, expected.top, expected.Width(), expected.Height()).intersected(chart.widget()->rect()));
        // The chart's window goes first, then the wrapper lets go of the QWidget, which is a local
        // of this loop and is destroyed with it.
        chart.DestroyWindow();
        parent.Detach();
    }
}

// processEvents delivers any paint that is due, so an empty list after the first setter shows that
// none was requested. The second setter asks for a repaint and must bring exactly one.
TEST(ChartCtrlTest, AnAxisSetWithoutRepaintWaitsForTheNextPaint) {
    QWidget window;
    window.resize(300, 200);
    ui::CWnd parent;
    parent.Attach(&window);
    ProbeChart chart(axis(0.0, 10.0, 2.0), axis(0.0, 10.0, 2.0), nullptr);
    ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 300, 200), &parent, 1008));
    window.show();
    QApplication::processEvents();
    uictrlstest::PaintSpy spy;
    chart.widget()->installEventFilter(&spy);
    chart.setXAxis(axis(0.0, 100.0, 20.0), false);
    QApplication::processEvents();
    EXPECT_TRUE(spy.areas.empty());
    chart.setPrimaryYAxis(axis(0.0, 100.0, 20.0), true);
    QApplication::processEvents();
    EXPECT_EQ(spy.areas.size(), 1u);
    chart.widget()->removeEventFilter(&spy);
    chart.DestroyWindow();
    parent.Detach();
}

// Tries the first index past the end and one far beyond it, the latter with a repaint requested.
// Both points must be dropped, leaving only (1, 2) in the trace.
TEST(ChartCtrlTest, PointsGoOnlyToATraceThatExists) {
    uictrlstest::ParentWindow parent;
    ProbeChart chart(axis(0.0, 10.0, 2.0), axis(0.0, 10.0, 2.0), nullptr);
    ASSERT_TRUE(chart.create(ui::WS_VISIBLE, ui::CRect(0, 0, 200, 150), parent.wnd(), 1006));
    auto trace = ChartTrace::create(kTraceColor, true, ui::PS_SOLID, 1, 4);
    const unsigned index = chart.addTrace(trace, false);
    chart.addDataPoint({1.0, 2.0}, index, false);
    chart.addDataPoint({3.0, 4.0}, index + 1, false);
    chart.addDataPoint({5.0, 6.0}, index + 1000, true);
    ASSERT_EQ(trace->size(), 1u);
    EXPECT_EQ(trace->getDataPoint(0)->y, 2.0);
    // Asking for the point just past the last one gives null, not a failure.
    EXPECT_EQ(trace->getDataPoint(trace->size()), nullptr);
    chart.clearChartData();
    // The test shares the trace with the chart, so it can see that clearing removed the points
    // from the trace itself.
    EXPECT_EQ(trace->size(), 0u);
}

} // namespace
