// The grid editor with a toy host: editing with validation, new rows, insert and delete, copy and
// paste with a count, undo and save.
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/tests/EditTestSupport.h"
#include "uictrls/HVXGridCtrl.h"
#include "uictrls/HVXInPlaceEdit.h"
#include "utilities/HVXException.h"

#include <QApplication>
#include <QImage>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using namespace HVXCMN;
using namespace platform::ui;

// A cell value held in memory with one level of undo. m_data is the current value and m_previous
// the last committed one; undo() copies the second over the first, and commitData() does the
// reverse, after which the older value is gone.
class ToyItem : public IGridItem {
public:
    // m_previous copies m_data and not value, which has been moved from by then. This relies on
    // m_data being declared before m_previous.
    ToyItem(GridItemEditType kind, GridItemData value, std::function<bool(const std::wstring&)> test)
        : m_kind(kind), m_data(std::move(value)), m_previous(m_data), m_test(std::move(test)) {}
    void reserved(std::shared_ptr<void>, std::shared_ptr<void>) override {}
    void setDataTest(std::shared_ptr<IDataTest>) override {}
    // Makes the current value the one undo() returns to, and clears the modified mark.
    std::wstring commitData() override {
        m_previous = m_data;
        m_modified = false;
        return m_data.text();
    }
    const GridItemData& data() const override { return m_data; }
    const std::wstring& name() const override { return m_name; }
    const std::wstring& description() const override { return m_name; }
    GridItemEditType editType() const override { return m_kind; }
    const GridItemData& previousData() const override { return m_previous; }
    bool isModified() const override { return m_modified; }
    // A call with byUser false changes the value but does not clear a modified mark set earlier;
    // only commitData() and undo() do that.
    void setData(const GridItemData& value, bool byUser) override {
        m_data = value;
        m_modified = m_modified || byUser;
        ++setDataCalls;
    }
    void setRangeText(const std::wstring& text) override { m_name = text; }
    const std::wstring& rangeText() const override { return m_name; }
    // An item made without a test function accepts any text.
    bool validate(const GridItemData& value, bool) override { return !m_test || m_test(value.text()); }
    void undo() override {
        m_data = m_previous;
        m_modified = false;
    }
    // Counts only the updates that follow an undo, so a test can tell them from the updates after
    // an ordinary edit.
    void cellUpdated(bool undone) override { undoneUpdates += undone ? 1 : 0; }

    int setDataCalls = 0;
    int undoneUpdates = 0;

private:
    GridItemEditType m_kind;
    GridItemData m_data;
    GridItemData m_previous;
    std::function<bool(const std::wstring&)> m_test;
    std::wstring m_name = L"item";
    bool m_modified = false;
};

