#include "platform/ui/CListView.h"

#include "platform/ui/ControlFactory.h"

#include <QVBoxLayout>
#include <QWidget>

namespace platform::ui {

bool CListView::Create(CWnd* parentFrame, int id, DWORD style, const CRect& rect) {
    m_listStyle = style | LVS_REPORT | WS_VISIBLE;
    if (!CView::Create(parentFrame, id, style | WS_VISIBLE, rect) || !m_list.widget())
        return false;
    // The list carries the view's id, so that its notifications look like the view's own.
    m_list.SetDlgCtrlID(id);
    return true;
}

QWidget* CListView::createViewWidget(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    ControlFactory::attachNew(m_list, ControlKind::ListCtrl, m_listStyle | WS_CHILD, {}, view, 0);
    layout->addWidget(m_list.widget());
    return view;
}

} // namespace platform::ui
