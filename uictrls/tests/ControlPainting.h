#pragma once

// For the painting tests of the library's controls: a bare parent window to create a control in, and
// the control as drawn, pixel by pixel.

#include "platform/ui/CWnd.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace uictrlstest {

class ParentWindow {
public:
    ParentWindow() {
        m_window.resize(400, 300);
        m_parent.Attach(&m_window);
    }
    ~ParentWindow() { m_parent.Detach(); }

    platform::ui::CWnd* wnd() { return &m_parent; }

private:
    QWidget m_window;
    platform::ui::CWnd m_parent;
};

inline QImage imageOf(const platform::ui::CWnd& control) {
    return control.widget()->grab().toImage();
}

inline QColor colorOf(platform::ui::COLORREF color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace uictrlstest
