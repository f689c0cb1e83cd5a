#pragma once

// What a picture of a window is for: each shown control lies inside its parent, and no text of a
// label, button, check box, radio button or tab is cut. layoutFaults names each fault, one a line;
// a test checks EXPECT_TRUE(wellLaidOut(widget)) beside the picture it saves.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui::test {

// The text as drawn: "&&" is an ampersand, a single '&' marks the mnemonic.
inline QString drawnText(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Why a control's text does not show whole, or nothing when it does: a line (a word, where the
// label wraps) wider than the room beside what the control draws with it, or a wrapped label
// whose lines need more height than it has. Pictures and rich texts are not judged.
inline std::string textFault(const QWidget* control) {
    const QStyle* style = control->style();
    const QFontMetrics metrics = control->fontMetrics();
    const auto tooWide = [](int needed, int room) {
        return "is cut: " + std::to_string(needed) + " pixels in " + std::to_string(room);
    };
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        const QString text = drawnText(label->text());
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return {};
        const int room =
            label->contentsRect().width() - 2 * label->margin() - (label->indent() > 0 ? label->indent() : 0);
        bool wraps = false;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (metrics.horizontalAdvance(line) <= room)
                continue;
            if (!label->wordWrap())
                return tooWide(metrics.horizontalAdvance(line), room);
            wraps = true;
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (metrics.horizontalAdvance(word) > room)
                    return tooWide(metrics.horizontalAdvance(word), room);
        }
        if (wraps && label->heightForWidth(label->width()) > label->height())
            return "is cut: its lines need " + std::to_string(label->heightForWidth(label->width())) +
                   " pixels of height in " + std::to_string(label->height());
        return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const QString text = drawnText(button->text());
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            return {};
        int needed = metrics.horizontalAdvance(text);
        if (qobject_cast<const QCheckBox*>(button))
            needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                      style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else if (qobject_cast<const QRadioButton*>(button))
            needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                      style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
        else if (qobject_cast<const QPushButton*>(button))
            needed += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        return needed > button->width() ? tooWide(needed, button->width()) : std::string();
    }
    return {};
}

inline std::string controlName(const QWidget* control) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    return std::string(control->metaObject()->className()) + " \"" + drawnText(text).left(32).toStdString() +
           "\"";
}

// The faults of the window's shown controls: one lying (partly) outside its parent, a text that
// does not show whole, a tab narrower than its title.
inline std::vector<std::string> layoutFaults(QWidget* window) {
    std::vector<std::string> faults;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->isWindow() || control->size().isEmpty())
            continue;
        QWidget* parent = control->parentWidget();
        // Controls only: the parts of a control (scroll bars, viewports, the edit of a spin box) are its own.
        const bool isControl =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control) ||
            qobject_cast<QTabBar*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractScrollArea*>(control) ||
            qobject_cast<QGroupBox*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
            qobject_cast<QProgressBar*>(control);
        if (!isControl)
            continue;
        if (parent && !parent->rect().contains(control->geometry()))
            faults.push_back(controlName(control) + " lies outside its parent");
        if (const std::string fault = textFault(control); !fault.empty())
            faults.push_back(controlName(control) + " " + fault);
        if (const auto* tabs = qobject_cast<QTabBar*>(control))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabRect(i).width() <
                    tabs->fontMetrics().horizontalAdvance(drawnText(tabs->tabText(i))))
                    faults.push_back("tab \"" + drawnText(tabs->tabText(i)).toStdString() + "\" is cut");
    }
    return faults;
}

inline ::testing::AssertionResult wellLaidOut(QWidget* window) {
    if (!window)
        return ::testing::AssertionFailure() << "no window";
    const std::vector<std::string> faults = layoutFaults(window);
    if (faults.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (const std::string& fault : faults)
        result << fault << "\n";
    return result;
}

} // namespace platform::ui::test
