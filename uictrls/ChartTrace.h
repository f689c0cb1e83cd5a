#pragma once

// One data series of a chart: points in the order they came, drawn as dots of dotSize and, when
// connectDots is set, joined by lines of penStyle and penWidth, all in one colour. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CRect.h"
#include "platform/ui/UiDefs.h"
#include "uictrls/ChartAxis.h"

#include <memory>
#include <vector>

namespace platform::ui {
class CDC;
}

namespace HVXCMN {

// Where a value lies in the plot area (L, T)-(R, B): the x axis runs from L to R, the y axis from B
// up to T. An axis without range puts every value at its start.
ORVANTA_EXPORT platform::ui::CPoint GetDataPosition(const DataPoint<double, double>& point, const platform::ui::CRect& plot,
                                                    const ChartAxis& xAxis, const ChartAxis& yAxis);

class ORVANTA_EXPORT ChartTrace {
public:
    using Point = DataPoint<double, double>;

    static std::shared_ptr<ChartTrace> create(platform::ui::COLORREF color, bool connectDots, int penStyle,
                                              int penWidth, int dotSize);
    virtual ~ChartTrace() = default;
    ChartTrace(const ChartTrace&) = default;
    ChartTrace& operator=(const ChartTrace&) = default;

    platform::ui::COLORREF color() const { return m_color; }
    void color(platform::ui::COLORREF value) { m_color = value; }
    bool connectDots() const { return m_connectDots; }
    void connectDots(bool value) { m_connectDots = value; }
    int dotSize() const { return m_dotSize; }
    void dotSize(int value) { m_dotSize = value; }
    int penStyle() const { return m_penStyle; }
    void penStyle(int value) { m_penStyle = value; }
    int penWidth() const { return m_penWidth; }
    void penWidth(int value) { m_penWidth = value; }

    void addDataPoint(const Point& point) { m_points.push_back(point); }
    void clearData() { m_points.clear(); }
    unsigned size() const { return static_cast<unsigned>(m_points.size()); }
    // Null when there is no point i.
    const Point* getDataPoint(unsigned i) const { return i < m_points.size() ? &m_points[i] : nullptr; }

    // Draws the points into the plot area at origin; the x axis minimum, as a whole number, is the
    // index of the first point drawn.
    void draw(platform::ui::CDC& dc, const platform::ui::CPoint& origin, const platform::ui::CSize& size,
              const ChartAxis& xAxis, const ChartAxis& yAxis) const;

private:
    ChartTrace(platform::ui::COLORREF color, bool connectDots, int penStyle, int penWidth, int dotSize);

    std::vector<Point> m_points;
    platform::ui::COLORREF m_color;
    bool m_connectDots;
    int m_dotSize;
    int m_penStyle;
    int m_penWidth;
};

} // namespace HVXCMN
