// List, tree, spin and date controls driven as a user drives them: mouse clicks and keys delivered to the widgets.
#include "platform/ui/CDateTimeCtrl.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

constexpr int kListId = 101;
constexpr int kTreeId = 102;
constexpr int kSliderId = 103;

// Turns each context menu request into the cell under it, so a test can compare cells rather than
// screen points.
class MenuList : public CListCtrl {
public:
    std::vector<std::pair<int, int>> menus; // (row, column) under each context menu point

protected:
    void OnContextMenu(CWnd*, CPoint screen) override {
        // The point travels as an empty rectangle, both corners equal, so that ScreenToClient
        // converts it; its left and top are then the client point HitTest needs.
        CRect point(screen.x, screen.y, screen.x, screen.y);
        ScreenToClient(&point);
        int column = -1;
        const int row = HitTest(CPoint(point.left, point.top), &column);
        menus.emplace_back(row, column);
    }
};

// A frame holding a list and a tree, answering their notifications as the suite's windows do.
class ControlsFrame : public CFrameWnd {
public:
    ControlsFrame() {
        onNotify(kTreeId, TVN_SELCHANGED, [this](NMHDR& header, LRESULT&) {
            const auto& change = reinterpret_cast<NMTREEVIEW&>(header);
            // The selection is read back from the tree while the notification is still being
            // handled, and the item named in the notification is recorded beside it. The two lists
            // agree only if the tree has already moved its selection when it notifies.
            selections.push_back(tree.GetItemText(tree.GetSelectedItem()));
            newItems.push_back(tree.GetItemText(static_cast<HTREEITEM>(change.itemNew)));
        });
        onMessage(WM_HSCROLL, [this](WPARAM wParam, LPARAM from) -> LRESULT {
            // The sender's handle comes in the second parameter; scroll messages from anything but
            // the slider are left out of the record.
            if (from == LPARAM(slider.GetSafeHwnd()))
                scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return 0;
        });
        onNotify(kListId, LVN_ENDLABELEDIT, [this](NMHDR& header, LRESULT& result) {
            const auto& edit = reinterpret_cast<NMLABELEDIT&>(header);
            // The text is absent when the edit was cancelled, so it is tested before each use.
            ended.push_back(edit.text ? *edit.text : L"(cancelled)");
            // Writes the row from inside the notification, before the answer is given, so the list
            // has to cope with a text that changes while the edit is ending.
            if (edit.text && rewrite)
                list.SetItemText(edit.iItem, 0, rewrite->first + *edit.text);
            result = accept ? 1 : 0;
        });
    }

    MenuList list;
    CTreeCtrl tree;
    CSliderCtrl slider;
    std::vector<std::pair<UINT, UINT>> scrolls; // (code, position) of each WM_HSCROLL from the slider
    std::vector<std::wstring> selections;
    std::vector<std::wstring> newItems;
    std::vector<std::wstring> ended;
    std::optional<std::pair<std::wstring, int>> rewrite; // prefix the handler writes before the text
    bool accept = false;
};

// Gives each test a fresh frame with its three controls, shown on screen, because the tests aim
// clicks at real geometry and send keys to live widgets.
class ControlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new ControlsFrame();
        // The frame has to exist before the controls, which are created as its children. A failed
        // ASSERT leaves SetUp at once, and the test body is then not run.
        ASSERT_TRUE(m_frame->LoadFrame(9999));
        ASSERT_TRUE(frame().list.Create(WS_VISIBLE | WS_BORDER | LVS_EDITLABELS, CRect(0, 0, 300, 200), m_frame,
                                        kListId));
        ASSERT_TRUE(frame().tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(310, 0, 600, 200),
                                        m_frame, kTreeId));
        ASSERT_TRUE(frame().slider.Create(WS_VISIBLE | WS_TABSTOP, CRect(0, 210, 300, 240), m_frame, kSliderId));
        m_frame->MoveWindow(0, 0, 640, 300);
        m_frame->ShowWindow(SW_SHOW);
        // Mouse positions and window handles mean something only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame->widget()->windowHandle()));
    }
    void TearDown() override {
        m_frame->DestroyWindow();
        // No event loop runs between tests, so deletions put off with deleteLater are carried out
        // here rather than during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ControlsFrame& frame() { return *m_frame; }
    QTreeWidget* listWidget() { return qobject_cast<QTreeWidget*>(frame().list.widget()); }
    QTreeWidget* treeWidget() { return qobject_cast<QTreeWidget*>(frame().tree.widget()); }
    // The editor is the widget set on the row's first cell. The result is null when the cell has
    // none, which is why callers check it before use.
    QLineEdit* labelEditor(int row) {
        return qobject_cast<QLineEdit*>(listWidget()->indexWidget(listWidget()->model()->index(row, 0)));
    }

    ControlsFrame* m_frame = nullptr;
};

