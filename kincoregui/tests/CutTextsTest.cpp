// The cut-text check the family window tests use: each kind of control it measures is found cut when
// its text does not fit, and left alone when it does.
#include "kincoregui/tests/CutTexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

TEST(CutTextsTest, EachKindOfControlIsFoundCutOnlyWhenItsTextDoesNotFit) {
    const QString text = QString::fromUtf8("Максимальное время опорожнения колбы (с) :");
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const Case cases[] = {
        {"label", [&](QWidget* parent) { auto* w = new QLabel(text, parent); w->setWordWrap(true); return w; }},
        {"push button", [&](QWidget* parent) { return new QPushButton(text, parent); }},
        {"check box", [&](QWidget* parent) { return new QCheckBox(text, parent); }},
        {"radio button", [&](QWidget* parent) { return new QRadioButton(text, parent); }},
        {"group title", [&](QWidget* parent) { return new QGroupBox(text, parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QWidget* control = c.make(&window);
        // Wrapping labels and group boxes ask for less than their text's width.
        const int fitting = std::max(control->sizeHint().width(), control->fontMetrics().horizontalAdvance(text) + 20);
        const int lineHeight = control->fontMetrics().height() + 6;
        control->setGeometry(0, 0, fitting, lineHeight);
        window.resize(fitting + 10, 3 * lineHeight);
        EXPECT_EQ(guitest::cutTexts(&window), std::vector<std::string>{});
        // Narrower by a third: one line of room, wrapping or not, shows only part of the text.
        control->setGeometry(0, 0, fitting * 2 / 3, lineHeight);
        EXPECT_EQ(guitest::cutTexts(&window).size(), 1u);
        // As wide as it needs but lower than a line.
        control->setGeometry(0, 0, fitting, control->fontMetrics().height() / 2);
        if (std::string(c.name) != "group title")
            EXPECT_EQ(guitest::cutTexts(&window).size(), 1u);
        // Hidden controls are not looked at.
        control->hide();
        EXPECT_EQ(guitest::cutTexts(&window), std::vector<std::string>{});
    }
}

TEST(CutTextsTest, AWrappingLabelWithRoomForItsLinesFits) {
    QWidget window;
    auto* label = new QLabel(QString::fromUtf8("Установите пустую кювету в позицию 1 и нажмите кнопку «Пуск», "
                                               "чтобы обучить датчики трубки."),
                             &window);
    label->setWordWrap(true);
    const int width = label->fontMetrics().horizontalAdvance(label->text()) / 2 + 20;
    label->setGeometry(0, 0, width, label->heightForWidth(width));
    window.resize(width, 200);
    EXPECT_EQ(guitest::cutTexts(&window), std::vector<std::string>{});
    label->resize(width, label->heightForWidth(width) - label->fontMetrics().lineSpacing());
    EXPECT_EQ(guitest::cutTexts(&window).size(), 1u);
}

} // namespace
