#pragma once

// What a picture test looks at besides the picture: each shown control inside the window that holds
// it and on no other (a group box holds what lies inside its frame), and no text wider or, wrapped,
// taller than its control. Each fault comes back as a line that names the control by its text.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <string>
#include <vector>

namespace MINI_LX::test {

// The text as shown: a single '&' marks the next character's key, "&&" shows one.
inline QString ShownText(const QWidget& control) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(&control))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(&control))
        text = button->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(&control))
        text = box->title();
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

inline std::string ControlName(const QWidget& control) {
    return "\"" + ShownText(control).left(32).toStdString() + "\" (" + control.metaObject()->className() +
           ")";
}

// Whether the control's whole text shows.
inline bool TextFits(const QWidget& control) {
    const QString text = ShownText(control);
    if (text.isEmpty())
        return true;
    const QFontMetrics metrics = control.fontMetrics();
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control))
        return control.sizeHint().width() <= control.width();
    if (qobject_cast<const QPushButton*>(&control))
        return metrics.horizontalAdvance(text) + 4 <= control.width();
    if (qobject_cast<const QGroupBox*>(&control))
        return metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth() <= control.width();
    auto* label = qobject_cast<const QLabel*>(&control);
    if (!label)
        return true;
    // Wrapped at the room's width, as a static is painted, the text must stay inside the room.
    const QRect room = label->contentsRect();
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 1 << 16), int(label->alignment()) | Qt::TextWordWrap, text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The faults among the controls, all children of one window.
inline std::vector<std::string> PictureFaults(const std::vector<QWidget*>& controls) {
    std::vector<std::string> faults;
    std::vector<QWidget*> shown;
    for (QWidget* control : controls)
        if (control && !control->isHidden())
            shown.push_back(control);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget& a = *shown[i];
        if (!QRect(QPoint(0, 0), a.parentWidget()->size()).contains(a.geometry()))
            faults.push_back(ControlName(a) + " lies outside its window");
        if (!TextFits(a))
            faults.push_back(ControlName(a) + " is cut");
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget& b = *shown[j];
            if (!a.geometry().intersects(b.geometry()))
                continue;
            if ((qobject_cast<const QGroupBox*>(&a) && a.geometry().contains(b.geometry())) ||
                (qobject_cast<const QGroupBox*>(&b) && b.geometry().contains(a.geometry())))
                continue;
            faults.push_back(ControlName(a) + " and " + ControlName(b) + " overlap");
        }
    }
    return faults;
}

// The faults among every control of the window.
inline std::vector<std::string> PictureFaults(const QWidget& window) {
    const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return PictureFaults(std::vector<QWidget*>(controls.begin(), controls.end()));
}

} // namespace MINI_LX::test
