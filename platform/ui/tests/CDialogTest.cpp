/*
 * Drives real dialogs through DoModal with a scripted user. The hook is called once a round while
 * the dialog exists: it inspects and changes the controls, then returns the id of the button to
 * press. If the dialog refuses to close, as SaveDialog does on an empty name, the hook is called
 * again with the next round number. Checks on controls therefore sit inside the hook, and those on
 * what the dialog object kept come after DoModal, when the widgets are gone.
 */
#include "platform/ui/CDialog.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CStatic.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

std::wstring trimmed(const std::wstring& text) {
    return QString::fromStdWString(text).trimmed().toStdWString();
}

// Dialog 100 as the suite writes a dialog: handlers registered in the constructor, the list filled
// in OnInitDialog, OnOK refusing an empty name.
class SaveDialog : public CDialog {
public:
    SaveDialog() : CDialog(100) {
        onCommand(1018, [this] { ++deletes; });
        onControl(1038, LBN_SELCHANGE, [this] {
            auto* list = GetDlgItemAs<CListBox>(1038);
            SetDlgItemText(1000, list->GetText(list->GetCurSel()));
        });
    }

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        ++initialised;
        GetDlgItemAs<CEdit>(1000)->LimitText(15);
        auto* list = GetDlgItemAs<CListBox>(1038);
        list->AddString(L"beta");
        list->AddString(L"Alpha");
        return true;
    }

    void OnOK() override {
        // Trimmed before the test for emptiness, so a name of three spaces counts as empty and is
        // refused.
        saved = trimmed(GetDlgItemText(1000));
        if (saved.empty())
            return; // stays open
        // The base call ends the dialog; saved is already set by then, which lets a caller read it
        // after the widgets are gone.
        CDialog::OnOK();
    }

    int initialised = 0;
    int deletes = 0;
    std::wstring saved;
};