TEST_F(ControlInputTest, ATreeReportsTheNewSelectionToItsParent) {
    CTreeCtrl& tree = frame().tree;
    const HTREEITEM reports = tree.InsertItem(L"Reports");
    tree.InsertItem(L"Error Log", reports);
    tree.InsertItem(L"TLX Analysis", reports);
    // The two children need visible rows: an item under a collapsed parent has no rectangle to
    // click.
    tree.Expand(reports, TVE_EXPAND);
    QTreeWidget* widget = treeWidget();
    // The order goes from child to sibling and then up to the parent, so each click changes the
    // selection and must add exactly one entry.
    for (const char* clicked : {"Error Log", "TLX Analysis", "Reports"}) {
        const QList<QTreeWidgetItem*> found = widget->findItems(clicked, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, widget->visualItemRect(found[0]).center());
    }
    // Each click is told once, and the handler reading the selection finds the item clicked.
    const std::vector<std::wstring> clicked{L"Error Log", L"TLX Analysis", L"Reports"};
    EXPECT_EQ(frame().selections, clicked);
    EXPECT_EQ(frame().newItems, clicked);
}

TEST_F(ControlInputTest, AnEndedLabelEditShowsWhatTheParentDecided) {
    CListCtrl& list = frame().list;
    list.InsertColumn(0, L"Sample", LVCFMT_LEFT, 200);
    // Each case sets the editor's starting text, the keys typed and the handler's behaviour, then
    // gives the text the parent should be told and the text the row should end with.
    const struct {
        std::optional<std::wstring> editorText; // what the editor starts with, when not the row's text
        const char* typed;
        std::optional<std::pair<std::wstring, int>> rewrite;
        bool accept;
        std::wstring reported;
        std::wstring shown;
    } cases[] = {
        // The handler's own text stays although it answers 0 (the list shows what the tray holds).
        {L"OIL-1", "X", std::pair<std::wstring, int>{L"(1) ", 0}, false, L"OIL-1X", L"(1) OIL-1X"},
        {L"OIL-1", "", std::pair<std::wstring, int>{L"(1) ", 0}, false, L"OIL-1", L"(1) OIL-1"},
        // An answer of 1 takes the typed text; 0 without a handler's text keeps the old one.
        {std::nullopt, "Z", std::nullopt, true, L"(1) OIL-1Z", L"(1) OIL-1Z"},
        {std::nullopt, "Z", std::nullopt, false, L"(1) OIL-1Z", L"(1) OIL-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        // Every case starts from the same single row, since the one before may have rewritten it.
        list.DeleteAllItems();
        list.InsertItem(0, L"(1) OIL-1");
        frame().ended.clear();
        frame().rewrite = c.rewrite;
        frame().accept = c.accept;
        ASSERT_TRUE(c.editorText ? list.EditLabel(0, *c.editorText) : list.EditLabel(0));
        QLineEdit* editor = labelEditor(0);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdWString(), c.editorText.value_or(L"(1) OIL-1"));
        // Puts the cursor at the end with nothing selected, so the keys add to the text instead of
        // replacing it: "OIL-1" and "X" give "OIL-1X".
        editor->end(false);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return ends the edit at once.
        EXPECT_FALSE(list.IsEditingLabel());
        EXPECT_EQ(frame().ended, std::vector<std::wstring>{c.reported});
        EXPECT_EQ(list.GetItemText(0, 0), c.shown);
    }
}

