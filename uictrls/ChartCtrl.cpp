/*
 * Lays out and paints a chart in one pass and repaints as little as possible when a point arrives.
 * Axis setters store an axis and mark its text sizes as out of date; OnPaint measures the marked
 * axes, derives the plot rectangle from those sizes, and then draws frame, axes and traces in that
 * order. The rectangle stays in plotRect after the paint, and addDataPoint uses it to turn a new
 * point into the small area to invalidate. The measuring steps depend on each other: the character
 * size comes first, then the axis text sizes, then the placement.
 */
#include "uictrls/ChartCtrl.h"

#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"
#include "platform/ui/DialogTemplate.h"
#include "utilities/StringUtilities.h"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui = platform::ui;

namespace HVXCMN {

namespace {

// Counterclockwise angles: 900 is 90 degrees, so text reads from bottom to top, and 2700 is 270
// degrees, so it reads from top to bottom.
constexpr int kTextUpwards = 900;    // tenths of a degree
constexpr int kTextDownwards = 2700;

} // namespace

// The horizontal font and the two turned ones of one paint.
struct ChartCtrl::Fonts {
    ui::CFont horizontal;
    ui::CFont upwards;
    ui::CFont downwards;

    Fonts() {
        // The system's variable-pitch font, in pixels, at normal weight.
        QFont system = QApplication::font();
        // A QFont set up in points reports no pixel size of its own, so QFontInfo supplies the
        // size of the font really used.
        system.setPixelSize(QFontInfo(system).pixelSize());
        ui::LOGFONT description;
        ui::CFont::fromQFont(system).GetLogFont(&description);
        description.lfWeight = ui::FW_NORMAL;
        horizontal.CreateFontIndirect(&description);
        // Both angles get the same value, as GDI expects in its default graphics mode; the rest of
        // the description is shared, so the three fonts differ in direction alone.
        description.lfEscapement = description.lfOrientation = kTextUpwards;
        upwards.CreateFontIndirect(&description);
        description.lfEscapement = description.lfOrientation = kTextDownwards;
        downwards.CreateFontIndirect(&description);
    }
};

ChartCtrl::ChartCtrl() = default;

ChartCtrl::ChartCtrl(std::shared_ptr<ChartAxis> xAxis, std::shared_ptr<ChartAxis> primaryYAxis,
                     std::shared_ptr<ChartAxis> secondaryYAxis) {
    m_axes[kX].axis = std::move(xAxis);
    m_axes[kPrimary].axis = std::move(primaryYAxis);
    m_axes[kSecondary].axis = std::move(secondaryYAxis);
}

ChartCtrl::~ChartCtrl() = default;

bool ChartCtrl::create(unsigned long style, const ui::CRect& rect, ui::CWnd* parent, unsigned id) {
    return CreateControl(ui::ControlKind::Custom, ui::DWORD(style) | ui::WS_CHILD, L"", rect, parent, int(id));
}

// The flag makes the next paint measure the axis again, even if repaint is false and that paint
// comes later. Sizes are cached per axis, so after changing the title, range or label format of a
// shared axis in place, set the axis again to have it measured. A null axis is allowed and takes
// the slot out of the drawing.
void ChartCtrl::setAxis(AxisSlot slot, std::shared_ptr<ChartAxis> axis, bool repaint) {
    m_axes[slot].axis = std::move(axis);
    m_axes[slot].measure = true;
    if (repaint && IsWindow())
        Invalidate(true);
}

void ChartCtrl::setXAxis(std::shared_ptr<ChartAxis> axis, bool repaint) {
    setAxis(kX, std::move(axis), repaint);
}

void ChartCtrl::setPrimaryYAxis(std::shared_ptr<ChartAxis> axis, bool repaint) {
    setAxis(kPrimary, std::move(axis), repaint);
}

void ChartCtrl::setSecondaryYAxis(std::shared_ptr<ChartAxis> axis, bool repaint) {
    setAxis(kSecondary, std::move(axis), repaint);
}

// The index is the position in m_traces. Traces are appended and never removed here, and
// clearChartData empties them without dropping them, so an index stays valid for the life of the
// control.
unsigned ChartCtrl::addTrace(std::shared_ptr<ChartTrace> trace, bool secondaryAxis) {
    m_traces.push_back(std::make_shared<Trace>(Trace{std::move(trace), secondaryAxis}));
    return static_cast<unsigned>(m_traces.size() - 1);
}

void ChartCtrl::addDataPoint(const DataPoint<double, double>& point, unsigned traceIndex, bool repaintAll) {
    if (traceIndex >= m_traces.size() || !m_traces[traceIndex]->trace)
        return;
    const Trace& trace = *m_traces[traceIndex];
    // The point is stored before the window check, so data collected before the window exists
    // appears at its first paint.
    trace.trace->addDataPoint(point);
    if (!IsWindow())
        return;
    if (repaintAll)
        InvalidateRect(&plotRect, true);
    else
        InvalidateNewDataRect(trace);
}

// Works from the plotRect of the last paint, so the positions match what is on the screen. The
// rectangle spans the last two points and is then grown on every side. With points at (10, 20) and
// (14, 8) and a dotSize() of 2, it goes from (10, 8, 14, 20) to (7, 5, 17, 23).
void ChartCtrl::InvalidateNewDataRect(const Trace& trace) {
    const ChartAxis* x = m_axes[kX].axis.get();
    const ChartAxis* y = m_axes[trace.secondaryAxis ? kSecondary : kPrimary].axis.get();
    const ChartTrace& points = *trace.trace;
    if (!x || !y || points.size() == 0) {
        InvalidateRect(&plotRect, true); // no place to compute: the plot area as a whole
        return;
    }
    const ui::CPoint p = GetDataPosition(*points.getDataPoint(points.size() - 1), plotRect, *x, *y);
    // A lone point has no link to cover, so the rectangle starts as a single pixel.
    ui::CRect rect(p.x, p.y, p.x + 1, p.y + 1);
    if (points.size() >= 2) {
        const ui::CPoint q = GetDataPosition(*points.getDataPoint(points.size() - 2), plotRect, *x, *y);
        rect = ui::CRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
    }
    // The extra pixel matters because right and bottom are exclusive, and because a level or
    // upright link would otherwise give an empty rectangle when dotSize() is 0.
    rect.InflateRect(points.dotSize() + 1, points.dotSize() + 1);
    InvalidateRect(&rect, true);
}

void ChartCtrl::clearChartData() {
    for (const auto& trace : m_traces) {
        if (trace->trace)
            trace->trace->clearData();
    }
    if (IsWindow())
        Invalidate(true);
}

// Ticks are whole multiples of the step, not offsets from the minimum, and both ends are left out
// because the axes draw those themselves. For a range of 0.5 to 1.5 and a step of 0.25, k starts
// at 3 and yields 0.75, 1.0 and 1.25. A reversed axis gives the same values, in ascending order.
std::vector<double> ChartCtrl::intermediateTicks(const ChartAxis& axis) {
    std::vector<double> ticks;
    const double lo = std::min(axis.minimum, axis.maximum);
    const double hi = std::max(axis.minimum, axis.maximum);
    // A step that is not a positive number would never reach the upper end.
    if (!(axis.step > 0) || !std::isfinite(axis.step) || !std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    for (double k = std::floor(lo / axis.step) + 1;; ++k) {
        // Multiplying afresh keeps rounding errors from adding up as they would with repeated
        // addition.
        const double v = k * axis.step;
        if (!(v < hi))
            break;
        // Rounding in the division can make the first multiple land on the lower end itself; this
        // drops it.
        if (v > lo)
            ticks.push_back(v);
    }
    return ticks;
}

std::wstring ChartCtrl::label(const ChartAxis& axis, double value) const {
    std::wstring text;
    try {
        // The user's locale decides the decimal point: with a decimal comma, "%g" turns 0.5 into
        // "0,5".
        const std::locale user = platform::numbers::userLocale();
        FormatStringW(text, axis.labelFormat, &user, value);
    } catch (const platform::format::FormatError&) {
        text.clear(); // a format that does not take one number shows no label
    }
    return text;
}

// Decides for all intermediate labels at once, counting the steps between the ends. A range of 0
// to 1 with a step of 0.25 gives n = 4; labels 30 pixels wide then need 120 < available - 30 + 5,
// so at least 146 pixels. fabs keeps the count positive for a reversed axis.
bool ChartCtrl::IsRoomForLabels(const ChartAxis& axis, int labelSize, int available) const {
    if (!(axis.step > 0))
        return false;
    const double n = std::trunc(axis.maximum / axis.step) - std::trunc(axis.minimum / axis.step);
    return labelSize * std::fabs(n) < available - labelSize + LABEL_SLACK;
}

// Expects the horizontal font to be selected already, since the size of "_" becomes the unit for
// margins and tick lengths. The SaveDC here is undone by RestoreDC(-1) at the end of OnPaint.
void ChartCtrl::SetupDC(ui::CDC& dc, const ui::CRect& area) {
    dc.SaveDC();
    dc.SetMapMode(ui::MM_TEXT);
    dc.SetBkMode(ui::TRANSPARENT);
    const ui::CSize underscore = dc.GetTextExtent(L"_");
    charWidth = underscore.cx;
    charHeight = underscore.cy;
    dc.IntersectClipRect(area);
    dc.FillSolidRect(area, ui::GetSysColor(ui::COLOR_WINDOW));
}

void ChartCtrl::GetAxisTextSizes(ui::CDC& dc, Fonts& fonts) {
    for (int slot = kX; slot <= kSecondary; ++slot) {
        AxisEntry& entry = m_axes[slot];
        if (!entry.measure)
            continue;
        entry.measure = false;
        // Cleared before the null check, so a removed axis takes up no room in the layout.
        entry.sizes = AxisTextSizes{};
        if (!entry.axis)
            continue;
        const ChartAxis& axis = *entry.axis;
        dc.SelectObject(&fonts.horizontal);
        ui::CSize labelSize = dc.GetTextExtent(label(axis, axis.maximum));
        const ui::CSize minimumSize = dc.GetTextExtent(label(axis, axis.minimum));
        // The wider of the two end labels stands for all labels of the axis; the ones between are
        // not measured.
        if (minimumSize.cx > labelSize.cx)
            labelSize = minimumSize;
        entry.sizes.labelWidth = labelSize.cx;
        entry.sizes.labelHeight = labelSize.cy;
        entry.sizes.tickLength = charWidth;
        if (!axis.title.empty()) {
            ui::CFont& titleFont = slot == kX ? fonts.horizontal : slot == kPrimary ? fonts.upwards : fonts.downwards;
            dc.SelectObject(&titleFont);
            const ui::CSize title = dc.GetTextExtent(axis.title);
            entry.sizes.titleWidth = title.cx;
            entry.sizes.titleHeight = title.cy;
        }
    }
}

// Subtracts from each side what its axis needs. With a character width of 6, a primary tick of 6,
// title height 14, label width 24 and x label width 30, left is 18 + 6 + 14 + max(15, 24) = 62.
// Half an x label counts at both sides because the end labels are centred on the plot's corners. A
// turned title takes its height, not its width, from the horizontal room.
ui::CRect ChartCtrl::GetGridPlacement(const ui::CRect& area) const {
    const AxisTextSizes& x = m_axes[kX].sizes;
    const AxisTextSizes& p = m_axes[kPrimary].sizes;
    const AxisTextSizes& s = m_axes[kSecondary].sizes;
    const int u = charWidth;
    const int left = AXIS_SPACE * u + p.tickLength + p.titleHeight + std::max(x.labelWidth / 2, p.labelWidth);
    const int right =
        area.Width() - AXIS_SPACE * u - s.tickLength - s.titleHeight - std::max(x.labelWidth / 2, s.labelWidth);
    const int top = p.titleHeight / 2;
    const int bottom = area.Height() - AXIS_SPACE * u - x.tickLength - x.labelHeight - x.titleHeight;
    return ui::CRect(left, top, right, bottom);
}

void ChartCtrl::DrawGrid(ui::CDC& dc) const {
    ui::CPen border(ui::PS_SOLID, 1, ui::RGB(0, 0, 0));
    ui::CBrush background(m_gridBackground);
    ui::CPen* oldPen = dc.SelectObject(&border);
    ui::CBrush* oldBrush = dc.SelectObject(&background);
    dc.Rectangle(plotRect);
    // The old pen and brush go back before the local ones are destroyed.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void ChartCtrl::DrawXAxis(ui::CDC& dc) const {
    if (!m_axes[kX].axis)
        return;
    const ChartAxis& axis = *m_axes[kX].axis;
    const AxisTextSizes& sizes = m_axes[kX].sizes;
    const ui::CRect& r = plotRect;
    const auto tick = [&](int x, double value, bool withLabel) {
        dc.MoveTo(x, r.bottom);
        dc.LineTo(x, r.bottom + sizes.tickLength);
        if (withLabel) {
            dc.SetTextAlign(ui::TA_CENTER | ui::TA_TOP);
            dc.TextOut(x, r.bottom + sizes.tickLength, label(axis, value));
        }
    };
    // The ends are labelled regardless of room; only the labels between them can be dropped.
    tick(r.left, axis.minimum, true);
    tick(r.right, axis.maximum, true);
    const bool labels = IsRoomForLabels(axis, sizes.labelWidth, r.Width());
    ui::CPen grid(ui::PS_SOLID, 1, axis.gridLineColor);
    for (const double v : intermediateTicks(axis)) {
        // Only the x coordinate is used, so the same axis stands in for the y axis and 0.0 is a
        // filler.
        const int x = GetDataPosition({v, 0.0}, r, axis, axis).x;
        if (axis.showGridLines) {
            ui::CPen* old = dc.SelectObject(&grid);
            dc.MoveTo(x, r.top);
            dc.LineTo(x, r.bottom);
            // The previous pen returns here so that the tick is not drawn in the grid colour.
            dc.SelectObject(old);
        }
        tick(x, v, labels);
    }
    if (!axis.title.empty()) {
        const ui::COLORREF oldColor = dc.SetTextColor(axis.titleColor);
        dc.SetTextAlign(ui::TA_LEFT | ui::TA_TOP);
        dc.TextOut(r.left + (r.Width() - sizes.titleWidth) / 2,
                   r.bottom + charWidth + sizes.tickLength + sizes.labelHeight, axis.title);
        dc.SetTextColor(oldColor);
    }
}

// Mirrors one routine for both sides: ticks and labels run outwards from the plot's left edge for
// the primary axis and from its right edge for the secondary.
void ChartCtrl::DrawYAxis(ui::CDC& dc, AxisSlot slot, Fonts& fonts) const {
    if (!m_axes[slot].axis)
        return;
    const ChartAxis& axis = *m_axes[slot].axis;
    const AxisTextSizes& sizes = m_axes[slot].sizes;
    const ui::CRect& r = plotRect;
    const bool primary = slot == kPrimary;
    const int edge = primary ? r.left : r.right;
    const int tickEnd = primary ? edge - sizes.tickLength : edge + sizes.tickLength;
    const auto tick = [&](int y, double value, bool withLabel) {
        dc.MoveTo(edge, y);
        dc.LineTo(tickEnd, y);
        if (withLabel) {
            dc.SetTextAlign((primary ? ui::TA_RIGHT : ui::TA_LEFT) | ui::TA_TOP);
            dc.TextOut(tickEnd, y - sizes.labelHeight / 2, label(axis, value));
        }
    };
    tick(r.bottom, axis.minimum, true);
    tick(r.top, axis.maximum, true);
    const bool labels = IsRoomForLabels(axis, sizes.labelHeight, r.Height());
    // Dashes tell the secondary axis's grid lines from the primary's.
    ui::CPen grid(primary ? ui::PS_SOLID : ui::PS_DASH, 1, axis.gridLineColor);
    for (const double v : intermediateTicks(axis)) {
        const int y = GetDataPosition({0.0, v}, r, axis, axis).y;
        if (axis.showGridLines) {
            ui::CPen* old = dc.SelectObject(&grid);
            dc.MoveTo(r.left, y);
            dc.LineTo(r.right, y);
            dc.SelectObject(old);
        }
        tick(y, v, labels);
    }
    if (!axis.title.empty()) {
        const ui::COLORREF oldColor = dc.SetTextColor(axis.titleColor);
        ui::CFont* oldFont = dc.SelectObject(primary ? &fonts.upwards : &fonts.downwards);
        dc.SetTextAlign(ui::TA_LEFT | ui::TA_TOP);
        // Each title is centred along the plot, but starts at opposite ends. For a plot height of
        // 200 and a title width of 60, the upward text starts at top + 130 and ends at top + 70,
        // while the downward text runs the other way.
        if (primary)
            dc.TextOut(r.left - charHeight - sizes.tickLength - sizes.labelWidth,
                       r.top + (r.Height() + sizes.titleWidth) / 2, axis.title);
        else
            dc.TextOut(r.right + charHeight + sizes.tickLength + sizes.labelWidth,
                       r.top + (r.Height() - sizes.titleWidth) / 2, axis.title);
        dc.SelectObject(oldFont);
        dc.SetTextColor(oldColor);
    }
}

// Runs after the axes, so traces lie over the grid lines, and later traces lie over earlier ones.
void ChartCtrl::PlotData(ui::CDC& dc) const {
    const ChartAxis* x = m_axes[kX].axis.get();
    if (!x)
        return;
    for (const auto& trace : m_traces) {
        const ChartAxis* y = m_axes[trace->secondaryAxis ? kSecondary : kPrimary].axis.get();
        if (!y || !trace->trace)
            continue;
        trace->trace->draw(dc, ui::CPoint(plotRect.left, plotRect.top), plotRect.Size(), *x, *y);
    }
}

void ChartCtrl::OnPaint(ui::CDC& dc) {
    if (!widget())
        return;
    const ui::CRect area(0, 0, widget()->width(), widget()->height());
    Fonts fonts;
    ui::CFont* previousFont = dc.SelectObject(&fonts.horizontal);
    SetupDC(dc, area);
    GetAxisTextSizes(dc, fonts);
    // Measuring may leave a turned title font selected, and the axis labels need the horizontal
    // one.
    dc.SelectObject(&fonts.horizontal);
    plotRect = GetGridPlacement(area);
    DrawGrid(dc);
    DrawXAxis(dc);
    DrawYAxis(dc, kPrimary, fonts);
    DrawYAxis(dc, kSecondary, fonts);
    PlotData(dc);
    dc.RestoreDC(-1);
    dc.SelectObject(previousFont); // the fonts end with this paint
}

} // namespace HVXCMN
