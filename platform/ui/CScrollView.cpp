/*
 * Keeps a scroll position over contents larger than the window and holds two scroll bars and the
 * child windows in step with it. Scroll messages and bar movements lead to ScrollToPosition, which
 * clamps the position, shifts the children by the difference and repaints. A new content size or
 * window size goes through updateBars first, which resets the bars' ranges and places and then
 * clamps the old position again. Both rely on room for the area left beside the bars.
 */
#include "platform/ui/CScrollView.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace platform::ui {

CScrollView::CScrollView() {
    onMessage(WM_HSCROLL, [this](WPARAM wParam, LPARAM) -> LRESULT {
        onScroll(false, LOWORD(wParam));
        return 0;
    });
    onMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM) -> LRESULT {
        onScroll(true, LOWORD(wParam));
        return 0;
    });
}

QWidget* CScrollView::createViewWidget(QWidget* parent) {
    QWidget* view = CView::createViewWidget(parent);
    m_horizontal = new QScrollBar(Qt::Horizontal, view);
    m_vertical = new QScrollBar(Qt::Vertical, view);
    for (QScrollBar* bar : {m_horizontal.data(), m_vertical.data()}) {
        bar->hide();
        const bool vertical = bar == m_vertical;
        // A bar knows its own axis only, so the other coordinate comes from m_position. The view
        // is the context object, which ends the connection when the view is destroyed.
        QObject::connect(bar, &QScrollBar::valueChanged, view, [this, vertical](int value) {
            ScrollToPosition(vertical ? CPoint{m_position.x, value} : CPoint{value, m_position.y});
        });
    }
    return view;
}

// The map mode is ignored. A page or line that is not positive gets its default for that dimension
// alone: a total of 1000 gives a page of 100 and a line of 10.
void CScrollView::SetScrollSizes(int, CSize total, CSize page, CSize line) {
    m_total = {std::max(0, total.cx), std::max(0, total.cy)};
    m_page = {page.cx > 0 ? page.cx : m_total.cx / 10, page.cy > 0 ? page.cy : m_total.cy / 10};
    m_line = {line.cx > 0 ? line.cx : std::max(1, m_page.cx / 10), line.cy > 0 ? line.cy : std::max(1, m_page.cy / 10)};
    updateBars();
}

CSize CScrollView::room() const {
    QWidget* view = widget();
    if (!view)
        return {};
    const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    CSize size{view->width(), view->height()};
    // A bar takes room from the other dimension, which may then need its own bar.
    bool horizontal = m_total.cx > size.cx;
    bool vertical = m_total.cy > size.cy;
    // For example, contents of 250 x 90 in a 200 x 100 window with bars 16 thick: the width needs
    // a horizontal bar, which leaves a height of 84, less than 90, so a vertical bar is needed as
    // well and the room is 184 x 84.
    if (horizontal && !vertical)
        vertical = m_total.cy > size.cy - extent;
    if (vertical && !horizontal)
        horizontal = m_total.cx > size.cx - extent;
    return {size.cx - (vertical ? extent : 0), size.cy - (horizontal ? extent : 0)};
}

void CScrollView::updateBars() {
    QWidget* view = widget();
    if (!view || !m_horizontal || !m_vertical)
        return;
    const CSize client = room();
    // The furthest position in each dimension, where the end of the contents meets the end of the
    // window. It is 0 when the contents fit, and the bar is then hidden.
    const CSize limit{std::max(0, m_total.cx - client.cx), std::max(0, m_total.cy - client.cy)};
    {
        // A smaller range can change a bar's value. Unblocked, that would call ScrollToPosition
        // before the other bar has its new range.
        QSignalBlocker blockH(m_horizontal);
        QSignalBlocker blockV(m_vertical);
        m_horizontal->setRange(0, limit.cx);
        m_horizontal->setPageStep(std::max(1, m_page.cx));
        m_horizontal->setSingleStep(std::max(1, m_line.cx));
        m_vertical->setRange(0, limit.cy);
        m_vertical->setPageStep(std::max(1, m_page.cy));
        m_vertical->setSingleStep(std::max(1, m_line.cy));
        m_horizontal->setGeometry(0, client.cy, client.cx, view->height() - client.cy);
        m_vertical->setGeometry(client.cx, 0, view->width() - client.cx, client.cy);
        m_horizontal->setVisible(limit.cx > 0);
        m_vertical->setVisible(limit.cy > 0);
        // Sibling windows created after the bars would otherwise cover them.
        m_horizontal->raise();
        m_vertical->raise();
    }
    // A larger window or smaller contents can leave the old position past the new limit; this
    // pulls it back, and the children with it.
    ScrollToPosition(m_position);
}

void CScrollView::ScrollToPosition(CPoint position) {
    const CSize client = room();
    position.x = std::clamp(position.x, 0, std::max(0, m_total.cx - client.cx));
    position.y = std::clamp(position.y, 0, std::max(0, m_total.cy - client.cy));
    // Old less new, because the children move against the scroll: going from 0 to 30 gives -30 and
    // moves them up.
    const int dx = m_position.x - position.x;
    const int dy = m_position.y - position.y;
    m_position = position;
    if (QWidget* view = widget(); view && (dx != 0 || dy != 0)) {
        // Direct children only, as deeper ones are carried along by their parents.
        for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != m_horizontal && child != m_vertical)
                child->move(child->pos() + QPoint(dx, dy));
        // A view that draws its contents paints them at the new position.
        view->update();
    }
    // This also runs from a bar's own valueChanged, so setting the bars must not call back here.
    // QSignalBlocker accepts a null pointer, which covers the time before the bars exist.
    QSignalBlocker blockH(m_horizontal);
    QSignalBlocker blockV(m_vertical);
    if (m_horizontal)
        m_horizontal->setValue(m_position.x);
    if (m_vertical)
        m_vertical->setValue(m_position.y);
}

void CScrollView::onScroll(bool vertical, UINT code) {
    const int page = vertical ? m_page.cy : m_page.cx;
    const int line = vertical ? m_line.cy : m_line.cx;
    const int total = vertical ? m_total.cy : m_total.cx;
    int at = vertical ? m_position.y : m_position.x;
    switch (code) {
    case SB_LINEUP:
        at -= line;
        break;
    case SB_LINEDOWN:
        at += line;
        break;
    case SB_PAGEUP:
        at -= page;
        break;
    case SB_PAGEDOWN:
        at += page;
        break;
    case SB_TOP:
        at = 0;
        break;
    case SB_BOTTOM:
        // Deliberately too far: ScrollToPosition clamps it, so a total of 1000 with 300 visible
        // ends at 700. Line and page steps past either end rely on the same clamp.
        at = total;
        break;
    default:
        // Other codes, such as those of a thumb being dragged, leave the position as it is.
        return;
    }
    ScrollToPosition(vertical ? CPoint{m_position.x, at} : CPoint{at, m_position.y});
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    updateBars();
}

} // namespace platform::ui
