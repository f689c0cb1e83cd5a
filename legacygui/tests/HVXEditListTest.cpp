// The editable grid of the instrument windows: number cells judged while typing and pasting, held to
// their range's length and showing it beside the editor, the placeholder row that adds rows, Insert
// and Delete by key and by the context menu, the keys at the list's edges. A picture of an open
// number editor goes to build-test/artifacts.

#include "legacygui/controls/HVXEditList.h"

#include "platform/system/Modules.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "uictrls/HVXInPlaceEdit.h"
#include "viscocommon/InvalidException.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_41 {
namespace {

namespace ui = platform::ui;

// Each text is judged twice: may it stand while the user is still typing, and may it be the final
// value. A text can pass the first and fail the second, but no row here has it the other way
// round. With 10 to 20, "2" may stand because 20 begins with it, but it is below 10 when finished;
// "25" is already too high and fails both.
TEST(HVXEditListNumbers, TypedTextIsHeldToTheCellsRange) {
    const HVXDataPoint<int> teens{10, 20}, aroundZero{-5, 5}, none{0, 0};
    const struct {
        const wchar_t* text;
        HVXDataPoint<int> range;
        bool typing, finished;
    } ints[] = {
        {L"1", teens, true, false},     // on the way to 15: the low bound waits for the end
        {L"15", teens, true, true},     {L"2", teens, true, false},   {L"25", teens, false, false},
        {L"-", teens, false, false},    {L"-", aroundZero, true, false}, {L"-5", aroundZero, true, true},
        {L"-6", aroundZero, false, false}, {L"6", aroundZero, false, false}, {L"5-", aroundZero, false, false},
        {L"123456", none, true, true},  {L"-", none, true, false},   {L"1.5", none, false, false},
        {L"12a", none, false, false},   {L"", none, true, false},    {L"99999999999", none, true, false},
        {L"7", {5, 5}, true, true}, // equal bounds are no range
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(testing::Message() << QString::fromWCharArray(c.text).toStdString());
        // The last argument picks the question: false for a text still being typed, true for a
        // finished one.
        EXPECT_EQ(AcceptsIntText(c.text, c.range, false), c.typing);
        EXPECT_EQ(AcceptsIntText(c.text, c.range, true), c.finished);
    }
    // The bounds lie on both sides of zero, so a lone sign and point may stand while typing,
    // though they make no finished number. The decimal sign is the point: "1,5" is refused even
    // while typing.
    const HVXDataPoint<double> small{-5.0, 5.0};
    const struct {
        const wchar_t* text;
        bool typing, finished;
    } doubles[] = {
        {L"1.5", true, true}, {L"1.5.", false, false}, {L".5", true, true},   {L"-.", true, false},
        {L"4.99", true, true}, {L"5.01", false, false}, {L"-5.5", false, false}, {L"1,5", false, false},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(testing::Message() << QString::fromWCharArray(c.text).toStdString());
        EXPECT_EQ(AcceptsDoubleText(c.text, small, false), c.typing);
        EXPECT_EQ(AcceptsDoubleText(c.text, small, true), c.finished);
    }
}

// Rows of a name, a count from 10 to 20 and a small signed number; a new name brings 12 and 0.5.
class Source : public HVXAvailableData {
public:
    // None of the fixture's three columns is a choice, so there is no text to give.
    std::wstring GetChoice(int, int, int) override { throw InvalidException(); }
    // The row is ignored, so each new row gets the same texts. Column 0 has none, because the name
    // is what the user types to make the row.
    std::wstring GetDependentText(int, int column) override {
        if (column == 1)
            return L"12";
        if (column == 2)
            return L"0.5";
        throw InvalidException();
    }
    // The precision of 1 goes with the one decimal in the hint "-5.0 ... 5.0" that the range test
    // expects.
    void GetDoubleRange(int, int column, HVXDataPoint<double>& range, int& precision) override {
        if (column != 2)
            throw InvalidException();
        range = {-5.0, 5.0};
        precision = 1;
    }
    void GetIntRange(int, int column, HVXDataPoint<int>& range) override {
        if (column != 1)
            throw InvalidException();
        range = {10, 20};
    }
};

// A list in a real, active window, with helpers that reach its cells by setting the current row
// and column and sending keys. A test calls open first, since the other helpers use the list it
// makes.
class HVXEditListTest : public ::testing::Test {
protected:
    void open(bool placeholder) {
        auto* window = new QWidget;
        window->resize(480, 240);
        // The frame only wraps this window; TearDown takes it back and deletes it.
        ASSERT_TRUE(frame.Attach(window));
        list = std::make_unique<HVXEditList>(source, placeholder);
        ASSERT_TRUE(list->Create(ui::CRect(0, 0, 480, 240), &frame, 100));
        // The columns take 200 + 120 + 120 = 440 of the 480 pixels, so all three are in view.
        // Their indexes are the ones that Source answers for.
        list->InsertColumn(0, HVXEL_STRING, L"Name", 200);
        list->InsertColumn(1, HVXEL_INT, L"Count", 120);
        list->InsertColumn(2, HVXEL_DOUBLE, L"Offset", 120);
        list->AppendRow({L"Alpha", L"11", L"1.0"});
        window->show();
        window->activateWindow();
        // Qt gives the keyboard focus only within an active window, and the tests depend on edits
        // that begin and end with the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        list->SetFocus();
        settle();
    }
    // The list goes first, while the window it was created in still exists. Detach gives null when
    // no window was attached, and then there is nothing to delete.
    void TearDown() override {
        list.reset();
        if (QWidget* window = frame.Detach())
            delete window;
    }
    // Several passes, because handling one event may post others, such as those that follow a
    // change of focus.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // An open editor gets the key, otherwise the list does. The target is chosen before the click,
    // as the key itself may open or close an editor.
    void key(Qt::Key k) {
        QWidget* target = list->editor() ? list->editor()->widget() : list->widget();
        QTest::keyClick(target, k);
        settle();
    }
    // The focus goes to the list first, which ends an edit still open; otherwise Return would go
    // to that old editor instead of opening the cell asked for.
    void edit(unsigned row, unsigned column) {
        list->SetFocus();
        settle();
        list->currentRow = row;
        list->currentColumn = column;
        key(Qt::Key_Return);
        ASSERT_NE(list->editor(), nullptr);
    }
    // Call it only while an editor is open, since the editor is used without a check.
    QLineEdit* line() const { return qobject_cast<QLineEdit*>(list->editor()->widget()); }
    // A right click over the first cell of the line; the menu's answer is the command.
    void contextMenu(int row, unsigned command) {
        auto* tree = qobject_cast<QTreeWidget*>(list->widget());
        ASSERT_NE(tree, nullptr);
        // The rectangle spans the whole line, so a point 10 pixels from its left edge falls in the
        // name column, which is 200 wide.
        const QRect cell = tree->visualItemRect(tree->topLevelItem(row));
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::PopupMenu)
                return 0;
            std::wstring text;
            // The texts are read here, while the menu is being asked for. If no menu comes up,
            // nothing is added to menus, which is how a test sees that none was offered.
            for (ui::UINT id : {HVXEditList::kCmdInsertNew, HVXEditList::kCmdDelete}) {
                ui::CMenu::FromHandle(request.menu)->GetMenuString(id, text, ui::MF_BYCOMMAND);
                menus.push_back(text);
            }
            return int(command);
        });
        // The signal is sent directly, without a mouse press, so an open editor keeps the focus.
        // The test of the menu during an edit needs that.
        emit tree->customContextMenuRequested(QPoint(cell.left() + 10, cell.center().y()));
        settle();
    }
    std::vector<std::wstring> menus;

    // Declared before the list, so that it is destroyed after it.
    Source source;
    ui::CWnd frame;
    std::unique_ptr<HVXEditList> list;
};

