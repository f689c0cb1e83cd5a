#pragma once

// One axis of a chart: its title, its range from minimum (left end, bottom) to maximum, the distance
// between intermediate ticks, grid lines through the plot at those ticks, and the printf-style format
// of a tick's label (one double, shown with the user's decimal point).

#include "platform/ui/UiDefs.h"

#include <string>

namespace HVXCMN {

template <class X, class Y> struct DataPoint {
    X x;
    Y y;
};

struct ChartAxis {
    std::wstring title;
    platform::ui::COLORREF titleColor = 0;
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 1.0; // > 0; otherwise the axis has no intermediate ticks
    bool showGridLines = false;
    platform::ui::COLORREF gridLineColor = platform::ui::RGB(192, 192, 192);
    std::wstring labelFormat = L"%g";
};

} // namespace HVXCMN
