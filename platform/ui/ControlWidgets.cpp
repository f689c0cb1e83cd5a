/*
 * Supplies the painting, input filtering and notifications that stock Qt widgets lack for
 * Windows-style controls. The owner-drawn button and the paint area look up their CWnd at each
 * paint and hand it a CDC over a painter that lives only for that call, so drawing code must not
 * keep the CDC. The spin and combo widgets know nothing of their wrappers: they call std::function
 * handlers, tested before each call, and so work with none set.
 */
#include "platform/ui/ControlWidgets.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CDC.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

namespace platform::ui {

// Changes the text in place before checking it; ES_UPPERCASE wins when both case styles are set.
// With ES_NUMBER a single non-digit, a minus sign included, makes the whole text Invalid, so Qt
// refuses the edit. Empty text passes, because the loop finds nothing to reject.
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
    // With no wrapper attached, or one that is not a CButton, the widget still paints as a normal
    // push button.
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

// Values outside the range may be stored, since paintEvent skips them each time it draws.
void SliderWidget::setTicks(std::vector<int> ticks) {
    m_ticks = std::move(ticks);
    update();
}

void SliderWidget::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (m_ticks.empty())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    // The handle's centre travels the groove's length less one handle. With a groove 200 wide, a
    // handle of 10 and a range of 0 to 100, the span is 190; value 50 gives offset 95, and adding
    // half a handle puts the tick at 100, the middle of the groove.
    const int span = horizontal ? groove.width() - handle.width() : groove.height() - handle.height();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // As a trackbar, the ends of the range carry a tick besides the ones set.
    std::vector<int> ticks = m_ticks;
    ticks.push_back(minimum());
    ticks.push_back(maximum());
    for (int value : ticks) {
        if (value < minimum() || value > maximum())
            continue;
        const int offset = QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, option.upsideDown);
        if (horizontal) {
            const int x = groove.x() + handle.width() / 2 + offset;
            painter.drawLine(x, height() - 4, x, height() - 1);
        } else {
            const int y = groove.y() + handle.height() / 2 + offset;
            painter.drawLine(width() - 4, y, width() - 1, y);
        }
    }
}

SpinWidget::SpinWidget(bool horizontal, QWidget* parent) : QWidget(parent) {
    // Up is added first, so in the horizontal form the right-to-left direction puts it on the
    // right, where its arrow points.
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* button : {up, down}) {
        button->setAutoRepeat(true);
        // A click on an arrow must not take the focus from the field being stepped.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    // The handler is read at the click, not here, so it can be set or replaced after construction.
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
    // The list is hidden before the handler runs, the reverse of the order in showPopup.
    QComboBox::hidePopup();
    if (onCloseUp)
        onCloseUp();
}

} // namespace platform::ui