// Empty text passes as well, since no character outside the digits is found in it. The refusal to
// save an empty cell therefore does not come from this check.
bool digitsOnly(const std::wstring& text) {
    return text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// Rows of a name, a number and a unit chosen from a list.
class ToyHost : public IGridDataHost {
public:
    // Only the number has a test function. The unit holds a list of two entries with index 1
    // chosen, so its cell reads cSt.
    std::shared_ptr<GridPacket> makeRow(const std::wstring& name, const std::wstring& value) {
        auto packet = std::make_shared<GridPacket>();
        packet->items.push_back(std::make_shared<ToyItem>(EditBox, GridItemData{{name}, 0}, nullptr));
        packet->items.push_back(std::make_shared<ToyItem>(EditBox, GridItemData{{value}, 0}, digitsOnly));
        packet->items.push_back(
            std::make_shared<ToyItem>(DropDownList, GridItemData{{L"mm2/s", L"cSt"}, 1}, nullptr));
        return packet;
    }
    // The cast holds because the rows in these tests contain ToyItem objects only. A row or column
    // out of range throws from at().
    ToyItem& item(unsigned row, unsigned column) { return static_cast<ToyItem&>(*rows.at(row)->items.at(column)); }

    // Does not compare with limit: the grid has to ask maxPackets() before it adds a row.
    std::shared_ptr<GridPacket> addPacket() override {
        rows.push_back(makeRow(L"", L""));
        return rows.back();
    }
    bool allowCopyPaste() const override { return copyPaste; }
    bool allowDefaults() const override { return defaults; }
    bool allowUndo() const override { return true; }
    const std::vector<std::wstring>& columnHeaders() const override { return headers; }
    bool createDataSet(const std::wstring&) override { return true; }
    bool defaultsEnabled() const override { return true; }
    // Refuses a row past the end, such as the placeholder line, which has no packet in the host.
    bool deletePacket(unsigned row) override {
        if (row >= rows.size())
            return false;
        rows.erase(rows.begin() + row);
        return true;
    }
    bool displayPasteDialog() const override { return pasteDialog; }
    // Affects the drawing of the unit column only; its drop-down list can still be opened for
    // editing.
    bool drawItemDisabled(unsigned, unsigned column) const override { return column == 2; }
    std::shared_ptr<GridPacket> getGridPacket(unsigned row) override { return rows.at(row); }
    unsigned getNumPackets() const override { return unsigned(rows.size()); }
    std::wstring gridItemHelpTitle(unsigned, unsigned) override { return {}; }
    bool immutableNumPackets() const override { return false; }
    // A row equal to the number of rows appends, one beyond that yields null. As in addPacket(),
    // limit is not checked here.
    std::shared_ptr<GridPacket> insertPacket(unsigned row) override {
        if (row > rows.size())
            return nullptr;
        auto packet = makeRow(L"", L"");
        rows.insert(rows.begin() + row, packet);
        return packet;
    }
    // Constant, so when a test finds the grid dirty, the grid has worked that out without the
    // host.
    bool isDirty() const override { return false; }
    unsigned maxPackets() const override { return limit; }
    bool preEditData(unsigned, unsigned) override { return true; }
    // Keeps the posts in order of arrival, so tests can look at the first or the last one.
    void postEditData(unsigned row, unsigned column, std::wstring text) override {
        posted.push_back({row, column, text});
    }
    void restoreDefaultData() override {}
    // Throws before the name is recorded, so saved lists successful saves only. The text of the
    // exception is what the grid is expected to show.
    void saveData(const std::wstring& name) override {
        if (saveFails)
            throw HVXArchiveException("disk full");
        saved.push_back(name);
    }

    struct Posted {
        unsigned row;
        unsigned column;
        std::wstring text;
    };
    std::vector<std::wstring> headers{L"Name", L"Viscosity", L"Unit"};
    std::vector<std::shared_ptr<GridPacket>> rows;
    std::vector<Posted> posted;
    std::vector<std::wstring> saved;
    // Highest number of rows, which also bounds the paste count: with 2 rows present and 2 copied,
    // (100 - 2) / 2 = 49 pastes fit.
    unsigned limit = 100;
    bool copyPaste = true;
    bool defaults = true;
    bool pasteDialog = false;
    bool saveFails = false;
};

// Keeps the host apart from the grid: SetUp() makes the host, the test may change its rows or
// flags, and only then does open() build the grid on it. Tests that loop over cases call
// TearDown() themselves, and SetUp() too where a case needs fresh rows.
class GridCtrlTest : public ::testing::Test {
protected:
    // Two rows, so the grid shows three lines: Water, Oil and the placeholder for a new row. A
    // host that is full has no placeholder.
    void SetUp() override {
        host = std::make_shared<ToyHost>();
        host->rows = {host->makeRow(L"Water", L"1"), host->makeRow(L"Oil", L"46")};
    }

    // Builds the grid in a shown, active window so that focus changes end the in-place edits.
    void open() {
        // Held by frame from the Attach() call on and deleted in TearDown().
        auto* window = new QWidget;
        window->resize(640, 360);
        ASSERT_TRUE(frame.Attach(window));
        grid = std::make_unique<HVXGridCtrl>(host, nullptr, nullptr);
        ASSERT_TRUE(grid->create(WS_VISIBLE, CRect(0, 0, 640, 360), &frame, 100));
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window; without the wait, the first keys of a test could
        // arrive before the list has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        grid->list().SetFocus();
        settle();
    }
    // The grid goes first because its window is a child of the one deleted below. The check on
    // Detach() lets this run with nothing attached, as happens when the framework calls it once
    // more after a test's own call.
    void TearDown() override {
        grid.reset();
        if (QWidget* window = frame.Detach())
            delete window;
    }
    // Handling one event can post further ones, such as a focus change that ends an edit and moves
    // the cell, so the queue is run several times.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    GridCtrlList& list() { return grid->list(); }
    // Sends the key where a user's key would go: to the in-place editor while one is open,
    // otherwise to the list.
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = list().editor() ? list().editor()->widget() : list().widget();
        QTest::keyClick(target, Qt::Key(qtKey), modifiers);
        settle();
    }
    // Needs an open editor, so a test presses Return on the cell first.
    void type(const char* text) {
        ASSERT_NE(list().editor(), nullptr);
        QTest::keyClicks(list().editor()->widget(), QString::fromLatin1(text));
        settle();
    }
    // Sets the current cell directly, without keys or focus changes. Nothing else is told of the
    // move, so a test that needs the help pane to follow has to ask for it.
    void goTo(unsigned row, unsigned column) {
        list().currentRow = row;
        list().currentColumn = column;
    }
    // The text shown in the list, as opposed to host->item(), which gives the stored value.
    // Checking both shows that the list was refreshed after an edit.
    std::wstring cell(int line, int column) { return list().GetItemText(line, column); }

    CWnd frame;
    std::shared_ptr<ToyHost> host;
    std::unique_ptr<HVXGridCtrl> grid;
};

