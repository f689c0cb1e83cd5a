#include "platform/ui/DialogBuilder.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ControlFactory.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

namespace platform::ui {

namespace {

bool isField(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::ListCtrl:
    case ControlKind::TreeCtrl:
    case ControlKind::DateTime:
    case ControlKind::Progress:
    case ControlKind::Spin:
        return true;
    default:
        return false;
    }
}

bool isPushButton(const ControlTemplate& control) {
    return control.kind == ControlKind::Button && (control.style & BS_TYPEMASK) != BS_OWNERDRAW;
}

bool hasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return true;
            ++i;
        }
    }
    return false;
}

void setMinimumFor(QWidget* widget, const ControlTemplate& control, const DialogUnits& units) {
    switch (control.kind) {
    case ControlKind::ListBox:
    case ControlKind::ListCtrl:
    case ControlKind::TreeCtrl:
        widget->setMinimumSize(units.x(160), units.y(64));
        break;
    case ControlKind::Edit:
        if (control.style & ES_MULTILINE)
            widget->setMinimumSize(units.x(160), units.y(32));
        else
            widget->setMinimumWidth(units.x(100));
        break;
    case ControlKind::ComboBox:
        widget->setMinimumWidth(units.x(100));
        break;
    case ControlKind::Custom:
        widget->setMinimumSize(units.x(100), units.y(50));
        break;
    case ControlKind::Button:
        widget->setMinimumWidth(units.x(50));
        break;
    default:
        break;
    }
}

// Rows in control order: a label and the field after it share a row, push buttons go to the bottom.
void layOut(const DialogTemplate& dialog, const std::vector<QWidget*>& widgets, QWidget* container,
            const DialogUnits& units) {
    auto* main = new QVBoxLayout(container);
    main->setContentsMargins(units.x(7), units.y(7), units.x(7), units.y(7));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(units.x(4));
    grid->setVerticalSpacing(units.y(3));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    int row = 0;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& control = dialog.controls[i];
        QWidget* widget = widgets[i];
        setMinimumFor(widget, control, units);
        if (isPushButton(control)) {
            buttons->addWidget(widget);
        } else if (control.kind == ControlKind::Static && i + 1 < dialog.controls.size() &&
                   isField(dialog.controls[i + 1].kind)) {
            grid->addWidget(widget, row, 0, Qt::AlignLeft | Qt::AlignTop);
            setMinimumFor(widgets[i + 1], dialog.controls[i + 1], units);
            grid->addWidget(widgets[i + 1], row, 1);
            ++i;
            ++row;
        } else {
            grid->addWidget(widget, row, 0, 1, 2);
            ++row;
        }
    }
    grid->setColumnStretch(1, 1);
    main->addLayout(grid, 1);
    main->addSpacing(units.y(4));
    main->addLayout(buttons);
}

} // namespace

QFont DialogBuilder::templateFont(const DialogTemplate& dialog) {
    QFont font(QString::fromStdWString(dialog.fontFace));
    font.setPointSize(dialog.fontPoints);
    return font;
}

DialogUnits DialogBuilder::unitsOf(const QFont& font) {
    // As Windows computes dialog base units: the average width of the 52 letters, rounded.
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits{(width / 26 + 1) / 2, metrics.height()};
}

DWORD GetDialogBaseUnits() {
    const DialogUnits units = DialogBuilder::unitsOf(QApplication::font());
    return DWORD(units.baseX & 0xFFFF) | (DWORD(units.baseY & 0xFFFF) << 16);
}

QSize DialogBuilder::build(const DialogTemplate& dialog, QWidget* container, CWnd& owner) {
    const QFont font = templateFont(dialog);
    container->setFont(font);
    const DialogUnits units = unitsOf(font);

    std::vector<QWidget*> widgets;
    std::vector<CWnd*> wrappers;
    for (const ControlTemplate& control : dialog.controls) {
        CWnd* wrapper = ControlFactory::create(control, container).release();
        wrapper = owner.adoptChildForBuilder(std::unique_ptr<CWnd>(wrapper));
        widgets.push_back(wrapper->widget());
        wrappers.push_back(wrapper);
        if (control.rect) {
            const CRect& r = *control.rect;
            wrapper->widget()->setGeometry(units.x(r.left), units.y(r.top),
                                           units.x(r.right) - units.x(r.left),
                                           units.y(r.bottom) - units.y(r.top));
        }
    }

    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& control = dialog.controls[i];
        // A label's mnemonic moves the focus to the control after it, as in Windows.
        if (control.kind == ControlKind::Static && !(control.style & SS_NOPREFIX) &&
            hasMnemonic(QString::fromStdWString(control.text))) {
            for (std::size_t k = i + 1; k < dialog.controls.size(); ++k) {
                if (widgets[k]->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(widgets[k])) {
                    static_cast<QLabel*>(widgets[i])->setBuddy(widgets[k]);
                    ControlFactory::setStaticText(widgets[i], control.text);
                    break;
                }
            }
        }
        if (control.kind == ControlKind::Spin && (control.style & UDS_AUTOBUDDY) && i > 0)
            static_cast<CSpinButtonCtrl*>(wrappers[i])->SetBuddy(wrappers[i - 1]);
    }

    if (dialog.positioned()) {
        // Group boxes frame the controls; they must not cover them.
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            if (qobject_cast<QGroupBox*>(widgets[i]))
                widgets[i]->lower();
        }
        const QSize size(units.x(dialog.size.cx), units.y(dialog.size.cy));
        container->setFixedSize(size);
        return size;
    }
    layOut(dialog, widgets, container, units);
    return container->sizeHint();
}

} // namespace platform::ui
