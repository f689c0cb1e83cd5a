/*
 * Creates a custom child control and leaves its painting to the m_paint callback, if set, passing
 * the widget's whole area with its origin at zero.
 */
#include "platform/ui/CCustomCtrl.h"

#include "platform/ui/DialogTemplate.h"

#include <QWidget>

namespace platform::ui {

bool CCustomCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Custom, style | WS_CHILD, {}, rect, parent, id);
}

void CCustomCtrl::OnPaint(CDC& dc) {
    if (m_paint && widget())
        m_paint(dc, CRect(0, 0, widget()->width(), widget()->height()));
}

} // namespace platform::ui