// The cell starts as 46. Typing replaces that text, so the keys 1, a and 2 leave 12 and not 4612:
// each character is judged as it arrives and only the letter is dropped.
TEST_F(GridCtrlTest, KeystrokesAreJudgedByTheItemAndEnterStoresTheValue) {
    open();
    goTo(1, 1);
    key(Qt::Key_Return);
    ASSERT_NE(list().editor(), nullptr);
    type("1a2"); // the letter is refused by the numeric item
    EXPECT_EQ(list().editor()->GetWindowText(), L"12");
    key(Qt::Key_Return);
    EXPECT_EQ(host->item(1, 1).data().text(), L"12");
    EXPECT_TRUE(host->item(1, 1).isModified());
    ASSERT_FALSE(host->posted.empty());
    EXPECT_EQ(host->posted.front().text, L"12");
    EXPECT_EQ(cell(1, 1), L"12");
    grid->updateCommandState();
    EXPECT_TRUE(grid->isDirty());
}

// Return on the placeholder adds the host row at once, before anything is typed, which is why the
// count is already 3 while the editor is open. Escape has to take that row out again.
TEST_F(GridCtrlTest, EscOnANewRowLeavesNoRowAndANamedNewRowOpensItsNextEmptyCell) {
    open();
    goTo(2, 0); // the placeholder line
    key(Qt::Key_Return);
    ASSERT_NE(list().editor(), nullptr);
    EXPECT_EQ(host->rows.size(), 3u);
    key(Qt::Key_Escape);
    EXPECT_EQ(host->rows.size(), 2u);
    // Two rows and the placeholder.
    EXPECT_EQ(list().GetItemCount(), 3);
    ASSERT_FALSE(host->posted.empty());
    EXPECT_EQ(host->posted.back().text, L"");

    goTo(2, 0);
    key(Qt::Key_Return);
    type("Glycerol");
    key(Qt::Key_Return);
    ASSERT_EQ(host->rows.size(), 3u);
    EXPECT_EQ(host->item(2, 0).data().text(), L"Glycerol");
    EXPECT_EQ(list().GetItemCount(), 4); // a new placeholder line
    ASSERT_NE(list().editor(), nullptr); // on the empty viscosity of the new row
    EXPECT_EQ(list().currentRow, 2u);
    EXPECT_EQ(list().currentColumn, 1u);
}

