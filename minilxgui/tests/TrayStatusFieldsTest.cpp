// The tray status bar's template in each language: its text fields, which the bar draws in the
// system font inside a sunken edge of two pixels, hold a whole line of that font, descenders
// included, and so does the "Tray Status" heading in its own font.

#include "minilxgui/ModuleResources.h"
#include "platform/system/Resources.h"
#include "platform/ui/CDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;

constexpr ui::UINT kTrayStatusBarTemplate = 103;

TEST(TrayStatusFieldsTest, EachFieldHoldsALineOfTextWithItsDescenders) {
    constexpr int kEdge = 2;
    const int line = QFontMetrics(QApplication::font()).height();
    const struct {
        const char* language;
        QString heading;
    } cases[] = {{"en", QStringLiteral("Tray Status")}, {"ru", QStringLiteral("Состояние лотка")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        ui::CDialog bar(kTrayStatusBarTemplate);
        {
            ModuleResourceScope resources;
            ASSERT_TRUE(bar.Create(kTrayStatusBarTemplate));
        }
        for (int id : {7034, 1156, 7029, 7032, 7033}) {
            ui::CWnd* field = bar.GetDlgItem(id);
            ASSERT_NE(field, nullptr) << id;
            EXPECT_GE(field->widget()->height() - 2 * kEdge, line) << id;
        }
        QLabel* heading = nullptr;
        for (QLabel* label : bar.widget()->findChildren<QLabel*>())
            if (label->text() == c.heading)
                heading = label;
        ASSERT_NE(heading, nullptr);
        EXPECT_GE(heading->contentsRect().height(), QFontMetrics(heading->font()).height());
        bar.DestroyWindow();
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace MINI_LX
