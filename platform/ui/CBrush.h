#pragma once

// A solid brush, or the null brush (nothing filled).

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

namespace platform::ui {

class ORVANTA_EXPORT CBrush {
public:
    CBrush() = default; // the null brush
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    bool CreateSolidBrush(COLORREF color) {
        m_color = color, m_solid = true;
        return true;
    }
    bool solid() const { return m_solid; }
    COLORREF color() const { return m_color; }

private:
    COLORREF m_color = 0;
    bool m_solid = false;
};

} // namespace platform::ui
