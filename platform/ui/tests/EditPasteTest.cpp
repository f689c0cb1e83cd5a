// Text pasted into a one-line edit meets the same character filter as typed text, by the keyboard,
// the context menu and the middle button; every refused character sounds the refusal beep.
#include "platform/ui/tests/EditTestSupport.h"

#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Refuses the apostrophe and the comma, as the suite's name and identifier boxes refuse them.
class FilteringEdit : public CEdit {
protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override {
        CEdit::OnChar(ch == L'\'' || ch == L',' ? 7u : ch, repeat, flags);
    }
};

TEST(EditPasteTest, PastedTextMeetsTheFilterOfTypedTextAndEveryRefusalSounds) {
    edittest::EditHost<FilteringEdit> host;
    QLineEdit* line = host.line();
    ASSERT_TRUE(line);

    unsigned beeps = beepCount();
    edittest::type(line, L"O'Brien, diesel");
    EXPECT_EQ(host.edit().GetWindowText(), L"OBrien diesel");
    EXPECT_EQ(beepCount(), beeps + 2) << "one beep per refused character";

    const struct {
        const char* how;
        std::function<void()> paste;
    } ways[] = {
        {"Ctrl+V", [&] { QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(line, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"the context menu",
         [&] {
             // The menu runs its own loop: its Paste is chosen once it shows.
             QTimer::singleShot(0, [] {
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 ASSERT_TRUE(menu);
                 for (QAction* action : menu->actions())
                     if (action->text().startsWith(QLineEdit::tr("&Paste")))
                         action->trigger();
                 menu->close();
             });
             emit line->customContextMenuRequested(QPoint(4, 4));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        host.edit().SetWindowText(L"");
        QGuiApplication::clipboard()->setText(QString::fromUtf8("O'Brien, diesel\nsecond line"));
        beeps = beepCount();
        way.paste();
        EXPECT_EQ(host.edit().GetWindowText(), L"OBrien diesel") << "filtered, and one line only";
        EXPECT_EQ(beepCount(), beeps + 2);
    }

    if (QGuiApplication::clipboard()->supportsSelection()) {
        host.edit().SetWindowText(L"");
        QGuiApplication::clipboard()->setText(QStringLiteral("A,B"), QClipboard::Selection);
        QTest::mouseClick(line, Qt::MiddleButton);
        EXPECT_EQ(host.edit().GetWindowText(), L"AB");
    }

    // A read-only edit takes nothing, pasted or typed.
    host.edit().SetWindowText(L"kept");
    host.edit().SetReadOnly(true);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(host.edit().GetWindowText(), L"kept");
}

} // namespace
} // namespace platform::ui