TEST_F(HVXEditListTest, ANumberCellRefusesTypedAndPastedTextAlike) {
    open(false);
    edit(0, 1);
    line()->clear();
    QTest::keyClicks(line(), "25");
    EXPECT_EQ(line()->text(), "2") << "the 5 would go past 20";
    // Takes the 2 away again; with it still there, the 1 of "15" would make 21, past 20.
    QTest::keyClick(line(), Qt::Key_Backspace);
    QTest::keyClicks(line(), "15");
    EXPECT_EQ(line()->text(), "15");

    // A paste that typing could not give is refused whole; one it could is taken.
    line()->selectAll();
    QApplication::clipboard()->setText("99");
    line()->paste();
    settle();
    EXPECT_EQ(line()->text(), "15");
    line()->selectAll();
    // The 1 alone would be welcome, but the x spoils the text, and no part of it is taken.
    QApplication::clipboard()->setText("1x");
    line()->paste();
    settle();
    EXPECT_EQ(line()->text(), "15");
    line()->selectAll();
    QApplication::clipboard()->setText("18");
    line()->paste();
    settle();
    EXPECT_EQ(line()->text(), "18");
    key(Qt::Key_Return);
    EXPECT_EQ(list->CellText(0, 1), L"18");

    // Typed on the way to a value in range but finished below it: the cell keeps its value.
    edit(0, 1);
    line()->clear();
    QTest::keyClicks(line(), "1");
    // Moving the focus ends the edit without Return; 1 is below 10, so it is not stored.
    list->SetFocus();
    settle();
    EXPECT_EQ(list->CellText(0, 1), L"18");

    // A digit typed before the sign would make no number.
    edit(0, 2);
    line()->clear();
    QTest::keyClicks(line(), "-4");
    line()->setCursorPosition(0);
    // The 3 would give "3-4", so the key is refused and the text stays.
    QTest::keyClicks(line(), "3");
    EXPECT_EQ(line()->text(), "-4");
    key(Qt::Key_Return);
    // The text is kept as typed, not padded to the column's one decimal.
    EXPECT_EQ(list->CellText(0, 2), L"-4");
}

