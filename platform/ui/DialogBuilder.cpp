/*
 * Turns a parsed dialog template into live Qt widgets inside a container. All controls are created
 * first, because labels and spins are later linked to their neighbours by index. A positioned
 * template has its dialog units scaled to pixels, then its widths and after them its heights grown
 * to fit the texts, and the container gets a fixed size. A template without positions goes into
 * rows of Qt layouts instead. The lists of controls, widgets, wrappers and rectangles run in
 * parallel, so one index means the same control in each.
 */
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
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform::ui {

// Drops an "&" that has a character after it and copies that character unseen, so "&Name" gives
// "Name" and "A && B" gives "A & B". An "&" at the very end has nothing to mark and stays.
QString withoutMnemonic(const QString& text, bool prefixes) {
    if (!prefixes)
        return text;
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

namespace {

// Kinds that layOut puts in the second column beside a label standing just before them. Before any
// other kind, the label gets a row of its own.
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
    case ControlKind::Slider:
        return true;
    default:
        return false;
    }
}

// An owner-drawn button does not count: it keeps its place among the rows, and its width is not
// measured from its text.
bool isPushButton(const ControlTemplate& control) {
    return control.kind == ControlKind::Button && (control.style & BS_TYPEMASK) != BS_OWNERDRAW;
}

// Skips "&&" as a pair, so that its second half is not taken for a mark: "A && B" has no mnemonic,
// "A && &B" has one. An "&" at the end does not count either.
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

// Used only by the automatic layout, where the template gives no sizes. The figures are dialog
// units, so the minimums grow with the font.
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
    // The stretch comes before the buttons and so pushes them to the right edge.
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
            // The field is consumed together with its label and the loop skips its own turn, so
            // its minimum size has to be set here.
            setMinimumFor(widgets[i + 1], dialog.controls[i + 1], units);
            grid->addWidget(widgets[i + 1], row, 1);
            ++i;
            ++row;
        } else {
            grid->addWidget(widget, row, 0, 1, 2);
            ++row;
        }
    }
    // Spare width goes to the fields; the label column stays as wide as its longest label needs.
    grid->setColumnStretch(1, 1);
    main->addLayout(grid, 1);
    main->addSpacing(units.y(4));
    main->addLayout(buttons);
}

QString withoutMnemonic(const std::wstring& text, bool prefix) {
    return platform::ui::withoutMnemonic(QString::fromStdWString(text), prefix);
}

// Anything lower than two text lines counts as one line: with a line spacing of 16, a height of 31
// is single and 32 is not. Single-line labels grow in width, the others in height, so a label is
// never grown along both axes.
bool isSingleLine(const QWidget* widget, const QRect& rect) {
    return rect.height() < 2 * widget->fontMetrics().lineSpacing();
}

// The width the control's text needs on one line; 0 when it has no text that could be cut.
int textWidthNeeded(const ControlTemplate& control, QWidget* widget, const QRect& rect) {
    if (control.text.empty())
        return 0;
    const QFontMetrics metrics = widget->fontMetrics();
    switch (control.kind) {
    case ControlKind::Static: {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !isSingleLine(widget, rect))
            return 0;
        const QString shown = withoutMnemonic(control.text, !(control.style & SS_NOPREFIX));
        int width = 0;
        // A text with line breaks needs the width of its longest line, not of all lines together.
        for (const QString& line : shown.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width + 2 * (label->margin() + label->frameWidth()) + 1;
    }
    case ControlKind::Button: {
        if (!isPushButton(control))
            return 0;
        // The text and the button's frame and margins (the style's minimum width for text buttons
        // is not a need of the text).
        QStyleOptionButton option;
        option.initFrom(widget);
        const QSize text(metrics.horizontalAdvance(withoutMnemonic(control.text, true)), metrics.height());
        return widget->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, widget).width();
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return widget->sizeHint().width();
    case ControlKind::GroupBox:
        return widget->minimumSizeHint().width();
    default:
        return 0;
    }
}

// The height a wrapping label of several lines needs at its width; 0 when it fits or is no such label.
int textHeightNeeded(const ControlTemplate& control, QWidget* widget, const QRect& rect) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (control.kind != ControlKind::Static || !label || control.text.empty() || isSingleLine(widget, rect))
        return 0;
    // Measured at the rectangle's current width, so the widths must be final before this is asked.
    const int height = label->heightForWidth(rect.width());
    return height > rect.height() ? height : 0;
}