// A refused character never shows in the editor, typed or pasted, so what the user sees on Return is
// what the row keeps.
TEST_F(ControlInputTest, TheLabelEditorNeverShowsARefusedCharacter) {
    CListCtrl& list = frame().list;
    list.InsertColumn(0, L"Sample", LVCFMT_LEFT, 200);
    list.DeleteAllItems();
    list.InsertItem(0, L"OIL");
    // Each character of this string is refused on its own: the apostrophe and the comma.
    list.SetLabelEditRefused(L"',");
    frame().ended.clear();
    frame().rewrite.reset();
    frame().accept = true;
    ASSERT_TRUE(list.EditLabel(0));
    QLineEdit* editor = labelEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->end(false);
    QTest::keyClicks(editor, " O'Brien");
    EXPECT_EQ(editor->text().toStdWString(), L"OIL OBrien");
    // Typing at the start shows that dropping a character does not disturb the cursor: of the
    // three keys only A stays, so the cursor stands at 1 and not at the end.
    editor->home(false);
    QTest::keyClicks(editor, "'A,");
    EXPECT_EQ(editor->text().toStdWString(), L"AOIL OBrien");
    EXPECT_EQ(editor->cursorPosition(), 1) << "the cursor stays after what was typed";
    editor->end(false);
    // Of the five characters pasted, the space, 3 and 4 remain, so " 34" is added at the cursor.
    QApplication::clipboard()->setText(QStringLiteral(" 3,'4"));
    editor->paste();
    EXPECT_EQ(editor->text().toStdWString(), L"AOIL OBrien 34");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(frame().ended, std::vector<std::wstring>{L"AOIL OBrien 34"});
    list.SetLabelEditRefused({});
}

// Keys typed after Return, all waiting before the first is handled, reach the list and not the
// editor that Return closed.
TEST_F(ControlInputTest, KeysTypedAfterReturnReachTheList) {
    CListCtrl& list = frame().list;
    list.InsertColumn(0, L"Sample", LVCFMT_LEFT, 200);
    for (const wchar_t* text : {L"OIL-1", L"OIL-2"})
        list.InsertItem(list.GetItemCount(), text);
    frame().ended.clear();
    frame().accept = true;
    QWidget* top = listWidget()->window();
    top->activateWindow();
    // Posted keys go to the window and from there to whichever widget has the focus, so the window
    // must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    listWidget()->setFocus();
    ASSERT_TRUE(list.EditLabel(0));
    ASSERT_NE(labelEditor(0), nullptr);
    labelEditor(0)->end(false);
    // All four keys are queued before any is handled. X belongs to the editor and Return closes
    // it, so Y and Down must find the focus already back on the list.
    postKeys(top->windowHandle(), "X Return Y Down");
    // Handling one event can post others, so the queue is worked through several times before the
    // result is checked.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(frame().ended, std::vector<std::wstring>{L"OIL-1X"});
    EXPECT_FALSE(list.IsEditingLabel());
    EXPECT_EQ(list.GetItemText(0, 0), L"OIL-1X");
    EXPECT_EQ(listWidget()->currentIndex().row(), 1) << "Down moved to the next row";
}

TEST_F(ControlInputTest, ARightClickAsksForTheMenuOfTheRowUnderIt) {
    CListCtrl& list = frame().list;
    list.InsertColumn(0, L"Position", LVCFMT_LEFT, 120);
    list.InsertColumn(1, L"Method", LVCFMT_LEFT, 120);
    for (int row = 0; row < 3; ++row)
        list.InsertItem(row, L"(" + std::to_wstring(row + 1) + L")");
    QTreeWidget* widget = listWidget();
    QWindow* window = widget->window()->windowHandle();
    // The last row's rectangle serves two cases: its middle gives a height inside row 2, and 40
    // pixels below its bottom lies empty space.
    const QRect last = widget->visualItemRect(widget->topLevelItem(2));
    // Both columns are 120 wide, so x = 180 falls in column 1, which spans 120 to 240. A point
    // below the rows hits nothing and gives -1 for row and column alike.
    const struct {
        QPoint inRows; // viewport coordinates
        std::pair<int, int> expected;
    } cases[] = {
        {widget->visualItemRect(widget->topLevelItem(0)).center(), {0, 0}},
        {QPoint(180, last.center().y()), {2, 1}},
        {QPoint(20, last.bottom() + 40), {-1, -1}},
    };
    for (const auto& c : cases) {
        frame().list.menus.clear();
        // Through the window, as the system delivers a right click (it makes the context menu event).
        QTest::mouseClick(window, Qt::RightButton, {}, widget->viewport()->mapTo(widget->window(), c.inRows));
        EXPECT_EQ(frame().list.menus, (std::vector{c.expected})) << c.inRows.x() << "," << c.inRows.y();
    }
}

