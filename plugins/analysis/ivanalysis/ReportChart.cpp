/*
 * Paints a report's chart and its table cells, and moves numbers and texts to and from a binary
 * stream. Drawing a chart runs in a fixed order: text sizes are measured with the selected font,
 * the plot rectangle is laid out from them, then frame, ticks, labels and titles are drawn, and
 * the traces last. The sizes and both rectangles stay in the chart's fields, and each step reads
 * what the one before it left there. Ticks and trace points go through the same mapping, so they
 * line up. Cells are simpler: a number becomes text first, and the text is then painted over the
 * filled cell.
 */
#include "plugins/analysis/ivanalysis/ReportChart.h"

#include "plugins/analysis/ivanalysis/IVResources.h"

#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <locale>

namespace ui = platform::ui;

namespace {

std::wstring axisLabel(const HVXChartAxis& axis, double value) {
    try {
        return platform::format::formatW(platform::numbers::userLocale(), axis.labelFormat, value);
    } catch (const platform::format::FormatError&) {
        // A label format that cannot be applied costs only the label; the empty text measures and
        // draws like any other, and the rest of the chart still appears.
        return {};
    }
}

// Coordinates far outside any page (a non-finite or huge value) are pinned, so that a line to them
// still leaves the plot in the right direction instead of overflowing an int.
int pinned(double value) {
    // The clamp below would let NaN through, since each comparison with it is false, and
    // converting NaN to int is undefined.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, -1.0e6, 1.0e6));
}

} // namespace

std::wstring NotAvailableText() {
    return IVString(kNotAvailableString);
}

// Linear on both axes, with y turned over because device y grows downwards. In a plot from 200 to
// 500 across, x = 0.25 on an axis from 0 to 1 lands at 200 + 0.25 * 300 = 275. An axis whose ends
// are equal divides by zero; pinned() turns the resulting infinity or NaN into a finite
// coordinate.
ui::CPoint HVXTrace::Map(double x, double y, const ui::CRect& plot, const HVXChartAxis& xAxis,
                         const HVXChartAxis& yAxis) {
    const double px = plot.left + (x - xAxis.minimum) * plot.Width() / (xAxis.maximum - xAxis.minimum);
    const double py = plot.bottom - (y - yAxis.minimum) * plot.Height() / (yAxis.maximum - yAxis.minimum);
    return ui::CPoint(pinned(std::trunc(px)), pinned(std::trunc(py)));
}