// Grows controls along one axis (x: widths, y: heights) to what their texts need. A control first
// takes the free space beside it; what it needs beyond that opens a cut at its old edge: everything
// past the cut moves over, whatever spans it (a group box, a list the full width of the window)
// widens, and so does the window.
void growAlong(bool horizontal, const std::vector<const ControlTemplate*>& controls, std::vector<QWidget*>& widgets,
               std::vector<QRect>& rects, QSize& size, int gap) {
    const auto start = [&](const QRect& r) { return horizontal ? r.x() : r.y(); };
    const auto end = [&](const QRect& r) { return horizontal ? r.x() + r.width() : r.y() + r.height(); };
    const auto crossOverlaps = [&](const QRect& a, const QRect& b) {
        // The comparisons are strict, so two controls that merely touch along the other axis do
        // not block each other.
        return horizontal ? a.y() < b.y() + b.height() && b.y() < a.y() + a.height()
                          : a.x() < b.x() + b.width() && b.x() < a.x() + a.width();
    };
    const auto lengthen = [&](QRect& r, int by) {
        if (horizontal)
            r.setWidth(r.width() + by);
        else
            r.setHeight(r.height() + by);
    };
    const auto move = [&](QRect& r, int by) { r.translate(horizontal ? by : 0, horizontal ? 0 : by); };

    struct Cut {
        int at;
        int by;
        std::size_t control;
    };
    std::vector<Cut> cuts;
    const int windowEnd = horizontal ? size.width() : size.height();
    // This pass changes lengths only, never starts, so each control measures its free space
    // against the neighbours' original starts, whatever order they come in.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QRect& rect = rects[i];
        const int needed = horizontal ? textWidthNeeded(*controls[i], widgets[i], rect)
                                      : textHeightNeeded(*controls[i], widgets[i], rect);
        const int length = horizontal ? rect.width() : rect.height();
        if (needed <= length)
            continue;
        // Free space ends a gap before the window's edge or before the nearest control ahead in
        // the same band, whichever comes first.
        int limit = windowEnd - gap;
        for (std::size_t j = 0; j < rects.size(); ++j) {
            if (j != i && start(rects[j]) >= end(rect) && crossOverlaps(rects[j], rect))
                limit = std::min(limit, start(rects[j]) - gap);
        }
        const int room = std::max(0, limit - end(rect));
        const int oldEnd = end(rect);
        lengthen(rect, needed - length);
        // Example: a control from 10 to 60 needs 80 instead of 50, the next one starts at 70 and
        // the gap is 4. The limit is 66 and the room 6, so of the 30 missing pixels 24 become a
        // cut at 60. The neighbour then moves to 94, and the grown control ends at 90, with the
        // gap kept.
        if (needed - length > room)
            cuts.push_back({oldEnd, needed - length - room, i});
    }
    // From the far edge back, so that the positions of the nearer cuts still hold.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at > b.at; });
    for (std::size_t c = 0; c < cuts.size();) {
        const int at = cuts[c].at;
        // Cuts at the same edge share one shift, the largest and not the sum: two stacked labels
        // ending at 60 that lack 24 and 10 move what follows by 24.
        int by = 0;
        std::vector<std::size_t> makers;
        for (; c < cuts.size() && cuts[c].at == at; ++c) {
            by = std::max(by, cuts[c].by);
            makers.push_back(cuts[c].control);
        }
        for (std::size_t j = 0; j < rects.size(); ++j) {
            // The controls that caused the cut already have their new length and would otherwise
            // grow twice.
            if (std::find(makers.begin(), makers.end(), j) != makers.end())
                continue;
            // A control that starts exactly at the cut moves. One that starts before it and ends
            // exactly there is lengthened, so controls whose far edges were aligned with the old
            // edge follow it.
            if (start(rects[j]) >= at)
                move(rects[j], by);
            else if (end(rects[j]) >= at)
                lengthen(rects[j], by);
        }
        if (horizontal)
            size.setWidth(size.width() + by);
        else
            size.setHeight(size.height() + by);
    }
}