TEST_F(ControlInputTest, ASliderTellsItsParentOfTheUsersMovesOnly) {
    CSliderCtrl& slider = frame().slider;
    slider.SetRange(2, 40);
    slider.SetLineSize(1);
    slider.SetPageSize(10);
    slider.SetPos(20);
    slider.SetPos(99);
    EXPECT_EQ(slider.GetPos(), 40) << "held to the range";
    slider.SetPos(20);
    EXPECT_TRUE(frame().scrolls.empty()) << "the program's own moves are not told";
    // A tick is accepted only within the range 2 to 40: 10 is kept, while 41 is refused and leaves
    // no trace in GetTics.
    EXPECT_TRUE(slider.SetTic(10));
    EXPECT_FALSE(slider.SetTic(41));
    EXPECT_EQ(slider.GetTics(), std::vector<int>{10});

    QWidget* widget = slider.widget();
    widget->setFocus();
    // From 20, Right moves one line to 21, Home goes to the minimum 2 and End to the maximum 40.
    // Each key yields two messages, the move and then TB_ENDTRACK with the same position.
    QTest::keyClick(widget, Qt::Key_Right);
    QTest::keyClick(widget, Qt::Key_Home);
    QTest::keyClick(widget, Qt::Key_End);
    const std::vector<std::pair<UINT, UINT>> expected{{TB_LINEDOWN, 21}, {TB_ENDTRACK, 21}, {TB_TOP, 2},
                                                      {TB_ENDTRACK, 2},     {TB_BOTTOM, 40},  {TB_ENDTRACK, 40}};
    EXPECT_EQ(frame().scrolls, expected);
}

// Fields whose value the arrows step take the same value typed: a spin's read-only number field, and a
// date picker whose month shows as a name.
TEST_F(ControlInputTest, TypedDigitsAreTakenAsClickedStepsAre) {
    CEdit field;
    CSpinButtonCtrl spin;
    ASSERT_TRUE(field.Create(WS_VISIBLE | ES_NUMBER | ES_READONLY, CRect(0, 250, 40, 270), m_frame, 104));
    ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS, CRect(40, 250, 52, 270), m_frame, 105));
    spin.SetBuddy(&field);
    // The upper limit of 23 is what the typed "24" runs into: the spin's position is held at 23
    // although the field goes on showing 24.
    spin.SetRange(1, 23);
    spin.SetPos(1);
    auto* edit = qobject_cast<QLineEdit*>(field.widget());
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* typed;
        int position;
    } numbers[] = {{"12", 12}, {"24", 23}, {"7", 7}};
    for (const auto& n : numbers) {
        edit->setFocus();
        // Selecting everything makes the first digit replace the old number; otherwise "24" typed
        // after "12" would read "1224".
        edit->selectAll();
        QTest::keyClicks(edit, n.typed);
        EXPECT_EQ(QString::fromStdWString(field.GetWindowText()), QString::fromLatin1(n.typed));
        EXPECT_EQ(spin.GetPos(), n.position) << n.typed;
    }
    // The last number typed was 7, so one step up must give 8.
    spin.Step(1);
    EXPECT_EQ(spin.GetPos(), 8) << "a click goes on from the typed value";

    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE | DTS_UPDOWN, CRect(60, 250, 260, 270), m_frame, 106));
    ASSERT_TRUE(picker.SetFormat(L"MMM d yyyy  h:mm tt"));
    // The 31st is chosen because shorter months cannot hold it, which makes the day's adjustment
    // visible in the cases below.
    ASSERT_TRUE(picker.SetDateTime(QDateTime(QDate(2026, 3, 31), QTime(9, 30))));
    auto* dates = qobject_cast<QDateTimeEdit*>(picker.widget());
    ASSERT_NE(dates, nullptr);
    dates->setFocus();
    // The cases build on one another. December keeps the 31st, February 2026 cuts it to the 28th,
    // and September then stays on the 28th because the earlier day is not remembered. "2" is whole
    // after one digit, as no month number goes on from it, while "12" and "09" need both.
    const struct {
        const char* typed;
        QDate date;
    } months[] = {{"12", QDate(2026, 12, 31)}, {"2", QDate(2026, 2, 28)}, {"09", QDate(2026, 9, 28)}};
    for (const auto& m : months) {
        // Needed for each case, because a finished month moves the editor on to the day section.
        dates->setCurrentSection(QDateTimeEdit::MonthSection);
        QTest::keyClicks(dates, m.typed);
        EXPECT_EQ(picker.GetDateTime().date(), m.date) << m.typed;
        EXPECT_EQ(dates->currentSection(), QDateTimeEdit::DaySection) << "on to the day once the month is whole";
    }
    // The day and year sections took digits already; they still do.
    QTest::keyClicks(dates, "5");
    // The 5 was typed without choosing a section, so it lands in the day only because the last
    // month typed moved on there.
    EXPECT_EQ(picker.GetDateTime().date().day(), 5);
}

} // namespace
} // namespace platform::ui