void HVXTrace::Draw(ui::CDC& dc, const ui::CRect& plot, const HVXChartAxis& xAxis, const HVXChartAxis& yAxis) const {
    const int saved = dc.SaveDC();
    const int radius = dotSize / 2;
    ui::CPen pen(penStyle, penWidth, colour);
    ui::CBrush brush;
    brush.CreateSolidBrush(colour);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.SetMapMode(ui::MM_TEXT);
    // Clip rectangles leave out their right and bottom edges, so the 1 added keeps points on the
    // plot's border visible. Dots centred on the border are cut in half there.
    dc.IntersectClipRect(ui::CRect(plot.left, plot.top, plot.right + 1, plot.bottom + 1));
    bool first = true;
    for (int i = std::max(0, int(std::trunc(xAxis.minimum))); i < pointCount; ++i) {
        const Point* point = GetAt(i);
        // A value that is no number has no place in the plot.
        if (!point || !std::isfinite(point->x) || !std::isfinite(point->y))
            continue;
        const ui::CPoint p = Map(point->x, point->y, plot, xAxis, yAxis);
        // The line continues from the current position, which Ellipse does not move. A skipped
        // point therefore leaves no gap: the next drawn point is joined to the last one drawn.
        if (connectDots) {
            if (first)
                dc.MoveTo(p.x, p.y);
            else
                dc.LineTo(p.x, p.y);
        }
        first = false;
        dc.Ellipse(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
    }
    // Deselects the local pen and brush before they are destroyed, and takes back the clip and the
    // mapping mode.
    dc.RestoreDC(saved);
}

std::vector<double> HVXChart::Ticks(const HVXChartAxis& axis) {
    std::vector<double> values;
    const double lo = std::min(axis.minimum, axis.maximum);
    const double hi = std::max(axis.minimum, axis.maximum);
    // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones. The
    // limit of 1000 steps keeps a tiny step from filling the list.
    if (!(axis.step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || (hi - lo) / axis.step > 1000)
        return values;
    // Starts one step past the truncated lower end: from 1.0 to 1.6 by 0.25 the first tick is (4 +
    // 1) * 0.25 = 1.25, then 1.5, and 1.75 ends the loop.
    for (double v = (std::trunc(lo / axis.step) + 1) * axis.step; v < hi; v += axis.step)
        values.push_back(v);
    return values;
}

bool HVXChart::LabelsFit(const HVXChartAxis& axis, int labelSize, int length) {
    if (!(axis.step > 0))
        return false;
    // Counts the steps between the ends and asks for one label size each, plus one more for the
    // end labels, less 5 units of tolerance. An axis from 0 to 1 by 0.25 has 4 steps; labels of 40
    // need 160 < length - 35, so a side of 196 fits and one of 195 does not.
    const double count = std::fabs(std::trunc(axis.maximum / axis.step) - std::trunc(axis.minimum / axis.step));
    return count * labelSize < length - labelSize + 5;
}

void HVXChart::fitPlot() {
    const int u = tickUnit.cx;
    // A rectangle too small for its labels is enlarged first, so outer may end up larger than what
    // the caller gave.
    outer.bottom = std::max(outer.bottom, outer.top + 6 * yLabel.cy);
    outer.right = std::max(outer.right, outer.left + 2 * (xLabel.cx + yLabel.cx));
    // Takes the margins off outer: y labels and title on the left, half a label at the top and
    // right where end labels stick out, ticks, labels and title below. With labels of 40 by 16 and
    // a unit of 8, an outer of 400 by 300 at the origin gives a plot from (88, 8) to (380, 244).
    // growAroundPlot() adds the same margins back, so a change here belongs there too.
    plot.left = outer.left + yLabel.cx + 6 * u;
    plot.top = outer.top + yLabel.cy / 2;
    plot.right = outer.right - xLabel.cx / 2;
    plot.bottom = outer.bottom - 2 * u - (5 * xLabel.cy) / 2;
}

ChartArchive::ChartArchive(std::iostream& stream, bool storing) : m_stream(stream), m_storing(storing) {
    // Makes a short read or a failed write throw instead of leaving values half filled. The
    // setting belongs to the stream and outlives this object; a stream that has already failed
    // throws right here.
    m_stream.exceptions(std::ios::failbit | std::ios::badbit);
}

void ChartArchive::Bytes(void* data, std::size_t size) {
    if (m_storing)
        m_stream.write(static_cast<const char*>(data), std::streamsize(size));
    else
        m_stream.read(static_cast<char*>(data), std::streamsize(size));
}

void ChartArchive::Text(std::wstring& text) {
    // The length: one byte below 0xFF, else 0xFF and a word below 0xFFFE, else 0xFF, 0xFFFF and a
    // double word; a UTF-16 text is announced by 0xFF and the word 0xFFFE in front of it.
    if (m_storing) {
        // The length counts UTF-16 units, not wide characters, so a character outside the basic
        // plane counts as two wherever wchar_t holds it as one.
        const std::u16string units = QString::fromStdWString(text).toStdU16String();
        std::uint8_t mark = 0xFF;
        std::uint16_t unicode = 0xFFFE;
        Value(mark);
        Value(unicode);
        const std::size_t length = units.size();
        // Five units are stored as FF FE FF 05 and 10 bytes; 300 units as FF FE FF FF 2C 01 and
        // 600 bytes.
        if (length < 0xFF) {
            std::uint8_t n = std::uint8_t(length);
            Value(n);
        } else if (length < 0xFFFE) {
            std::uint16_t n = std::uint16_t(length);
            Value(mark);
            Value(n);
        } else {
            std::uint16_t wide = 0xFFFF;
            std::uint32_t n = std::uint32_t(length);
            Value(mark);
            Value(wide);
            Value(n);
        }
        for (char16_t unit : units)
            Value(unit);
        return;
    }
    bool utf16 = false;
    std::uint32_t length = 0;
    for (;;) {
        std::uint8_t small = 0;
        Value(small);
        if (small < 0xFF) {
            length = small;
            break;
        }
        std::uint16_t word = 0;
        Value(word);
        // 0xFFFE is a marker and not a length: it switches to two-byte units, and the loop goes
        // round again for the real length.
        if (word == 0xFFFE) {
            utf16 = true;
            continue;
        }
        if (word < 0xFFFF) {
            length = word;
            break;
        }
        Value(length);
        break;
    }
    std::u16string units(length, u'\0');
    for (char16_t& unit : units) {
        if (utf16) {
            Value(unit);
        } else {
            std::uint8_t byte = 0;
            Value(byte);
            // Without the marker each character is a single byte, widened unchanged, which reads
            // it as Latin-1.
            unit = char16_t(byte);
        }
    }
    text = QString::fromStdU16String(units).toStdWString();
}

void HVXChart::growAroundPlot() {
    const int u = tickUnit.cx;
    outer.left = plot.left - yLabel.cx - 6 * u;
    outer.top = plot.top - yLabel.cy / 2;
    outer.right = plot.right + xLabel.cx / 2;
    outer.bottom = plot.bottom + 2 * u + (5 * xLabel.cy) / 2;
    // The titles, centred on the plot, stay inside.
    const int xTitleLeft = plot.left + (plot.Width() - xTitle.cx) / 2;
    outer.left = std::min(outer.left, xTitleLeft);
    outer.right = std::max(outer.right, xTitleLeft + xTitle.cx);
    // The y title is turned, so its measured width runs along the plot's height.
    const int yTitleTop = plot.top + (plot.Height() - yTitle.cx) / 2;
    outer.top = std::min(outer.top, yTitleTop);
    outer.bottom = std::max(outer.bottom, yTitleTop + yTitle.cx);
}

ui::CRect HVXChart::Draw(ui::CDC& dc, int left, int top, int width, int height, bool fit, bool skipMeasuring) {
    outer = ui::CRect(left, top, left + width, top + height);
    ui::CFont upright, rotated;
    ui::LOGFONT font;
    if (!skipMeasuring) {
        // The selected font, measured upright and turned by 90 degrees for the y title.
        const int saved = dc.SaveDC();
        // Selecting null is a way to learn which font is current; RestoreDC then puts it back.
        ui::CFont* current = dc.SelectObject(static_cast<ui::CFont*>(nullptr));
        if (current)
            current->GetLogFont(&font);
        dc.RestoreDC(saved);
        upright.CreateFontIndirect(&font);
        // Escapement is in tenths of a degree, counterclockwise: 900 makes the text read upwards.
        font.lfEscapement = 900;
        rotated.CreateFontIndirect(&font);
        dc.SelectObject(&rotated);
        const ui::CSize yTitleExtent = dc.GetTextExtent(yAxis.title);
        yTitle = ui::CSize(yTitleExtent.cx, yTitleExtent.cy);
        dc.SelectObject(&upright);
        const ui::CSize yMin = dc.GetTextExtent(axisLabel(yAxis, yAxis.minimum));
        const ui::CSize yMax = dc.GetTextExtent(axisLabel(yAxis, yAxis.maximum));
        // Both ends are measured because the minimum can be the wider one, as -1.50 is beside
        // 1.50.
        yLabel = yMin.cx > yMax.cx ? yMin : yMax;
        xLabel = dc.GetTextExtent(axisLabel(xAxis, xAxis.maximum));
        // The width of an underscore is the unit for tick lengths and gaps, so they scale with the
        // font on screen and printer alike.
        tickUnit = dc.GetTextExtent(L"_");
        xTitle = dc.GetTextExtent(xAxis.title);
        if (current)
            dc.SelectObject(current);
    }
    if (!fit) {
        plot = outer;
        growAroundPlot();
    } else {
        fitPlot();
        if (plot.left + (plot.Width() - xTitle.cx) / 2 < outer.left ||
            plot.left + (plot.Width() + xTitle.cx) / 2 > outer.right) {
            // Widens outer to hold a long x title, then lays out again because plot.right depends
            // on it. With plot.left at 88, a title of 400 and labels of 40, outer.right becomes
            // 488 and plot.right 468, and the centred title runs from 78 to 478.
            outer.right = plot.left + xTitle.cx;
            fitPlot();
        }
        if (plot.top + (plot.Height() - yTitle.cx) / 2 < outer.top ||
            plot.top + (plot.Height() + yTitle.cx) / 2 > outer.bottom) {
            outer.bottom = plot.top + (3 * yTitle.cx) / 2;
            fitPlot();
        }
    }
    const int u = tickUnit.cx;
    const bool xLabels = LabelsFit(xAxis, xLabel.cx, plot.Width());
    const bool yLabels = LabelsFit(yAxis, yLabel.cy, plot.Height());

    const int saved = dc.SaveDC();
    // When measuring was skipped no fonts were created, the sizes are those already in the fields,
    // and the caller's font stays in use.
    if (upright.created())
        dc.SelectObject(&upright);
    dc.IntersectClipRect(ui::CRect(outer.left, outer.top, outer.right + 1, outer.bottom + 1));
    ui::CPen black(ui::PS_SOLID, 1, ui::RGB(0, 0, 0));
    ui::CBrush fill;
    fill.CreateSolidBrush(background);
    dc.SelectObject(&black);
    dc.SelectObject(&fill);
    dc.Rectangle(plot.left, plot.top, plot.right + 1, plot.bottom + 1);

    const auto textAt = [&](int x, int y, const std::wstring& text, ui::UINT align) {
        dc.SetTextAlign(align);
        dc.TextOut(x, y, text);
    };
    // X axis: end ticks with their labels, intermediate ticks (grid lines) and labels between them.
    dc.MoveTo(plot.left, plot.bottom);
    dc.LineTo(plot.left, plot.bottom + 2 * u);
    textAt(plot.left, plot.bottom + 2 * u, axisLabel(xAxis, xAxis.minimum), ui::TA_CENTER | ui::TA_TOP);
    for (double v : Ticks(xAxis)) {
        const int x = HVXTrace::Map(v, yAxis.minimum, plot, xAxis, yAxis).x;
        dc.MoveTo(x, plot.bottom + u);
        dc.LineTo(x, xAxis.grid ? plot.top : plot.bottom);
        if (!xLabels)
            continue;
        const std::wstring label = axisLabel(xAxis, v);
        const int w = dc.GetTextExtent(label).cx;
        // Drops a label that would touch those at the ends: with a plot from 200 to 500 and labels
        // 40 wide, the centre must lie between 240 and 460. The tick itself is already drawn.
        if (x - w / 2 > plot.left + xLabel.cx / 2 && x + w / 2 < plot.right - xLabel.cx / 2)
            textAt(x, plot.bottom + 2 * u, label, ui::TA_CENTER | ui::TA_TOP);
    }
    dc.MoveTo(plot.right, plot.bottom);
    dc.LineTo(plot.right, plot.bottom + 2 * u);
    textAt(plot.right, plot.bottom + 2 * u, axisLabel(xAxis, xAxis.maximum), ui::TA_CENTER | ui::TA_TOP);

    // Y axis, the same from the top.
    const int half = yLabel.cy / 2;
    dc.MoveTo(plot.left, plot.top);
    dc.LineTo(plot.left - 2 * u, plot.top);
    textAt(plot.left - 2 * u, plot.top - half, axisLabel(yAxis, yAxis.maximum), ui::TA_RIGHT | ui::TA_TOP);
    for (double v : Ticks(yAxis)) {
        const int y = HVXTrace::Map(xAxis.minimum, v, plot, xAxis, yAxis).y;
        dc.MoveTo(plot.left - u, y);
        dc.LineTo(yAxis.grid ? plot.right : plot.left, y);
        if (yLabels && y - half > plot.top + half && y + half < plot.bottom - half)
            textAt(plot.left - 2 * u, y - half, axisLabel(yAxis, v), ui::TA_RIGHT | ui::TA_TOP);
    }
    dc.MoveTo(plot.left, plot.bottom);
    dc.LineTo(plot.left - 2 * u, plot.bottom);
    textAt(plot.left - 2 * u, plot.bottom - half, axisLabel(yAxis, yAxis.minimum), ui::TA_RIGHT | ui::TA_TOP);

    // Titles: the y title reads upwards, centred on the plot; the x title under it.
    if (rotated.created())
        dc.SelectObject(&rotated);
    // The turned text starts at its lower end, hence half the title's length below the plot's
    // centre: plot top 100, height 200 and title 80 give 240, and it reads up to 160.
    textAt(outer.left, plot.top + (plot.Height() + yTitle.cx) / 2, yAxis.title, ui::TA_LEFT | ui::TA_TOP);
    if (upright.created())
        dc.SelectObject(&upright);
    textAt(plot.left + plot.Width() / 2, outer.bottom - xTitle.cy, xAxis.title, ui::TA_CENTER | ui::TA_TOP);
    dc.SetTextAlign(ui::TA_LEFT | ui::TA_TOP);
    // Must come before the local fonts, pen and brush go out of scope. It also lifts the outer
    // clip; each trace sets its own.
    dc.RestoreDC(saved);

    for (int i = 0; i < traceCount; ++i)
        traces[i].Draw(dc, plot, xAxis, yAxis);
    // Callers placing something next to the chart need this rectangle, as either layout may have
    // changed the one requested.
    return outer;
}

void DrawDataCell(ui::CDC& dc, const ui::CRect& cell, const DataObjectStyle& style, const std::wstring& text) {
    dc.FillSolidRect(cell, style.background);
    ui::CRect area = cell;
    if (style.frame)
        dc.DrawEdge(&area, style.edge, style.edgeFlags);
    // DrawEdge may shrink area when the edge flags ask for it, and the text then keeps within the
    // frame. DT_NOPREFIX prints an ampersand as it is instead of underlining the next letter.
    dc.DrawText(text, &area, style.placement | ui::DT_NOPREFIX);
}

std::wstring HVXFloatData::Text(const DataObjectStyle& style) const {
    if (!std::isfinite(value))
        return NotAvailableText();
    try {
        std::wstring text = platform::format::formatW(platform::numbers::userLocale(), style.numberFormat, value);
        // A value below zero that rounds to zero at the precision shown is zero, not "-0.000".
        if (value < 0 && text.find_first_of(L"123456789") == std::wstring::npos)
            text = platform::format::formatW(platform::numbers::userLocale(), style.numberFormat, 0.0);
        // Fixed notation of a huge value can run to hundreds of digits; the text is cut at 63
        // characters.
        if (text.size() > 63)
            text.resize(63);
        return text;
    } catch (const platform::format::FormatError&) {
        return {};
    }
}
