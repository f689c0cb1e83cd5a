#pragma once

// The hand-drawn report's cells and plot: data objects that draw themselves into a cell
// (HVXFloatData, HVXStringData), point series with drawing attributes (HVXTrace) and a chart record
// with two axes (HVXChart). They draw on any CDC (screen or printer) in its units; the report draws
// in device units (text mapping mode). GUI thread.

#include "platform/ui/CDC.h"

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The byte stream the chart objects are stored into and loaded from, in the class library's archive
// form: numbers as their raw (little-endian) bytes, texts as a counted run of UTF-16 units. A stream
// that ends early throws std::ios_base::failure.
class ChartArchive {
public:
    ChartArchive(std::iostream& stream, bool storing);
    bool IsStoring() const { return m_storing; }

    template <class T> void Value(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }
    void Text(std::wstring& text);

private:
    void Bytes(void* data, std::size_t size);

    std::iostream& m_stream;
    bool m_storing;
};

template <class X, class Y>
class HVXDataPoint {
public:
    HVXDataPoint() = default;
    HVXDataPoint(X x, Y y) : x(x), y(y) {}
    virtual ~HVXDataPoint() = default;
    bool operator==(const HVXDataPoint& other) const { return x == other.x && y == other.y; }
    // x, then y.
    virtual void Serialize(ChartArchive& archive) {
        archive.Value(x);
        archive.Value(y);
    }

    X x{};
    Y y{};
};

template <class X, class Y>
class HVXDataSeries {
public:
    using Point = HVXDataPoint<X, Y>;

    HVXDataSeries() = default;
    HVXDataSeries(const HVXDataSeries& other) { *this = other; }
    HVXDataSeries& operator=(const HVXDataSeries& other) {
        if (this == &other)
            return *this;
        m_points.clear();
        for (const auto& point : other.m_points)
            m_points.push_back(point ? std::make_unique<Point>(*point) : nullptr);
        xMin = other.xMin, xMax = other.xMax, yMin = other.yMin, yMax = other.yMax;
        pointCount = other.pointCount;
        empty = other.empty;
        return *this;
    }
    virtual ~HVXDataSeries() = default;

    // Stores a copy at the index, growing the array; a point counts and widens the bounds.
    void SetAt(int index, const Point* point) {
        if (index < 0)
            return;
        if (std::size_t(index) >= m_points.size())
            m_points.resize(std::size_t(index) + 1);
        m_points[std::size_t(index)] = point ? std::make_unique<Point>(*point) : nullptr;
        if (!point)
            return;
        ++pointCount;
        if (empty) {
            xMin = xMax = point->x;
            yMin = yMax = point->y;
            empty = false;
            return;
        }
        if (point->x > xMax)
            xMax = point->x;
        else if (point->x < xMin)
            xMin = point->x;
        if (point->y > yMax)
            yMax = point->y;
        else if (point->y < yMin)
            yMin = point->y;
    }
    const Point* GetAt(int index) const {
        return index >= 0 && std::size_t(index) < m_points.size() ? m_points[std::size_t(index)].get() : nullptr;
    }
    // The bounds and the empty flag stay.
    void RemoveAll() {
        m_points.clear();
        pointCount = 0;
    }
    void SetSize(int size) { m_points.resize(std::size_t(std::max(size, 0))); }
    // The array size as a 16-bit count, then each point. An empty entry travels as a point of two
    // NaNs and is loaded back empty. Loading replaces the points; bounds and count grow as SetAt's do.
    void Serialize(ChartArchive& archive) {
        if (archive.IsStoring()) {
            std::uint16_t count = std::uint16_t(std::min<std::size_t>(m_points.size(), 0xFFFF));
            archive.Value(count);
            for (std::size_t i = 0; i < count; ++i) {
                Point point = m_points[i] ? *m_points[i] : emptyMark();
                point.Serialize(archive);
            }
            return;
        }
        RemoveAll();
        std::uint16_t count = 0;
        archive.Value(count);
        SetSize(count);
        for (int i = 0; i < int(count); ++i) {
            Point point;
            point.Serialize(archive);
            if (!isEmptyMark(point))
                SetAt(i, &point);
        }
    }
    int GetSize() const { return int(m_points.size()); }

    X xMin{}, xMax{};
    Y yMin{}, yMax{};
    int pointCount = 0;
    bool empty = true;

private:
    static Point emptyMark() {
        if constexpr (std::numeric_limits<X>::has_quiet_NaN && std::numeric_limits<Y>::has_quiet_NaN)
            return Point(std::numeric_limits<X>::quiet_NaN(), std::numeric_limits<Y>::quiet_NaN());
        else
            return Point();
    }
    static bool isEmptyMark(const Point& point) {
        if constexpr (std::is_floating_point_v<X> && std::is_floating_point_v<Y>)
            return std::isnan(point.x) && std::isnan(point.y);
        else
            return false;
    }