TEST_F(HVXEditListTest, ThePlaceholderRowAddsRowsAndInsertAndDeleteSpareIt) {
    open(true);
    // GetItemCount includes the placeholder, RowCount does not: one row of data gives 2 and 1.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 0), L"Click here to add new item");
    EXPECT_EQ(list->RowCount(), 1);

    // With one row of data at index 0, index 1 is the placeholder.
    edit(1, 0);
    EXPECT_EQ(line()->text(), "") << "the placeholder's editor starts empty";
    QTest::keyClicks(line(), "Beta");
    key(Qt::Key_Return);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->CellText(1, 0), L"Beta");
    EXPECT_EQ(list->CellText(1, 1), L"12") << "the other cells take their dependent texts";
    EXPECT_EQ(list->GetItemText(1, 2), L"0.5");
    ASSERT_EQ(list->GetItemCount(), 3);
    // The placeholder has moved down to index 2, below the new row.
    EXPECT_EQ(list->GetItemText(2, 0), L"Click here to add new item");

    // Insert opens the first cell of an empty row before the current one.
    list->SetFocus();
    settle();
    list->currentRow = 0;
    list->currentColumn = 0;
    key(Qt::Key_Insert);
    ASSERT_NE(list->editor(), nullptr);
    QTest::keyClicks(line(), "Gamma");
    key(Qt::Key_Return);
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->CellText(0, 0), L"Gamma");
    // Gamma took index 0, so Alpha moved to 1 and Beta to 2.
    EXPECT_EQ(list->CellText(1, 0), L"Alpha");

    // Delete takes the current row, and never the placeholder.
    list->SetFocus();
    settle();
    list->currentRow = 1;
    list->currentColumn = 0;
    key(Qt::Key_Delete);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->CellText(1, 0), L"Beta");
    // Gamma and Beta are left at 0 and 1, so index 2 is the placeholder; neither key may change
    // anything there.
    list->currentRow = 2;
    for (Qt::Key k : {Qt::Key_Delete, Qt::Key_Insert}) {
        key(k);
        EXPECT_EQ(list->RowCount(), 2);
        EXPECT_EQ(list->GetItemCount(), 3);
    }
}

