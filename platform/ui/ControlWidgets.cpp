#include "platform/ui/ControlWidgets.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CDC.h"

#include <QBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace platform::ui {

QValidator::State EditValidator::validate(QString& input, int&) const {
    if (m_style & ES_UPPERCASE)
        input = input.toUpper();
    else if (m_style & ES_LOWERCASE)
        input = input.toLower();
    if (m_style & ES_NUMBER) {
        for (QChar c : input) {
            if (!c.isDigit())
                return Invalid;
        }
    }
    return Acceptable;
}

void OwnerDrawButton::paintEvent(QPaintEvent* event) {
    auto* button = dynamic_cast<CButton*>(CWnd::FromWidget(this));
    if (!button) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    CDC dc(painter, logicalDpiX(), logicalDpiY());
    DRAWITEMSTRUCT item;
    item.CtlID = UINT(button->GetDlgCtrlID());
    item.hwndItem = button;
    item.hDC = &dc;
    item.rcItem = CRect(0, 0, width(), height());
    if (isDown())
        item.itemState |= ODS_SELECTED;
    if (hasFocus())
        item.itemState |= ODS_FOCUS;
    if (!isEnabled())
        item.itemState |= ODS_DISABLED | ODS_GRAYED;
    if (isChecked())
        item.itemState |= ODS_CHECKED;
    button->DrawItem(&item);
}

void PaintWidget::paintEvent(QPaintEvent*) {
    CWnd* owner = CWnd::FromWidget(this);
    if (!owner)
        return;
    QPainter painter(this);
    CDC dc(painter, logicalDpiX(), logicalDpiY());
    owner->RenderPaint(dc);
}

SpinWidget::SpinWidget(bool horizontal, QWidget* parent) : QWidget(parent) {
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* button : {up, down}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    connect(up, &QToolButton::clicked, this, [this] {
        if (m_step)
            m_step(1);
    });
    connect(down, &QToolButton::clicked, this, [this] {
        if (m_step)
            m_step(-1);
    });
}

void DropDownComboBox::showPopup() {
    if (onDropDown)
        onDropDown();
    QComboBox::showPopup();
}

void DropDownComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (onCloseUp)
        onCloseUp();
}

} // namespace platform::ui