// Turns a placed template's positions into the rectangles its controls take (see DialogBuilder.h).
QSize placeControls(const DialogTemplate& dialog, std::vector<QWidget*>& widgets, const DialogUnits& units) {
    std::vector<const ControlTemplate*> controls;
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& control = dialog.controls[i];
        // The rectangle is read without a test: build calls this only for positioned templates,
        // and parse refuses a mix of controls with and without positions.
        const CRect& r = *control.rect;
        // The size is the difference of the scaled edges, not the scaled size, so that controls
        // sharing an edge still meet after rounding. With a baseX of 7, units 3 to 6 become pixels
        // 5 to 11, a width of 6; scaling the width of 3 by itself would give 5 and leave a gap.
        QRect rect(units.x(r.left), units.y(r.top), units.x(r.right) - units.x(r.left),
                   units.y(r.bottom) - units.y(r.top));
        if (control.kind == ControlKind::ComboBox && (control.style & 0x3) != CBS_SIMPLE)
            rect.setHeight(std::min(rect.height(), widgets[i]->sizeHint().height()));
        controls.push_back(&control);
        rects.push_back(rect);
    }
    QSize size(units.x(dialog.size.cx), units.y(dialog.size.cy));
    // Widths go first, because the height a wrapping label needs depends on its final width.
    growAlong(true, controls, widgets, rects, size, units.x(2));
    growAlong(false, controls, widgets, rects, size, units.y(2));
    for (std::size_t i = 0; i < widgets.size(); ++i)
        widgets[i]->setGeometry(rects[i]);
    return size;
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
    // Halving after adding one rounds to the nearest pixel: a total of 338 gives 13 per letter
    // pair, and (13 + 1) / 2 makes 7 out of an average of 6.5.
    return DialogUnits{(width / 26 + 1) / 2, metrics.height()};
}

// Packs the width into the low word and the height into the high word, so 7 by 16 gives
// 0x00100007. The units are those of the application's font and can differ from those of a
// template with its own font.
DWORD GetDialogBaseUnits() {
    const DialogUnits units = DialogBuilder::unitsOf(QApplication::font());
    return DWORD(units.baseX & 0xFFFF) | (DWORD(units.baseY & 0xFFFF) << 16);
}

QSize DialogBuilder::build(const DialogTemplate& dialog, QWidget* container, CWnd& owner) {
    const QFont font = templateFont(dialog);
    // Set before the children exist, so that they inherit it and their texts are measured in the
    // same font the units come from.
    container->setFont(font);
    const DialogUnits units = unitsOf(font);

    std::vector<QWidget*> widgets;
    std::vector<CWnd*> wrappers;
    for (const ControlTemplate& control : dialog.controls) {
        CWnd* wrapper = ControlFactory::create(control, container).release();
        // Ownership passes to owner here. The pointer is taken again from the result, and the
        // later steps use only that one.
        wrapper = owner.adoptChildForBuilder(std::unique_ptr<CWnd>(wrapper));
        widgets.push_back(wrapper->widget());
        wrappers.push_back(wrapper);
    }
    QSize placedSize;
    if (dialog.positioned())
        placedSize = placeControls(dialog, widgets, units);

    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& control = dialog.controls[i];
        // A label's mnemonic moves the focus to the control after it, as in Windows.
        if (control.kind == ControlKind::Static && !(control.style & SS_NOPREFIX) &&
            hasMnemonic(QString::fromStdWString(control.text))) {
            for (std::size_t k = i + 1; k < dialog.controls.size(); ++k) {
                // Labels and widgets that cannot take the focus are passed over. If nothing
                // suitable follows, the label gets no buddy and its text stays as created.
                if (widgets[k]->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(widgets[k])) {
                    static_cast<QLabel*>(widgets[i])->setBuddy(widgets[k]);
                    // A QLabel treats "&" as a shortcut mark only while it has a buddy, so the
                    // text is applied again after the buddy is set.
                    ControlFactory::setStaticText(widgets[i], control.text);
                    break;
                }
            }
        }
        // The buddy is the control just before the spin in the template, so the order of the lines
        // matters; a spin that comes first gets none.
        if (control.kind == ControlKind::Spin && (control.style & UDS_AUTOBUDDY) && i > 0)
            static_cast<CSpinButtonCtrl*>(wrappers[i])->SetBuddy(wrappers[i - 1]);
    }

    if (dialog.positioned()) {
        // Group boxes frame the controls; they must not cover them.
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            if (qobject_cast<QGroupBox*>(widgets[i]))
                widgets[i]->lower();
        }
        container->setFixedSize(placedSize);
        return placedSize;
    }
    layOut(dialog, widgets, container, units);
    // No fixed size is set on this path; the result is what the layout asks for.
    return container->sizeHint();
}

} // namespace platform::ui
