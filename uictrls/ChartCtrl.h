#pragma once

// A chart window: a plot area with an x axis below it, a primary y axis on its left and an optional
// secondary y axis on its right (ticks, labels, titles, grid lines), and any number of traces drawn
// against the x axis and one of the y axes. Points can be added one at a time with only their
// neighbourhood repainted, for live plotting. A missing axis draws nothing of its own, and a trace
// whose axes are missing is not drawn. GUI thread: points from other threads are handed over first.

#include "platform/system/Export.h"
#include "platform/ui/CWnd.h"
#include "uictrls/ChartAxis.h"
#include "uictrls/ChartTrace.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class CFont;
}

namespace HVXCMN {

class ORVANTA_EXPORT ChartCtrl : public platform::ui::CWnd {
public:
    struct Trace {
        std::shared_ptr<ChartTrace> trace;
        bool secondaryAxis = false;
    };

    struct AxisTextSizes {
        int titleWidth = 0;
        int titleHeight = 0;
        int labelWidth = 0;
        int labelHeight = 0;
        int tickLength = 0;
    };

    static constexpr int AXIS_SPACE = 3;
    static constexpr int LABEL_SLACK = 5;
    static constexpr wchar_t HVXCHARTCTRL_CLASSNAME[] = L"HVXChartCtrl";

    ChartCtrl();
    ChartCtrl(std::shared_ptr<ChartAxis> xAxis, std::shared_ptr<ChartAxis> primaryYAxis,
              std::shared_ptr<ChartAxis> secondaryYAxis);
    ~ChartCtrl() override;

    bool create(unsigned long style, const platform::ui::CRect& rect, platform::ui::CWnd* parent, unsigned id);

    void setXAxis(std::shared_ptr<ChartAxis> axis, bool repaint);
    void setPrimaryYAxis(std::shared_ptr<ChartAxis> axis, bool repaint);
    void setSecondaryYAxis(std::shared_ptr<ChartAxis> axis, bool repaint);
    std::shared_ptr<ChartAxis> getXAxis() const { return m_axes[kX].axis; }
    std::shared_ptr<ChartAxis> getPrimaryYAxis() const { return m_axes[kPrimary].axis; }
    std::shared_ptr<ChartAxis> getSecondaryYAxis() const { return m_axes[kSecondary].axis; }

    // The index of the new trace. Nothing is repainted.
    unsigned addTrace(std::shared_ptr<ChartTrace> trace, bool secondaryAxis);
    // Appends to the trace of that index (none: nothing happens) and repaints the plot area, or only
    // the new point and its link to the previous one.
    void addDataPoint(const DataPoint<double, double>& point, unsigned traceIndex, bool repaintAll);
    void clearChartData();
    void setGridBackgroundColor(platform::ui::COLORREF color) { m_gridBackground = color; }

protected:
    void OnPaint(platform::ui::CDC& dc) override;

    // The values of an axis's ticks between its two ends.
    static std::vector<double> intermediateTicks(const ChartAxis& axis);

    platform::ui::CRect plotRect; // the plot area of the last paint

private:
    enum AxisSlot { kX, kPrimary, kSecondary };
    struct AxisEntry {
        std::shared_ptr<ChartAxis> axis;
        AxisTextSizes sizes;
        bool measure = true;
    };
    struct Fonts;

    void setAxis(AxisSlot slot, std::shared_ptr<ChartAxis> axis, bool repaint);
    void SetupDC(platform::ui::CDC& dc, const platform::ui::CRect& area);
    void GetAxisTextSizes(platform::ui::CDC& dc, Fonts& fonts);
    platform::ui::CRect GetGridPlacement(const platform::ui::CRect& area) const;
    void DrawGrid(platform::ui::CDC& dc) const;
    void DrawXAxis(platform::ui::CDC& dc) const;
    void DrawYAxis(platform::ui::CDC& dc, AxisSlot slot, Fonts& fonts) const;
    void PlotData(platform::ui::CDC& dc) const;
    bool IsRoomForLabels(const ChartAxis& axis, int labelSize, int available) const;
    void InvalidateNewDataRect(const Trace& trace);
    std::wstring label(const ChartAxis& axis, double value) const;

    AxisEntry m_axes[3];
    std::vector<std::shared_ptr<Trace>> m_traces;
    int charWidth = 0;
    int charHeight = 0;
    platform::ui::COLORREF m_gridBackground = platform::ui::RGB(255, 255, 255);
};

} // namespace HVXCMN
