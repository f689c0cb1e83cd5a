#pragma once

// A view larger than its window: SetScrollSizes gives the size of its contents (pixels, text mapping
// mode only) and the page and line steps. Scroll bars appear for a dimension the window is smaller
// than; WM_HSCROLL and WM_VSCROLL (line, page, ends) scroll, and scrolling moves the child windows.
// GUI thread.

#include "platform/ui/CDC.h"
#include "platform/ui/CView.h"

#include <QPointer>

class QScrollBar;

namespace platform::ui {

class ORVANTA_EXPORT CScrollView : public CView {
public:
    CScrollView();

    // page and line of zero: a tenth of the total size and a tenth of the page.
    void SetScrollSizes(int mapMode, CSize total, CSize page = {}, CSize line = {});
    CSize GetTotalSize() const { return m_total; }
    CPoint GetScrollPosition() const { return m_position; }
    // Clamped to the contents; the children move by the difference.
    void ScrollToPosition(CPoint position);

protected:
    void OnSize(UINT type, int cx, int cy) override;
    QWidget* createViewWidget(QWidget* parent) override;

private:
    void onScroll(bool vertical, UINT code);
    CSize room() const; // the window's client size less the bars shown
    void updateBars();

    CSize m_total, m_page, m_line;
    CPoint m_position;
    QPointer<QScrollBar> m_horizontal, m_vertical;
};

} // namespace platform::ui