// Starting from two rows, a key that acts gives 3 or 1, and one that is ignored in another column
// leaves 2.
TEST_F(GridCtrlTest, InsertAndDeleteActOnlyInTheFirstColumn) {
    struct Case {
        int qtKey;
        unsigned column;
        std::size_t rowsAfter;
    };
    const Case cases[] = {
        {Qt::Key_Insert, 0, 3},
        {Qt::Key_Insert, 1, 2},
        {Qt::Key_Delete, 0, 1},
        {Qt::Key_Delete, 1, 2},
    };
    for (const Case& c : cases) {
        // Each case needs the two original rows again, so the fixture is rebuilt inside the loop.
        SetUp();
        open();
        goTo(0, c.column);
        list().SetFocus();
        // Repeated after SetFocus(), so that the case starts from this cell even if taking the
        // focus moved it.
        goTo(0, c.column);
        key(c.qtKey);
        EXPECT_EQ(host->rows.size(), c.rowsAfter) << "key " << c.qtKey << " column " << c.column;
        TearDown();
    }
}

// With a limit of 2 both lines are real rows. Deleting one leaves one row and makes room for the
// placeholder, so the line count stays 2 while the host count drops to 1.
TEST_F(GridCtrlTest, DeleteOnAFullHostBringsThePlaceholderBack) {
    host->limit = 2;
    open();
    ASSERT_EQ(list().GetItemCount(), 2);
    goTo(0, 0);
    key(Qt::Key_Delete);
    EXPECT_EQ(host->rows.size(), 1u);
    EXPECT_EQ(list().GetItemCount(), 2);
    EXPECT_EQ(cell(1, 0), L"New Item");
}

