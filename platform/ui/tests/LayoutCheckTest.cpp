// The check picture tests make: a control outside its parent or a one-line text wider than its
// control, or a wrapped label too low for its lines, is named; a window laid out with room to spare,
// hidden controls and wrapped labels with room pass.
#include "platform/ui/tests/LayoutCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::ui::test {
namespace {

TEST(LayoutCheckTest, NamesControlsOutsideTheirParentAndCutTexts) {
    QWidget window;
    window.resize(300, 200);
    const QString longText = QStringLiteral("A label much longer than its control");
    auto* fits = new QLabel(QStringLiteral("&Fits"), &window);
    fits->setGeometry(10, 10, 200, 20);
    auto* cut = new QLabel(longText, &window);
    cut->setGeometry(10, 40, 60, 20);
    auto* outside = new QPushButton(QStringLiteral("OK"), &window);
    outside->setGeometry(260, 170, 80, 24);
    auto* box = new QCheckBox(QStringLiteral("Checked"), &window);
    // The text would fit, the box beside it does not.
    box->setGeometry(10, 70, box->fontMetrics().horizontalAdvance(QStringLiteral("Checked")) + 2, 20);
    auto* wrapped = new QLabel(longText, &window);
    wrapped->setWordWrap(true);
    wrapped->setGeometry(10, 100, 120, 90);
    auto* tooLow = new QLabel(QStringLiteral("Lines that wrap need height"), &window);
    tooLow->setWordWrap(true);
    tooLow->setGeometry(150, 40, tooLow->fontMetrics().horizontalAdvance(QStringLiteral("Lines that wrap")),
                        tooLow->fontMetrics().height());
    auto* hidden = new QLabel(longText, &window);
    hidden->setGeometry(10, 160, 20, 20);
    hidden->hide();

    const std::vector<std::string> faults = layoutFaults(&window);
    const auto named = [&](const std::string& control, const std::string& fault) {
        return std::count_if(faults.begin(), faults.end(), [&](const std::string& line) {
            return line.rfind(control, 0) == 0 && line.find(fault) != std::string::npos;
        });
    };
    EXPECT_EQ(faults.size(), 4u) << ::testing::PrintToString(faults);
    EXPECT_EQ(named("QLabel \"A label much", "is cut"), 1);
    EXPECT_EQ(named("QPushButton \"OK\"", "lies outside its parent"), 1);
    EXPECT_EQ(named("QCheckBox \"Checked\"", "is cut"), 1);
    EXPECT_EQ(named("QLabel \"Lines that wrap", "lines need"), 1);
    EXPECT_FALSE(wellLaidOut(&window));

    cut->setGeometry(10, 40, 280, 20);
    outside->move(200, 170);
    box->resize(200, 20);
    tooLow->resize(tooLow->width(), 3 * tooLow->fontMetrics().lineSpacing());
    EXPECT_TRUE(wellLaidOut(&window));
}

} // namespace
} // namespace platform::ui::test
