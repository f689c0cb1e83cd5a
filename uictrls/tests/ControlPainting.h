#pragma once

// For the painting tests of the library's controls: a bare parent window to create a control in, the
// control as drawn, pixel by pixel, and the areas it repaints.

#include "platform/ui/CWnd.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include <vector>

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

// Collects the areas a widget is asked to paint while it watches it.
class PaintSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> areas;
};

} // namespace uictrlstest