// Both rows are copied, so a count of n adds 2 * n rows. 010 must give 2 + 20 = 22 rows; read as
// octal it would be 8 and give 18. The spaces around 3 are ignored.
TEST_F(GridCtrlTest, PasteCountIsDecimalAndACancelledDialogPastesNothing) {
    struct Case {
        const wchar_t* count; // null: the dialog is cancelled
        std::size_t rowsAfter;
    };
    const Case cases[] = {{L"010", 2 + 2 * 10}, {L" 3 ", 2 + 2 * 3}, {nullptr, 2}};
    for (const Case& c : cases) {
        SetUp();
        host->pasteDialog = true;
        open();
        goTo(0, 0);
        key(Qt::Key_Down, Qt::ControlModifier); // marks line 0, moves to 1
        key(Qt::Key_Down, Qt::ControlModifier); // marks line 1
        key(Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(list().copyListSize(), 2u);
        unsigned largest = 0;
        // Answers the modal dialog in place of a user. It has to be in position before Ctrl+V,
        // which opens the dialog and returns only when it is closed.
        ScopedModalHook hook([&](ModalRequest& request) {
            // A request from some other window is cancelled as well, which then shows up as a
            // wrong row count.
            auto* dialog = dynamic_cast<GridCtrlList::PasteDlg*>(request.window);
            if (!c.count || !dialog)
                return IDCANCEL;
            largest = dialog->maxCount();
            dialog->SetDlgItemText(GridCtrlList::PasteDlg::kCountId, c.count);
            return IDOK;
        });
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(host->rows.size(), c.rowsAfter) << (c.count ? "count" : "cancelled");
        // One line more than the rows, for the placeholder, as the limit of 100 is not reached.
        EXPECT_EQ(list().GetItemCount(), int(host->rows.size()) + 1);
        if (c.count) {
            EXPECT_EQ(largest, 49u); // (100 - 2) / 2
            EXPECT_EQ(host->item(0, 0).data().text(), L"Water");
            EXPECT_EQ(host->item(1, 0).data().text(), L"Oil");
        }
        TearDown();
    }
}

// The limit is applied while typing: 5 free rows divided by 2 copied ones allow a count of 2 at
// most. For 12, the 1 is accepted and the 2 refused, because 12 is above 2, so 1 stays in the box.
TEST_F(GridCtrlTest, ThePasteCountIsTypedWithinTheRoomLeft) {
    host->limit = 7; // room for five more rows: two pastes of the two copied
    host->pasteDialog = true;
    open();
    goTo(0, 0);
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(list().copyListSize(), 2u);
    const struct {
        const char* what;
        const wchar_t* keys;
        const wchar_t* shown;
    } cases[] = {
        {"a count within the room", L"2", L"2"},
        {"a count above it", L"3", L""},
        {"nothing: no count of 0", L"0", L""},
        {"no decimal point", L"1.", L"1"},
        {"no second digit past the room", L"12", L"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Differs from every expected text, so a dialog that never opened is not mistaken for an
        // empty box.
        std::wstring shown = L"(no dialog)";
        ScopedModalHook hook([&](ModalRequest& request) {
            CWnd* count = request.window->GetDlgItem(GridCtrlList::PasteDlg::kCountId);
            if (!count)
                return IDCANCEL;
            // Clears what the dialog put there, so that the box holds only the typed keys.
            count->SetWindowText(L"");
            edittest::type(count->widget(), c.keys);
            shown = count->GetWindowText();
            // Cancelling keeps the host at two rows, so the room left, and with it the highest
            // count, is the same for the next case. The rows copied once before the loop serve for
            // all of them.
            return IDCANCEL;
        });
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(shown, c.shown);
    }
    EXPECT_EQ(host->rows.size(), 2u);
}

// With 2 rows and a limit of 3 there is room for one more, but two are marked. The refusal comes
// at the copy, not at a later paste, and leaves the copy list empty.
TEST_F(GridCtrlTest, ACopyLargerThanTheRoomLeftKeepsNothing) {
    host->limit = 3;
    open();
    goTo(0, 0);
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ControlModifier);
    std::wstring shown;
    ScopedModalHook hook([&](ModalRequest& request) {
        shown = request.text;
        return IDOK;
    });
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(shown, L"The grid control cannot accommodate the number of selected items. Select fewer items to copy.");
    EXPECT_TRUE(list().copyListEmpty());
}

TEST_F(GridCtrlTest, UpAndDownInAnEditBoxStoreItAndMoveToTheLineBesideIt) {
    const struct {
        int qtKey;
        unsigned from;
        unsigned to;
    } cases[] = {{Qt::Key_Down, 0, 1}, {Qt::Key_Up, 1, 0}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtKey);
        goTo(c.from, 1);
        key(Qt::Key_Return);
        ASSERT_NE(list().editor(), nullptr);
        type("10");
        key(c.qtKey);
        // The arrow key closes the box and only moves the current cell; editing there takes
        // another Return.
        EXPECT_EQ(list().editor(), nullptr);
        EXPECT_EQ(host->item(c.from, 1).data().text(), L"10");
        EXPECT_EQ(cell(int(c.from), 1), L"10");
        EXPECT_EQ(list().currentRow, c.to);
        EXPECT_EQ(list().currentColumn, 1u);
        // What is typed next goes to the line moved to, not on in the old box.
        key(Qt::Key_Return);
        ASSERT_NE(list().editor(), nullptr);
        type("20");
        key(Qt::Key_Return);
        EXPECT_EQ(host->item(c.to, 1).data().text(), L"20");
        // The line left behind must still hold its own value after the second edit.
        EXPECT_EQ(host->item(c.from, 1).data().text(), L"10");
    }
}

TEST_F(GridCtrlTest, LinesHaveRoomForTheirTextAndForAnEditBox) {
    open();
    auto* tree = qobject_cast<QTreeWidget*>(list().widget());
    const int line = tree->visualItemRect(tree->topLevelItem(0)).height();
    EXPECT_GE(line, QFontMetrics(tree->font()).height() + 4); // text clear of the cell's border
    goTo(0, 1);
    key(Qt::Key_Return);
    ASSERT_NE(list().editor(), nullptr);
    // The smallest height the editor can take must fit the line, or its text would be cut.
    EXPECT_LE(list().editor()->widget()->minimumSizeHint().height(), line);
}

