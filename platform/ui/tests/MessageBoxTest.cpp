/*
 * Checks the platform's message boxes and file dialogs in two ways. Where only the request and its
 * result matter, a ScopedModalHook stands in for the dialog, records or checks the ModalRequest
 * and gives the answer. Where the real window matters, a QTimer is set up before the blocking
 * call, fires inside the dialog's own event loop, reads what is shown and closes the dialog so
 * that the call returns. Two tests also switch the shared language override before they open
 * anything, since the expected texts depend on it. The last test opens no dialog and only converts
 * filter strings.
 */
#include "platform/ui/MessageBox.h"

#include "platform/system/Resources.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/UserLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace platform::ui {
namespace {

TEST(MessageBoxTest, HookAnswersWithTheResult) {
    // Declared before the hook, which captures it by reference; the request is copied out so that
    // it can be checked after the call has returned.
    ModalRequest seen;
    ScopedModalHook hook([&](ModalRequest& request) {
        seen = request;
        return IDNO;
    });
    // The call passes the number 200 and no text, so the text seen below shows that the number was
    // turned into its string.
    EXPECT_EQ(AfxMessageBox(200, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen.kind, ModalKind::MessageBox);
    EXPECT_EQ(seen.text, L"Remove the user?");
    EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(seen.caption.empty());
}

// The boxes' buttons and the month names are the user's language's, not Qt's English or the C
// locale's: a real box is shown and answered through its translated No.
TEST(MessageBoxTest, ButtonsAndMonthNamesFollowTheUsersLanguage) {
    struct Case {
        const char* language;
        std::vector<QString> buttons; // Yes, No, Cancel
        const wchar_t* january;
        const wchar_t* december;
    } const cases[] = {
        {"en", {"&Yes", "&No", "Cancel"}, L"January", L"December"},
        {"ru", {"&Да", "&Нет", "Отмена"}, L"Январь", L"Декабрь"},
        {"fr", {"&Oui", "&Non", "Annuler"}, L"Janvier", L"Décembre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        resources::setLanguageOverride(c.language);
        std::vector<QString> seen;
        QTimer answer;
        // Repeats until the box is really visible, since an early tick may find no box yet.
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the click, so that a later tick cannot collect the button texts a
            // second time.
            answer.stop();
            QAbstractButton* no = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                seen.push_back(button->text());
                // Index 1 is the No text, so the order of each case's list matters here, though
                // not in the sorted comparison below.
                if (button->text() == c.buttons[1])
                    no = button;
            }
            // Without a button of that text the box is still closed, so a missing translation
            // fails the comparison below instead of leaving the call waiting.
            if (no)
                no->click();
            else
                box->reject();
        });
        answer.start();
        EXPECT_EQ(messageBox(nullptr, L"Save?", L"Test", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
        // Both lists are sorted because the order of a box's buttons follows the platform's style;
        // only the texts count.
        std::sort(seen.begin(), seen.end());
        std::vector<QString> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(monthName(1), c.january);
        EXPECT_EQ(monthName(12), c.december);
        // Months count from 1, and a number past 12 gives an empty name.
        EXPECT_EQ(monthName(13), L"");
    }
}

// A box with a short text under a longer title is wide enough for the whole title beside a window
// manager's icon and three buttons in its title bar.
TEST(MessageBoxTest, AShortTextLeavesTheTitleWhole) {
    for (const wchar_t* text : {L"Порт не выбран.", L"No."}) {
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            box->reject();
        });
        const std::wstring title = L"ORVANTA Viscometer Suite";
        messageBox(nullptr, text, title, MB_OK | MB_ICONEXCLAMATION);
        // The title is measured in the font Qt holds for such title bars, made bold, and 100
        // pixels are added for the icon and buttons: a title 180 pixels wide needs a box of at
        // least 280.
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const int titleWidth = QFontMetrics(font).horizontalAdvance(QString::fromStdWString(title));
        EXPECT_GE(width, titleWidth + 100) << QString::fromStdWString(text).toStdString();
    }
}

TEST(MessageBoxTest, FileDialogTakesTheHooksChoiceWithTheDefaultExtension) {
    ScopedModalHook hook([](ModalRequest& request) {
        EXPECT_EQ(request.kind, ModalKind::FileDialog);
        EXPECT_EQ(request.flags, 0u); // save
        // Has no extension, so the dialog must add one: the result ends in ".TXT", spelled as the
        // constructor's argument and not as the filter's "*.txt".
        request.path = L"/tmp/records";
        return IDOK;
    });
    CFileDialog dialog(false, L"TXT", {}, OFN_HIDEREADONLY,
                       L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), L"/tmp/records.TXT");
    EXPECT_EQ(dialog.GetFileTitle(), L"records");
}

// The file dialog is Qt's own: it speaks the user's language, as the program's own dialogs do.
TEST(MessageBoxTest, TheFileDialogSpeaksTheUsersLanguage) {
    const struct {
        const char* language;
        const char* lookIn; // the label of the folder list
        const char* folder; // the kind of a folder in its list, which Qt's own translations lack
    } cases[] = {{"ru", "Перейти к:", "Папка"}, {"fr", "Voir dans :", "Dossier"}, {"en", "Look in:", "Folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        resources::setLanguageOverride(c.language);
        QString shown, folderKind;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = dialog->labelText(QFileDialog::LookIn);
            // The model's icon provider names the kind of a file; it is asked about the temporary
            // folder, a folder that exists. If no model is found, folderKind stays empty and the
            // comparison fails.
            if (auto* files = dialog->findChild<QFileSystemModel*>(); files && files->iconProvider())
                folderKind = files->iconProvider()->type(QFileInfo(QDir::tempPath()));
            // Keeps one picture for each language, such as file_dialog.ru.png.
            dialog->grab().save(QString::fromStdString(std::string(ORVANTA_ARTIFACT_DIR "/file_dialog.") + c.language +
                                                       ".png"));
            dialog->reject();
        });
        CFileDialog dialog(true, L"MDB", {}, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"Databases (*.mdb)|*.mdb||");
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(shown.toStdString(), c.lookIn);
        EXPECT_EQ(folderKind.toStdString(), c.folder);
    }
    resources::setLanguageOverride("");
}

TEST(MessageBoxTest, WindowsFiltersBecomeQtFilters) {
    // Each description is followed by its pattern in parentheses, even when it already shows one,
    // hence "(*.txt)" twice. "*.*" becomes "*", which also matches names without a dot.
    EXPECT_EQ(CFileDialog::qtFilter(L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
              L"Text Files (*.txt) (*.txt);;All Files (*.*) (*)");
    // Several patterns of one entry are split by semicolons in the Windows form and by spaces in
    // Qt's.
    EXPECT_EQ(CFileDialog::qtFilter(L"Settings|*.hvx;*.csv||"), L"Settings (*.hvx *.csv)");
    EXPECT_EQ(CFileDialog::qtFilter(L""), L"");
}

} // namespace
} // namespace platform::ui
