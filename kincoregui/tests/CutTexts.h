#pragma once

// The texts a user would see cut in a window, whatever built it (a template, a view's code, a text
// set after the layout): every visible label, push button, check box, radio button and group title
// measured with its own font against the room its control gives it. Translations are longer than
// the English texts the windows were first laid out for, so the family tests run it in each language.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace guitest {

// The text as shown: "&&" a single ampersand, any other '&' the mnemonic's mark.
inline QString shownText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

inline int widestLine(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(u'\n'))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// One line per cut text: the control's kind, its text, and the room it needed and had.
inline std::vector<std::string> cutTexts(QWidget* window) {
    std::vector<std::string> faults;
    const auto fault = [&](const char* kind, const QString& text, QSize needed, QSize room) {
        faults.push_back(std::string(kind) + " \"" + text.toStdString() + "\" needs " + std::to_string(needed.width()) +
                         "x" + std::to_string(needed.height()) + ", has " + std::to_string(room.width()) + "x" +
                         std::to_string(room.height()));
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0)
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            // A label shows its mnemonic's mark only with a buddy; the layer takes it out otherwise.
            const QString text = label->buddy() ? shownText(label->text()) : label->text();
            const int margin = label->margin();
            const QRect room = label->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
            // Labels wrap: one with room for a single line shows the rest of a long text nowhere.
            const bool oneLine = room.height() < 2 * metrics.lineSpacing();
            const QSize needed = oneLine ? QSize(widestLine(metrics, text), metrics.height() * int(text.count(u'\n') + 1))
                                         : QSize(room.width(), label->heightForWidth(label->width()));
            if (needed.width() > room.width() || needed.height() > (oneLine ? room.height() : label->height()))
                fault("label", text, needed, room.size());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            const QString text = shownText(button->text());
            QSize needed(widestLine(metrics, text), metrics.height());
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
                // The mark and its spacing come before the text.
                needed = button->sizeHint();
                needed.setHeight(metrics.height() * int(text.count(u'\n') + 1));
            } else if (qobject_cast<QPushButton*>(button)) {
                needed.rwidth() += 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            } else {
                continue;
            }
            if (needed.width() > button->width() || needed.height() > button->height())
                fault("button", text, needed, button->size());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty())
                continue;
            const QString text = shownText(group->title());
            const QSize needed(metrics.horizontalAdvance(text), metrics.height());
            if (needed.width() > group->width())
                fault("group", text, needed, group->size());
        }
    }
    return faults;
}

} // namespace guitest
