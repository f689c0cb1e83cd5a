#pragma once

// A pen: style, width in the logical units of the CDC (0 is one device pixel), colour.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

namespace platform::ui {

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

class ORVANTA_EXPORT CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    bool CreatePen(int style, int width, COLORREF color) {
        m_style = style, m_width = width, m_color = color, m_created = true;
        return true;
    }
    int style() const { return m_style; }
    int width() const { return m_width; }
    COLORREF color() const { return m_color; }
    bool created() const { return m_created; }

private:
    int m_style = PS_SOLID;
    int m_width = 0;
    COLORREF m_color = 0;
    bool m_created = false;
};

} // namespace platform::ui