TEST_F(HVXEditListTest, WithoutThePlaceholderTheRowsAreFixed) {
    open(false);
    ASSERT_EQ(list->GetItemCount(), 1);
    list->currentRow = 0;
    list->currentColumn = 0;
    for (Qt::Key k : {Qt::Key_Insert, Qt::Key_Delete}) {
        key(k);
        // The count of 1 is Alpha alone, with no placeholder in it.
        EXPECT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->editor(), nullptr);
    }
}

TEST_F(HVXEditListTest, TheContextMenuInsertsAndDeletesRowsOverTheFirstCellOfARowThatIsNotTheLast) {
    open(true);
    // The appended row goes in above the placeholder: Beta is at index 1 and the placeholder at 2.
    list->AppendRow({L"Beta", L"12", L"0.5"});
    list->SetFocus();
    settle();
    const std::vector<std::wstring> offered{L"Insert New", L"Delete"};

    contextMenu(1, HVXEditList::kCmdInsertNew);
    EXPECT_EQ(menus, offered);
    ASSERT_NE(list->editor(), nullptr) << "the new row's first cell is opened";
    QTest::keyClicks(line(), "Gamma");
    key(Qt::Key_Return);
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->CellText(1, 0), L"Gamma");
    EXPECT_EQ(list->CellText(2, 0), L"Beta");

    list->SetFocus();
    settle();
    contextMenu(0, HVXEditList::kCmdDelete);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->CellText(0, 0), L"Gamma");

    // The placeholder row has no menu, nor has the list while an editor has the focus.
    menus.clear();
    // Gamma and Beta are at 0 and 1, so this is the placeholder again. The hook would answer
    // Delete, so a menu shown by mistake would also put the row count at risk.
    contextMenu(2, HVXEditList::kCmdDelete);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(list->GetItemCount(), 3);
    edit(1, 0);
    contextMenu(0, HVXEditList::kCmdDelete);
    EXPECT_TRUE(menus.empty());
    // Escape leaves the edit, and both rows are still there.
    key(Qt::Key_Escape);
    EXPECT_EQ(list->RowCount(), 2);
}

TEST_F(HVXEditListTest, UpAndDownStopAtTheEdgesAndHomeAndEndChooseAColumn) {
    open(false);
    list->AppendRow({L"Beta", L"12", L"0.5"});
    list->SetFocus();
    settle();
    struct Case {
        unsigned row, column;
        Qt::Key key;
        unsigned rowAfter, columnAfter;
    };
    // The first two cases press against the top and bottom edge, the next two move one row with
    // the column kept, and the last two go to the first and last column with the row kept.
    const Case cases[] = {{0, 1, Qt::Key_Up, 0, 1},   {1, 1, Qt::Key_Down, 1, 1}, {1, 1, Qt::Key_Up, 0, 1},
                          {0, 1, Qt::Key_Down, 1, 1}, {1, 1, Qt::Key_Home, 1, 0}, {0, 0, Qt::Key_End, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " key " << c.key);
        // Each case sets its own starting cell, so none depends on where the one before it ended.
        list->currentRow = c.row;
        list->currentColumn = c.column;
        key(c.key);
        EXPECT_EQ(list->currentRow, c.rowAfter);
        EXPECT_EQ(list->currentColumn, c.columnAfter);
        EXPECT_EQ(list->editor(), nullptr);
    }

    // In an edit box on the first row Up ends the edit, which keeps its text, and the row stays.
    edit(0, 1);
    line()->clear();
    QTest::keyClicks(line(), "13");
    // The key goes to the editor, not the list. 13 lies within 10 to 20, so it is stored, and
    // there is no row above to move to.
    key(Qt::Key_Up);
    EXPECT_EQ(list->editor(), nullptr);
    EXPECT_EQ(list->currentRow, 0u);
    EXPECT_EQ(list->CellText(0, 1), L"13");
}

