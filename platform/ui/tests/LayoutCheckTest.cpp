// The check picture tests make, on the controls a test chooses: a control outside its window, a
// one-line text wider than its control, a wrapped label too low for its lines or narrower than a
// word, a group title or a tab title wider than its room, is named; laid out with room to spare,
// and hidden, they pass.
#include "platform/ui/TestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::ui {
namespace {

TEST(LayoutCheckTest, NamesControlsOutsideTheirWindowAndCutTexts) {
    QWidget window;
    window.resize(450, 300);
    const QString longText = QStringLiteral("A label much longer than its control");
    auto* fits = new QLabel(QStringLiteral("&Fits"), &window);
    fits->setGeometry(10, 10, 200, 20);
    auto* cut = new QLabel(longText, &window);
    cut->setGeometry(10, 40, 60, 20);
    auto* outside = new QPushButton(QStringLiteral("OK"), &window);
    outside->setGeometry(400, 270, 80, 24);
    auto* box = new QCheckBox(QStringLiteral("Checked"), &window);
    // The text would fit, the box beside it does not.
    box->setGeometry(10, 70, box->fontMetrics().horizontalAdvance(QStringLiteral("Checked")) + 2, 20);
    auto* wrapped = new QLabel(longText, &window);
    wrapped->setWordWrap(true);
    wrapped->setGeometry(10, 100, 120, 90);
    auto* tooLow = new QLabel(QStringLiteral("Lines that wrap need height"), &window);
    tooLow->setWordWrap(true);
    tooLow->setGeometry(220, 70, tooLow->fontMetrics().horizontalAdvance(QStringLiteral("Lines that wrap")),
                        tooLow->fontMetrics().height());
    // High enough for its lines, but its long word is wider than it.
    auto* narrow = new QLabel(QStringLiteral("A Viscometer"), &window);
    narrow->setWordWrap(true);
    narrow->setGeometry(150, 130, narrow->fontMetrics().horizontalAdvance(QStringLiteral("Viscom")),
                        5 * narrow->fontMetrics().lineSpacing());
    auto* group = new QGroupBox(QStringLiteral("Bath temperature"), &window);
    group->setGeometry(260, 130, group->minimumSizeHint().width() - 1, 60);
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("General"));
    tabs->addTab(QStringLiteral("Calibration of the tubes"));
    tabs->setElideMode(Qt::ElideRight);
    tabs->setUsesScrollButtons(false);
    tabs->setGeometry(10, 230, 120, 30);
    auto* hidden = new QLabel(longText, &window);
    hidden->setGeometry(10, 160, 20, 20);
    hidden->hide();
    const std::vector<QWidget*> controls{fits,   cut,    outside, box,  wrapped,
                                         tooLow, narrow, group,   tabs, hidden};

    const std::vector<std::string> faults = layoutFaults(&window, controls);
    const auto named = [&](const std::string& control, const std::string& fault) {
        return std::count_if(faults.begin(), faults.end(), [&](const std::string& line) {
            return line.starts_with("control 0 \"" + control) && line.ends_with(fault);
        });
    };
    EXPECT_EQ(faults.size(), 7u) << ::testing::PrintToString(faults);
    EXPECT_EQ(named("A label much", "is cut"), 1);
    EXPECT_EQ(named("OK\"", "reaches out of its window"), 1);
    EXPECT_EQ(named("Checked\"", "is cut"), 1);
    EXPECT_EQ(named("Lines that wrap", "is cut"), 1);
    EXPECT_EQ(named("A Viscometer\"", "is cut"), 1);
    EXPECT_EQ(named("Bath temperature\"", "is cut"), 1);
    EXPECT_EQ(named("Calibration of the tubes\"", "is cut"), 1);

    cut->setGeometry(10, 40, 380, 20);
    outside->move(300, 270);
    box->resize(200, 20);
    tooLow->resize(tooLow->width(), 3 * tooLow->fontMetrics().lineSpacing());
    narrow->resize(2 * narrow->width(), narrow->height());
    group->resize(group->minimumSizeHint().width(), 60);
    tabs->setTabText(1, QStringLiteral("Tubes"));
    EXPECT_EQ(layoutFaults(&window, controls), std::vector<std::string>{});
}

} // namespace
} // namespace platform::ui