// The first value, 1, is still there to return to because storing an edit with Enter does not
// commit the item: m_previous changes only in commitData().
TEST_F(GridCtrlTest, UndoRestoresTheCellAndTellsTheItem) {
    open();
    goTo(0, 1);
    key(Qt::Key_Return);
    type("7");
    key(Qt::Key_Return);
    ASSERT_EQ(host->item(0, 1).data().text(), L"7");
    list().SetFocus();
    // Enter has moved the current cell on, so the test goes back to the edited one before Ctrl+Z.
    goTo(0, 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host->item(0, 1).data().text(), L"1");
    EXPECT_FALSE(host->item(0, 1).isModified());
    EXPECT_EQ(host->item(0, 1).undoneUpdates, 1);
    EXPECT_EQ(cell(0, 1), L"1");
}

// Unlike the test above, the current cell is not set back. The button has to find the edit at (0,
// 1) although the current cell is (0, 2), and then return to it.
TEST_F(GridCtrlTest, AfterAnEditEndedWithEnterUndoIsEnabledAndUndoesThatEdit) {
    open();
    goTo(0, 1);
    key(Qt::Key_Return);
    type("7");
    key(Qt::Key_Return);
    ASSERT_EQ(host->item(0, 1).data().text(), L"7");
    ASSERT_EQ(list().currentColumn, 2u); // Enter moved on to the next, unchanged cell
    QWidget* undo = grid->toolbar().button(kCmdUndo)->widget();
    EXPECT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    settle();
    EXPECT_EQ(host->item(0, 1).data().text(), L"1");
    EXPECT_FALSE(host->item(0, 1).isModified());
    EXPECT_EQ(cell(0, 1), L"1");
    EXPECT_EQ(list().currentRow, 0u);
    EXPECT_EQ(list().currentColumn, 1u);
    // The only edit has been undone, so there is nothing left to undo.
    EXPECT_FALSE(undo->isEnabled());
}

// Goes through three saves in turn: refused for an empty cell, successful, and failed in the host.
// The messages add up over all three.
TEST_F(GridCtrlTest, SaveIsRefusedWhileACellIsEmpty) {
    host->rows[1]->items[1]->setData(GridItemData{{L""}, 0}, true);
    open();
    std::vector<std::wstring> messages;
    ScopedModalHook hook([&](ModalRequest& request) {
        messages.push_back(request.text);
        return IDOK;
    });
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Empty grid item. All items must contain valid data.");
    EXPECT_TRUE(host->saved.empty());
    // The current cell moves to the column of the empty value, so the user sees what to fill in.
    EXPECT_EQ(list().currentColumn, 1u);

    host->rows[1]->items[1]->setData(GridItemData{{L"46"}, 0}, true);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(host->saved.size(), 1u);

    host->saveFails = true;
    key(Qt::Key_S, Qt::ControlModifier);
    // A total of 2 also shows that the successful save in between gave no message.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"disk full");
    // A failed save must not count as saved, or the changes could be lost without a warning.
    EXPECT_TRUE(grid->isDirty());
}

// The unit starts at index 1. A selection of -1 means that no entry is chosen, and it must not
// reach the item as an index when the edit ends.
TEST_F(GridCtrlTest, ADropDownClosedWithoutAChoiceKeepsTheValue) {
    open();
    goTo(0, 2);
    key(Qt::Key_Return);
    auto* combo = dynamic_cast<HVXInPlaceComboBox*>(list().editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCurSel(), 1);
    combo->SetCurSel(-1);
    // Moving the focus back to the list is what ends the edit here, without Enter or Escape.
    list().SetFocus();
    settle();
    EXPECT_EQ(list().editor(), nullptr);
    EXPECT_EQ(host->item(0, 2).data().index, 1u);
    EXPECT_EQ(cell(0, 2), L"cSt");
}