TEST_F(HVXEditListTest, ARangedNumberCellTakesAsManyCharactersAsItsHighBoundAllows) {
    open(false);
    // 20 / 10 is 2, and 1 more makes 3.
    edit(0, 1); // 10 ... 20: 20 / 10 + 1
    EXPECT_EQ(line()->maxLength(), 3);
    key(Qt::Key_Escape);
    // 5 / 10 adds nothing whole, which leaves the 3.
    edit(0, 2); // -5.0 ... 5.0: 5 / 10 + 3
    EXPECT_EQ(line()->maxLength(), 3);
    key(Qt::Key_Escape);
    edit(0, 0); // a text cell has no range
    // This is QLineEdit's own default, so the list has set no limit here.
    EXPECT_EQ(line()->maxLength(), 32767);
}

TEST_F(HVXEditListTest, ANumberEditorShowsItsRangeBesideTheCellUntilItCloses) {
    open(false);
    auto* tree = qobject_cast<QTreeWidget*>(list->widget());
    ASSERT_NE(tree, nullptr);
    const struct {
        unsigned column;
        const char* hint; // none for a cell without a range
        bool cellWide;    // an integer's hint is as wide as the cell, a decimal's as its text
    } cases[] = {{1, "10 ... 20", true}, {2, "-5.0 ... 5.0", false}, {0, nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        edit(0, c.column);
        // The hint is looked up by its id among the list's children; null means that there is
        // none.
        ui::CWnd* hint = list->GetDlgItem(HVXEditList::kHintId);
        if (!c.hint) {
            EXPECT_EQ(hint, nullptr);
            key(Qt::Key_Escape);
            continue;
        }
        ASSERT_NE(hint, nullptr);
        QWidget* shown = hint->widget();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(ui::shownText(shown), QString(c.hint));
        // The open editor stands for the cell here: the hint's place and height are measured from
        // its geometry.
        const QRect cell = list->editor()->widget()->geometry();
        EXPECT_EQ(shown->pos(), cell.topLeft() + QPoint(HVXEditList::kHintRight, HVXEditList::kHintDown));
        EXPECT_EQ(shown->height(), cell.height());
        if (c.cellWide)
            EXPECT_EQ(shown->width(), cell.width());
        else
            EXPECT_GE(shown->width(), QFontMetrics(shown->font()).horizontalAdvance(QString(c.hint)));
        EXPECT_TRUE(ui::layoutFaults(tree, {shown}).empty());
        if (c.column == 1) {
            const std::filesystem::path folder = platform::modules::programFolder().parent_path() / "artifacts";
            std::filesystem::create_directories(folder);
            // Taken before Escape, while the editor and its hint are both on screen.
            EXPECT_TRUE(ui::saveWindowImage(frame, (folder / "HVXEditListRangeHint.png").string()));
        }
        key(Qt::Key_Escape);
        EXPECT_EQ(list->editor(), nullptr);
        EXPECT_EQ(list->GetDlgItem(HVXEditList::kHintId), nullptr) << "the hint goes with its editor";
    }

    // An editor that ends with a committed value takes its hint along too.
    edit(0, 1);
    ASSERT_NE(list->GetDlgItem(HVXEditList::kHintId), nullptr);
    line()->clear();
    QTest::keyClicks(line(), "14");
    key(Qt::Key_Return);
    EXPECT_EQ(list->CellText(0, 1), L"14");
    EXPECT_EQ(list->GetDlgItem(HVXEditList::kHintId), nullptr);
}

} // namespace
} // namespace LX_41
