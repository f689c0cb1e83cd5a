#include "uictrls/ChartTrace.h"

#include "platform/ui/CDC.h"

#include <algorithm>
#include <cmath>

namespace ui = platform::ui;

namespace HVXCMN {

namespace {

// Far outside any window, yet clear of int overflow when pixels are added or subtracted.
constexpr double kFarPixel = 1.0e6;

// Distance along an axis of the given pixel length; a range of zero puts the value at the start.
int axisOffset(double value, double minimum, double maximum, int length) {
    const double range = maximum - minimum;
    if (range == 0.0 || !std::isfinite(range))
        return 0;
    const double offset = (value - minimum) * length / range;
    if (std::isnan(offset))
        return 0;
    return static_cast<int>(std::clamp(offset, -kFarPixel, kFarPixel)); // truncation toward zero
}

} // namespace

ui::CPoint GetDataPosition(const DataPoint<double, double>& point, const ui::CRect& plot, const ChartAxis& xAxis,
                           const ChartAxis& yAxis) {
    return ui::CPoint(plot.left + axisOffset(point.x, xAxis.minimum, xAxis.maximum, plot.right - plot.left),
                      plot.bottom - axisOffset(point.y, yAxis.minimum, yAxis.maximum, plot.bottom - plot.top));
}

std::shared_ptr<ChartTrace> ChartTrace::create(ui::COLORREF color, bool connectDots, int penStyle, int penWidth,
                                               int dotSize) {
    return std::shared_ptr<ChartTrace>(new ChartTrace(color, connectDots, penStyle, penWidth, dotSize));
}

ChartTrace::ChartTrace(ui::COLORREF color, bool connectDots, int penStyle, int penWidth, int dotSize)
    : m_color(color), m_connectDots(connectDots), m_dotSize(dotSize), m_penStyle(penStyle), m_penWidth(penWidth) {}

void ChartTrace::draw(ui::CDC& dc, const ui::CPoint& origin, const ui::CSize& size, const ChartAxis& xAxis,
                      const ChartAxis& yAxis) const {
    // The first point drawn; a start before the first point starts there, one after the last draws
    // nothing.
    const double start = std::trunc(xAxis.minimum);
    std::size_t first = 0;
    if (start >= static_cast<double>(m_points.size()) || std::isnan(start))
        return;
    if (start > 0)
        first = static_cast<std::size_t>(start);

    const ui::CRect plot(origin.x, origin.y, origin.x + size.cx, origin.y + size.cy);
    const int saved = dc.SaveDC();
    dc.SetMapMode(ui::MM_TEXT);
    dc.IntersectClipRect(ui::CRect(plot.left, plot.top, plot.right + 1, plot.bottom + 1));
    ui::CPen pen(m_penStyle, m_penWidth, m_color);
    ui::CBrush brush(m_color);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    const int half = m_dotSize / 2;
    for (std::size_t i = first; i < m_points.size(); ++i) {
        const ui::CPoint p = GetDataPosition(m_points[i], plot, xAxis, yAxis);
        if (m_connectDots) {
            if (i == first)
                dc.MoveTo(p.x, p.y);
            else
                dc.LineTo(p.x, p.y);
        }
        dc.Ellipse(p.x - half, p.y - half, p.x + half, p.y + half);
    }
    dc.RestoreDC(saved);
}

} // namespace HVXCMN