// The offered entry is the last index plus one: 1 gives 2, and -1, for no earlier choice, gives 0.
// With three entries, 5 would give 6, which is past the end, so 0 is offered.
TEST_F(GridCtrlTest, AnEmptyDropDownOpensOnTheEntryAfterTheLastOneChosen) {
    const struct {
        int lastChosen;
        int offered;
    } cases[] = {{1, 2}, {-1, 0}, {5, 0}}; // past the end: the first entry
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastChosen);
        // A new item for each case, so that the cell is empty again whatever the case before did
        // to it.
        host->rows[0]->items[2] =
            std::make_shared<ToyItem>(DropDownList, GridItemData{{L"", L"mm2/s", L"cSt"}, 0}, nullptr);
        list().lastDropDownIndex = c.lastChosen;
        goTo(0, 2);
        key(Qt::Key_Return);
        auto* combo = dynamic_cast<HVXInPlaceComboBox*>(list().editor());
        ASSERT_NE(combo, nullptr);
        combo->ShowDropDown(true);
        EXPECT_EQ(combo->GetCurSel(), c.offered);
        combo->ShowDropDown(false);
        // Drops the edit, so that the offered entry is not stored and the next case finds no
        // editor open.
        key(Qt::Key_Escape);
        settle();
    }
}

// An angle delta of 120 is one notch, negative for scrolling down. The extra rows make the list
// longer than its window, as there would be nothing to scroll otherwise.
TEST_F(GridCtrlTest, AWheelNotchScrollsOneLineAndWithShiftOnePage) {
    for (int i = 0; i < 60; ++i)
        host->rows.push_back(host->makeRow(L"Row", std::to_wstring(i)));
    open();
    auto* tree = qobject_cast<QTreeWidget*>(list().widget());
    ASSERT_NE(tree, nullptr);
    QScrollBar* bar = tree->verticalScrollBar();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(20, 20);
        QWheelEvent event(at, tree->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // Sent to the viewport, which is the widget that receives the wheel events of a Qt scroll
        // area.
        QApplication::sendEvent(tree->viewport(), &event);
        settle();
    };
    bar->setValue(0); // the list shows its last line when it takes the focus
    // With a page of one line the Shift cases could not be told from the plain ones.
    ASSERT_GT(bar->pageStep(), 1);
    // The cases build on each other and their order matters: from 0 the top line goes to 1, 2, 1,
    // then one page on, and back to 1.
    const struct {
        int delta;
        Qt::KeyboardModifiers modifiers;
        int top;
    } cases[] = {{-120, Qt::NoModifier, 1}, {-120, Qt::NoModifier, 2}, {120, Qt::NoModifier, 1},
                 {-120, Qt::ShiftModifier, 1 + bar->pageStep()}, {120, Qt::ShiftModifier, 1}};
    for (const auto& c : cases) {
        wheel(c.delta, c.modifiers);
        EXPECT_EQ(bar->value(), c.top) << c.delta << " " << int(c.modifiers);
    }
}

// A failed start of an edit must not remove the row as Escape does for a new one: this row was
// there before and holds data.
TEST_F(GridCtrlTest, AnExistingRowWhoseFirstCellCannotBeEditedIsKept) {
    host->rows[0]->items[0] = std::make_shared<ToyItem>(NotEditable, GridItemData{{L"Water"}, 0}, nullptr);
    open();
    EXPECT_FALSE(list().EditSubItem(0, 0));
    EXPECT_EQ(host->rows.size(), 2u);
    EXPECT_EQ(list().editor(), nullptr);
}

// Resizing and the keys make the grid lay out and move its cell with no column to work on; none of
// this may open an editor.
TEST_F(GridCtrlTest, AHostWithoutColumnsShowsAnEmptyGrid) {
    host->headers.clear();
    host->rows.clear();
    open();
    grid->widget()->resize(300, 200);
    settle();
    goTo(0, 0);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(list().editor(), nullptr);
}

