/*
 * Paints the lamp in layers, background, disc and highlight, from the state and colours the
 * setters keep. The setters never draw; they ask for a repaint if the window exists, so values set
 * earlier simply show in the first painting.
 */
#include "uictrls/HVXLED.h"

#include "platform/ui/CDC.h"

namespace ui = platform::ui;

namespace HVXCMN {

void HVXLED::setColor(ui::COLORREF on, ui::COLORREF off) {
    if (on == m_onColor && off == m_offColor)
        return;
    m_onColor = on;
    m_offColor = off;
    repaint();
}

void HVXLED::setLED(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    repaint();
}

void HVXLED::repaint() {
    if (IsWindow())
        Invalidate(true);
}

void HVXLED::DrawItem(ui::DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC || item->hwndItem != this)
        return;
    ui::CDC& dc = *item->hDC;
    const ui::CRect r = item->rcItem;
    // The pens and brushes are locals, so RestoreDC must deselect them before they are destroyed.
    const int saved = dc.SaveDC();
    dc.FillSolidRect(r, ui::GetSysColor(ui::COLOR_BTNFACE));

    ui::CPen outline(ui::PS_SOLID, 1, ui::RGB(128, 128, 128));
    ui::CBrush lamp(m_on ? m_onColor : m_offColor);
    dc.SelectObject(&outline);
    dc.SelectObject(&lamp);
    dc.Ellipse(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);

    // The highlight: a chord in the upper left of the lamp.
    const int dx = r.Width() / 8;
    const int dy = r.Height() / 8;
    // Integer arithmetic: for a lamp 32 wide dx is 4, the inset 60 / 8 = 7 and the chord's reach
    // 100 / 8 = 12.
    const int x1 = r.left + dx * 15 / 8;
    const int y1 = r.top + dy * 15 / 8;
    const ui::COLORREF shine = m_on ? ui::RGB(255, 255, 255) : ui::RGB(192, 192, 192);
    ui::CPen shinePen(ui::PS_SOLID, 1, shine);
    ui::CBrush shineBrush(shine);
    dc.SelectObject(&shinePen);
    dc.SelectObject(&shineBrush);
    dc.Chord(x1, y1, r.right, r.bottom, x1 + dx * 25 / 8, y1, x1, y1 + dy * 25 / 8);
    dc.RestoreDC(saved);
}

} // namespace HVXCMN
