#include "platform/ui/CFormView.h"

#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DialogTemplate.h"

#include <QWidget>

namespace platform::ui {

QWidget* CFormView::createViewWidget(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setAutoFillBackground(true);
    view->setFocusPolicy(Qt::StrongFocus);
    // The controls go on a form of the template's size inside the view, which may be larger.
    auto* form = new QWidget(view);
    const QSize size = DialogBuilder::build(DialogTemplate::load(m_templateId), form, *this);
    form->move(0, 0);
    form->resize(size);
    m_formSize = CSize(size.width(), size.height());
    return view;
}

} // namespace platform::ui
