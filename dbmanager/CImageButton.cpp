/*
 * Paints a button from two pictures prepared in advance: SetPictures loads and masks them once,
 * and DrawItem picks one by the item's state at each repaint. It paints from back to front: face,
 * edge, picture, focus rectangle.
 */
#include "dbmanager/CImageButton.h"

#include "platform/ui/CDC.h"
#include "platform/ui/ResourceLoader.h"

#include <QBitmap>

namespace ui = platform::ui;

namespace DBMANAGER {

namespace {

constexpr int kBorder = 1; // the system border width, in pixels

// White is the key colour: it lets the button face through.
QPixmap withTransparentKey(QPixmap picture) {
    // A picture that failed to load stays null, and DrawItem then paints the button without one.
    if (!picture.isNull())
        picture.setMask(picture.createMaskFromColor(Qt::white));
    return picture;
}

} // namespace

void CImageButton::SetPictures(unsigned normalId, unsigned disabledId) {
    m_normal = withTransparentKey(ui::loadImageResource("bitmaps", normalId));
    m_disabled = withTransparentKey(ui::loadImageResource("bitmaps", disabledId));
}

void CImageButton::DrawItem(ui::DRAWITEMSTRUCT* item) {
    ui::CDC& dc = *item->hDC;
    ui::CRect rect = item->rcItem;
    const bool pressed = item->itemState & ui::ODS_SELECTED;
    dc.FillSolidRect(rect, ui::GetSysColor(ui::COLOR_BTNFACE));
    // DrawEdge gets a copy, so rect keeps its value for the layout below.
    ui::CRect edge = rect;
    dc.DrawEdge(&edge, pressed ? ui::EDGE_SUNKEN : ui::EDGE_RAISED, ui::BF_RECT);

    const QPixmap& picture = (item->itemState & ui::ODS_DISABLED) ? m_disabled : m_normal;
    if (!picture.isNull()) {
        const ui::CRect inner(rect.left + 2 * kBorder, rect.top + 2 * kBorder, rect.right - 2 * kBorder,
                              rect.bottom - 2 * kBorder);
        const int shift = pressed ? kBorder : 0;
        // Centred in the inner area: with rect from 0 to 24 and a picture 16 wide, x is 2 + (20 -
        // 16) / 2 = 4, or 5 while pressed.
        const int x = inner.left + (inner.Width() - picture.width()) / 2 + shift;
        const int y = inner.top + (inner.Height() - picture.height()) / 2 + shift;
        dc.DrawImage(x, y, picture);
    }
    if (item->itemState & ui::ODS_FOCUS) {
        ui::CRect focus(rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4);
        dc.DrawFocusRect(focus);
    }
}

} // namespace DBMANAGER