// Round 0 leaves three spaces in the name and presses OK, which OnOK refuses; round 1 enters "
// Gamma ", which is saved as "Gamma" and closes the dialog.
TEST(CDialogTest, PositionedDialogRunsItsLogicAndReturnsTheScriptedResult) {
    SaveDialog dialog;
    std::vector<int> rounds;
    ScopedModalHook hook([&](ModalRequest& request) {
        EXPECT_EQ(request.kind, ModalKind::Dialog);
        EXPECT_EQ(request.templateId, 100u);
        EXPECT_EQ(request.window, &dialog);
        rounds.push_back(request.round);
        if (request.round == 0) {
            // Controls by id, of the kinds the template names, placed in dialog units of its font.
            auto* edit = dialog.GetDlgItemAs<CEdit>(1000);
            auto* list = dialog.GetDlgItemAs<CListBox>(1038);
            EXPECT_NE(dialog.GetDlgItemAs<CButton>(IDOK), nullptr);
            EXPECT_EQ(dialog.GetDlgItem(999), nullptr);
            EXPECT_EQ(dialog.GetWindowText(), L"Save Configuration");
            EXPECT_EQ(edit->GetLimitText(), 15);
            EXPECT_EQ(list->GetText(0), L"Alpha");
            EXPECT_EQ(list->GetText(1), L"beta");

            const QFontMetrics metrics(dialog.widget()->font());
            // The mean width of the 52 letters, rounded: a total of 400 pixels gives 400 / 26 =
            // 15, and (15 + 1) / 2 = 8.
            const int baseX =
                (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) /
                2;
            const int baseY = metrics.height();
            // A dialog unit is a quarter of baseX across and an eighth of baseY down; adding 2 or
            // 4 rounds to the nearest pixel. With baseX 8, x is (7 * 8 + 2) / 4 = 14.
            EXPECT_EQ(edit->widget()->x(), (7 * baseX + 2) / 4);
            EXPECT_EQ(edit->widget()->y(), (17 * baseY + 4) / 8);
            EXPECT_EQ(dialog.widget()->width(), (186 * baseX + 2) / 4);

            dialog.PressButton(1018);
            list->SetCurSel(1); // programmatic: no notification
            // Had the list notified, its handler would have copied "beta" into the field.
            EXPECT_EQ(dialog.GetDlgItemText(1000), L"");
            dialog.SetDlgItemText(1000, L"   ");
            return IDOK; // refused: the name is empty
        }
        dialog.SetDlgItemText(1000, L"  Gamma ");
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(rounds, (std::vector<int>{0, 1}));
    EXPECT_EQ(dialog.initialised, 1);
    EXPECT_EQ(dialog.deletes, 1);
    EXPECT_EQ(dialog.saved, L"Gamma");
    EXPECT_EQ(dialog.widget(), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(1000), nullptr);
}

TEST(CDialogTest, AutomaticLayoutPutsLabelsBesideFieldsAndButtonsBelow) {
    CDialog dialog(101);
    ScopedModalHook hook([&](ModalRequest& request) -> int {
        CWnd* label = nullptr;
        // The label is found by its text, "&" included. Children that are not widgets are passed
        // over before the cast.
        for (QObject* child : dialog.widget()->children()) {
            if (auto* wnd = child->isWidgetType() ? CWnd::FromWidget(static_cast<QWidget*>(child)) : nullptr;
                wnd && wnd->GetWindowText() == L"Select a &Port :")
                label = wnd;
        }
        EXPECT_NE(label, nullptr);
        // EXPECT does not leave the hook, so a missing label has to end it here before it is
        // dereferenced.
        if (!label)
            return IDCANCEL;
        QWidget* combo = dialog.GetDlgItem(1005)->widget();
        QWidget* ok = dialog.GetDlgItem(IDOK)->widget();
        dialog.widget()->adjustSize();
        EXPECT_LT(label->widget()->geometry().right(), combo->x());
        // On the same row: the tops may differ, but by less than the combo's height.
        EXPECT_LT(std::abs(label->widget()->y() - combo->y()), combo->height());
        EXPECT_GT(ok->y(), dialog.GetDlgItem(1004)->widget()->geometry().bottom());

        // Radio buttons of one group exclude each other when clicked, not when set.
        dialog.PressButton(1023);
        // The click on 1024 clears 1023; clearing 1024 from code afterwards leaves the group with
        // no button checked.
        dialog.PressButton(1024);
        EXPECT_EQ(dialog.IsDlgButtonChecked(1023), UINT(BST_UNCHECKED));
        EXPECT_EQ(dialog.IsDlgButtonChecked(1024), UINT(BST_CHECKED));
        dialog.CheckDlgButton(1024, BST_UNCHECKED);
        EXPECT_EQ(dialog.IsDlgButtonChecked(1024), UINT(BST_UNCHECKED));

        // An upper-case edit keeps what it is given in upper case.
        dialog.SetDlgItemText(1015, L"c:\\out.txt");
        EXPECT_EQ(dialog.GetDlgItemText(1015), L"C:\\OUT.TXT");

        const QString png = QDir(QDir::tempPath()).filePath("platform_ui_dialog101.png");
        EXPECT_TRUE(saveWindowImage(dialog, png.toStdString()));
        EXPECT_FALSE(QImage(png).isNull());
        QFile::remove(png);
        EXPECT_EQ(request.round, 0);
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(CDialogTest, ComboBoxSearchesAsWindowsDoes) {
    CDialog dialog(101);
    ScopedModalHook hook([&](ModalRequest&) {
        auto* combo = dialog.GetDlgItemAs<CComboBox>(1005);
        for (const wchar_t* port : {L"COM3", L"New File", L"com1"})
            combo->AddString(port);
        EXPECT_EQ(combo->GetCurSel(), CB_ERR); // adding selects nothing
        // Sorted without regard to case: by character code COM3 would come before com1, as
        // capitals have the lower codes.
        EXPECT_EQ(combo->GetLBText(0), L"com1");
        EXPECT_EQ(combo->GetLBText(1), L"COM3");
        struct Case {
            int start;
            const wchar_t* text;
            bool exact;
            int found;
        };
        // The search starts behind the given index and wraps round: from 1, "CO" passes New File
        // at 2 and finds com1 at 0. Start -1 covers the list from its first entry. The exact
        // search wants the whole text, so "new" finds nothing there.
        const Case cases[] = {
            {-1, L"co", false, 0},      {0, L"co", false, 1},       {1, L"CO", false, 0},
            {-1, L"new file", true, 2}, {-1, L"new", true, CB_ERR}, {-1, L"x", false, CB_ERR},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.start << " " << QString::fromWCharArray(c.text).toStdString());
            EXPECT_EQ(c.exact ? combo->FindStringExact(c.start, c.text) : combo->FindString(c.start, c.text),
                      c.found);
        }
        EXPECT_EQ(combo->SelectString(-1, L"n"), 2);
        EXPECT_EQ(combo->GetWindowText(), L"New File");
        return IDCANCEL;
    });
    dialog.DoModal();
}

// The suite's edits replace refused characters by the bell character, which the edit refuses.
class SafeEdit : public CEdit {
protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override {
        if (ch == '-' || ch == '\'')
            ch = 7;
        CEdit::OnChar(ch, repeat, flags);
    }
};

TEST(CDialogTest, SubclassedEditFiltersTypedCharacters) {
    SaveDialog dialog;
    SafeEdit edit;
    ScopedModalHook hook([&](ModalRequest&) {
        // Hands the template's control over to edit, so keys typed into the widget reach
        // SafeEdit::OnChar. It has to happen inside the hook, as the widget exists only while the
        // dialog runs.
        EXPECT_TRUE(edit.SubclassDlgItem(1000, &dialog));
        EXPECT_EQ(CWnd::FromWidget(edit.widget()), &edit);
        QTest::keyClicks(edit.widget(), "A-1'b");
        EXPECT_EQ(edit.GetWindowText(), L"A1b");
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.saved, L"A1b");
    EXPECT_EQ(edit.widget(), nullptr);
}

// Dialog 103 as the suite's pages hold an up-down control: a class of their own subclasses the
// template's control and reads its position on OK.
class PrecisionDialog : public CDialog {
public:
    PrecisionDialog() : CDialog(103) {}

    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        // The member has no control until this call, so range and position are set after it.
        spin.SubclassDlgItem(1017, this);
        spin.SetRange(0, 6);
        spin.SetPos(3);
        return true;
    }

    void OnOK() override {
        taken = spin.GetPos();
        CDialog::OnOK();
    }

    CSpinButtonCtrl spin;
    int taken = -1;
};

// What the user typed into the field, or typed and then stepped with an arrow, is the position the
// dialog's own class reads on OK; the arrows show each step in the field.
TEST(CDialogTest, ASubclassedUpDownControlTakesTheNumberTypedIntoItsField) {
    // "9" lies above the range 0 to 6: the field keeps showing 9 while the position read is 6. "4"
    // with one click up starts from the typed 4, not from the 3 set before, and gives 5.
    const struct {
        const char* typed; // nullptr: nothing typed
        int upClicks;
        int taken;
        const char* shown;
    } cases[] = {{"4", 0, 4, "4"}, {"9", 0, 6, "9"}, {"4", 1, 5, "5"}, {nullptr, 1, 4, "4"}, {nullptr, 0, 3, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed ? c.typed : "-") + " +" + std::to_string(c.upClicks));
        PrecisionDialog dialog;
        ScopedModalHook hook([&](ModalRequest&) {
            auto* field = qobject_cast<QLineEdit*>(dialog.GetDlgItem(1016)->widget());
            EXPECT_EQ(field->text(), QStringLiteral("3"));
            if (c.typed) {
                field->setFocus();
                // Selects the 3 already shown, so that the typed digit replaces it.
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, c.typed);
            }
            // The first button found has to be the up arrow, as the clicks go to arrows[0].
            const QList<QToolButton*> arrows = dialog.spin.widget()->findChildren<QToolButton*>();
            EXPECT_EQ(arrows.size(), 2);
            for (int i = 0; i < c.upClicks && !arrows.isEmpty(); ++i)
                QTest::mouseClick(arrows[0], Qt::LeftButton);
            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
            return IDOK;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.taken, c.taken);
    }
}

// F1 pressed in field 1000 of the dialog has to arrive as one WM_COMMANDHELP at the window in
// m_pMainWnd.
TEST(CDialogTest, F1InADialogAsksTheMainWindow) {
    CWinApp app(L"UI Test");
    struct HelpTarget : CWnd {
        HelpTarget() {
            onMessage(WM_COMMANDHELP, [this](WPARAM, LPARAM) -> LRESULT {
                ++requests;
                return 1;
            });
        }
        int requests = 0;
    } target;
    QWidget targetWidget;
    target.Attach(&targetWidget);
    app.m_pMainWnd = &target;

    SaveDialog dialog;
    ScopedModalHook hook([&](ModalRequest&) {
        QTest::keyClick(dialog.GetDlgItem(1000)->widget(), Qt::Key_F1);
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(target.requests, 1);
    // target is destroyed before app, so the pointer must not be left behind.
    app.m_pMainWnd = nullptr;
}

// Each round is refused for the empty name, so DoModal gives up with an exception instead of
// looping for ever, and still takes the widgets down.
TEST(CDialogTest, ScriptThatNeverClosesTheDialogFails) {
    SaveDialog dialog;
    ScopedModalHook hook([](ModalRequest&) { return IDOK; }); // the name stays empty
    EXPECT_THROW(dialog.DoModal(), std::logic_error);
    EXPECT_EQ(dialog.widget(), nullptr);
}

// The id the hook returns is pressed like a button. Were the press on the disabled 1018 ignored,
// round 1 would cancel normally and no exception would come.
TEST(CDialogTest, PressingADisabledButtonIsAScriptError) {
    SaveDialog dialog;
    ScopedModalHook hook([&](ModalRequest& request) {
        if (request.round == 0) {
            dialog.GetDlgItem(1018)->EnableWindow(false);
            return 1018;
        }
        return IDCANCEL;
    });
    EXPECT_THROW(dialog.DoModal(), std::logic_error);
}

} // namespace
} // namespace platform::ui