// Only the flags of the host change between cases, so SetUp() is not repeated: TearDown() removes
// the grid, and open() builds a new one on the same host.
TEST_F(GridCtrlTest, AHostWithoutCopyPasteOrDefaultsHasNoSuchButtons) {
    const struct {
        bool copyPaste, defaults;
        std::vector<UINT> buttons;
    } cases[] = {
        {true, true, {kCmdSave, kCmdUndo, kCmdCopy, kCmdPaste, kCmdDefaults}},
        {false, false, {kCmdSave, kCmdUndo}},
        {false, true, {kCmdSave, kCmdUndo, kCmdDefaults}},
        {true, false, {kCmdSave, kCmdUndo, kCmdCopy, kCmdPaste}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy/paste " << c.copyPaste << ", defaults " << c.defaults);
        host->copyPaste = c.copyPaste;
        host->defaults = c.defaults;
        open();
        HVXGridToolbar& bar = grid->toolbar();
        EXPECT_EQ(bar.commands(), c.buttons);
        for (UINT command : {kCmdCopy, kCmdPaste, kCmdDefaults}) {
            const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), command) != c.buttons.end();
            EXPECT_EQ(bar.button(command) != nullptr, wanted) << command;
        }
        // The buttons left stand side by side in that order, none over another or cut.
        int right = -1;
        std::vector<QWidget*> shown;
        for (UINT command : c.buttons) {
            QWidget* button = bar.button(command)->widget();
            EXPECT_GT(button->geometry().left(), right) << command;
            right = button->geometry().right();
            shown.push_back(button);
        }
        EXPECT_TRUE(layoutFaults(bar.widget(), shown).empty());
        TearDown();
    }
}

// Saves an image of the grid, reads it back and compares it with the widgets' geometry. Widget
// coordinates serve directly as pixel positions, which needs an image with one pixel per unit.
TEST_F(GridCtrlTest, Screenshot) {
    open();
    goTo(0, 0);
    key(Qt::Key_Down, Qt::ControlModifier); // line 0 marked
    goTo(1, 1);
    // goTo() only sets the current cell, so the help pane is asked to update for column 1.
    grid->SendMessage(kGridHelpUpdate);
    settle();
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "grid-editor.png";
    ASSERT_TRUE(saveWindowImage(*grid, file.string()));
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    // Toolbar, list and help pane one below the other, across the grid, none over another.
    const QRect bar = grid->toolbar().widget()->geometry();
    const QRect lines = list().widget()->geometry();
    const QRect help = grid->helpPane().widget()->geometry();
    EXPECT_LE(bar.bottom(), lines.top());
    EXPECT_LE(lines.bottom(), help.top());
    // QRect::bottom() is the last row inside the rectangle, hence the 1: in an image 360 high, the
    // help pane ends at 359.
    EXPECT_EQ(help.bottom(), image.height() - 1);
    EXPECT_EQ(lines.width(), image.width());
    // The marked line is drawn in the selection colour, the others not.
    auto* tree = qobject_cast<QTreeWidget*>(list().widget());
    // Samples a point three quarters across the line, halfway down, and converts it from the
    // list's viewport to the grid, because the image shows the whole grid.
    const auto lineColour = [&](int line) {
        const QRect r = tree->visualItemRect(tree->topLevelItem(line));
        const QPoint at = tree->viewport()->mapTo(grid->widget(), r.center() + QPoint(r.width() / 4, 0));
        return image.pixelColor(at);
    };
    const QColor highlight = tree->palette().color(QPalette::Highlight);
    EXPECT_EQ(lineColour(0), highlight);
    EXPECT_NE(lineColour(1), highlight);
    // The help pane names the current column.
    EXPECT_EQ(grid->helpPane().GetWindowText().substr(0, 9), L"Viscosity");
}

} // namespace