    std::vector<std::unique_ptr<Point>> m_points;
};

struct HVXChartAxis {
    std::wstring title;
    double minimum = 0;
    double maximum = 1;
    double step = 1;
    int grid = 0;
    std::wstring labelFormat = L"%.2f ";
};

class HVXTrace : public HVXDataSeries<double, double> {
public:
    HVXTrace() = default;
    HVXTrace(int size, platform::ui::COLORREF colour, int connect, int penStyle, int penWidth, int dotSize)
        : colour(colour), penStyle(penStyle), penWidth(penWidth), dotSize(dotSize), connectDots(connect) {
        SetSize(size);
    }

    // A point in the plot's device coordinates (truncated toward zero).
    static platform::ui::CPoint Map(double x, double y, const platform::ui::CRect& plot, const HVXChartAxis& xAxis,
                                    const HVXChartAxis& yAxis);
    // Draws the points up to the point count, clipped to the plot.
    void Draw(platform::ui::CDC& dc, const platform::ui::CRect& plot, const HVXChartAxis& xAxis,
              const HVXChartAxis& yAxis) const;

    platform::ui::COLORREF colour = 0;
    int penStyle = platform::ui::PS_SOLID;
    int penWidth = 2;
    int dotSize = 10;
    int connectDots = 1;
};

struct HVXChart {
    HVXChartAxis xAxis, yAxis;
    const HVXTrace* traces = nullptr; // not owned
    int traceCount = 0;
    platform::ui::COLORREF background = platform::ui::RGB(255, 255, 255);
    platform::ui::CRect outer, plot;
    platform::ui::CSize tickUnit, yLabel, xLabel, yTitle, xTitle;

    // Draws axes, grid, labels, titles and traces with the selected font; returns the outer rectangle.
    // With fit the plot is fitted into the rectangle; without, the rectangle is the plot and the outer
    // rectangle grows around it to hold the labels and titles.
    platform::ui::CRect Draw(platform::ui::CDC& dc, int left, int top, int width, int height, bool fit = true,
                             bool skipMeasuring = false);

    // Whether the intermediate labels of an axis fit along a side of that length.
    static bool LabelsFit(const HVXChartAxis& axis, int labelSize, int length);
    // The intermediate tick values: multiples of the step strictly between the ends.
    static std::vector<double> Ticks(const HVXChartAxis& axis);

private:
    void fitPlot();
    void growAroundPlot();
};

// How a data object draws into its cell.
struct DataObjectStyle {
    int frame = 0;
    platform::ui::UINT placement = platform::ui::DT_CENTER | platform::ui::DT_VCENTER | platform::ui::DT_SINGLELINE;
    std::wstring numberFormat = L"%g";
    platform::ui::COLORREF background = platform::ui::RGB(255, 255, 255);
    platform::ui::UINT edge = platform::ui::EDGE_SUNKEN;
    platform::ui::UINT edgeFlags = platform::ui::BF_RECT;
};

void DrawDataCell(platform::ui::CDC& dc, const platform::ui::CRect& cell, const DataObjectStyle& style,
                  const std::wstring& text);

template <class T>
class HVXDataObject {
public:
    HVXDataObject() = default;
    explicit HVXDataObject(T value) : value(std::move(value)) {}
    virtual ~HVXDataObject() = default;
    virtual std::wstring Text(const DataObjectStyle& style) const = 0;
    // A number as its raw bytes, a text in the archive's string form.
    virtual void Serialize(ChartArchive& archive) {
        if constexpr (std::is_same_v<T, std::wstring>)
            archive.Text(value);
        else
            archive.Value(value);
    }
    // Fills the cell, frames it when the style says, and writes the text with the style's placement.
    virtual void Draw(platform::ui::CDC& dc, const platform::ui::CRect& cell, const DataObjectStyle& style) const {
        DrawDataCell(dc, cell, style, Text(style));
    }

    T value{};
};

class HVXFloatData : public HVXDataObject<double> {
public:
    using HVXDataObject::HVXDataObject;
    // The value in the style's number format, without the sign of one that rounds to zero; "N/A"
    // when it is no finite number (a series without two concentrations, parallel fits), which
    // printf would show as "nan" or "inf".
    std::wstring Text(const DataObjectStyle& style) const override;
};

class HVXStringData : public HVXDataObject<std::wstring> {
public:
    using HVXDataObject::HVXDataObject;
    std::wstring Text(const DataObjectStyle&) const override { return value; }
};

// The text shown for a result that is no finite number.
std::wstring NotAvailableText();
