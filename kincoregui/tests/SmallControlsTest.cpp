/*
 * Tests how two controls built on Qt widgets react to keys and clicks. For the tab control, key
 * presses go to its widget, its parent receives the selection notifications and may refuse a
 * change, and the tests compare the selected index and the number of completed changes. For the
 * list, two top-level windows take turns being active, so that the focused row can be followed
 * through loss and return of activation. In both, the Qt window is attached to a CWnd parent,
 * which is detached only after the control is destroyed.
 */
#include "kincoregui/controls/DisableTabCtrl.h"
#include "kincoregui/controls/HVXListCtrl.h"


#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace KV_COMMONGUI;
using namespace platform::ui;

namespace {

// The tab control's parent: records the selection notifications and may refuse a change.
class TabParent : public CWnd {
public:
    explicit TabParent(DisableTabCtrl& tabs) : m_tabs(tabs) {
        // The flag is read when the notification arrives, so a test can set it after construction.
        // A result other than 0 refuses the change. The 7 must equal the control id the fixture
        // gives to Create.
        onNotify(7, TCN_SELCHANGING_CODE, [this](NMHDR&, LRESULT& result) { result = refuse ? -1 : 0; });
        onNotify(7, TCN_SELCHANGE, [this](NMHDR&, LRESULT&) { ++changes; });
    }
    // The owner's pre-translation hands the control keys to the tab control.
    bool PreTranslateMessage(MSG& msg) override { return m_tabs.HandleCtrlNavigation(msg); }
    bool refuse = false;
    int changes = 0;

private:
    DisableTabCtrl& m_tabs;
};

class DisableTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.Attach(&window);
        tabs.Create(WS_VISIBLE, CRect(0, 0, 300, 30), &parent, 7);
        for (int i = 0; i < 4; ++i)
            tabs.InsertItem(i, L"Tab " + std::to_wstring(i));
        tabs.InitializeTabs();
        window.show();
    }
    void TearDown() override {
        tabs.DestroyWindow();
        parent.Detach();
    }
    void disable(std::initializer_list<int> indices) {
        for (int i : indices)
            tabs.EnableTab(i, false);
    }
    int press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // keyClick delivers the key before it returns, so the selection read next already reflects
        // it.
        QTest::keyClick(tabs.widget(), Qt::Key(qtKey), modifiers);
        return tabs.GetCurSel();
    }

    QWidget window;
    DisableTabCtrl tabs;
    // Declared after tabs because it binds a reference to it.
    TabParent parent{tabs};
};

} // namespace

TEST_F(DisableTabCtrlTest, ArrowsSkipDisabledTabsWithoutWrapping) {
    disable({1, 2});
    EXPECT_EQ(press(Qt::Key_Right), 3);
    EXPECT_EQ(press(Qt::Key_Right), 3);
    EXPECT_EQ(press(Qt::Key_Left), 0);
    EXPECT_EQ(press(Qt::Key_End), 3);
    EXPECT_EQ(press(Qt::Key_Home), 0);
    // The four changes are 0 to 3, 3 to 0, 0 to 3 and 3 to 0. The second Right finds no further
    // tab and must not count as a change.
    EXPECT_EQ(parent.changes, 4);
}

TEST_F(DisableTabCtrlTest, ParentCanRefuseTheChange) {
    parent.refuse = true;
    EXPECT_EQ(press(Qt::Key_Right), 0);
    EXPECT_EQ(parent.changes, 0);
}

TEST_F(DisableTabCtrlTest, ControlKeysGoToTheNextOrPreviousEnabledTabAndWrap) {
    disable({2});
    // Tab 2 is disabled, so forward from 1 gives 3 and backward from 3 gives 1, while forward from
    // 3 and backward from 0 wrap to the other end.
    const struct {
        int start;
        int key;
        int expected;
    } cases[] = {{0, Qt::Key_PageDown, 1}, {1, Qt::Key_Tab, 3}, {3, Qt::Key_PageDown, 0}, {0, Qt::Key_PageUp, 3},
                 {3, Qt::Key_PageUp, 1}};
    for (const auto& c : cases) {
        tabs.SetCurSel(c.start);
        EXPECT_EQ(press(c.key, Qt::ControlModifier), c.expected) << c.start << " key " << c.key;
    }
}

// The list of calibration records regains the focus: it gives the focus state back to its row,
// unless a click chose another row first, as a click that activates the window does; the arrow keys
// then move on from the clicked row.
TEST(HVXListCtrlTest, ArrowKeysMoveOnFromTheRowClickedWhileTheWindowWasInactive) {
    QWidget window, elsewhere;
    CWnd parent;
    parent.Attach(&window);
    HVXListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 9));
    list.InsertColumn(0, L"Record", LVCFMT_LEFT, 200);
    for (int row = 0; row < 6; ++row)
        list.InsertItem(row, L"Record " + std::to_wstring(row + 1));
    auto* tree = qobject_cast<QTreeWidget*>(list.widget());
    ASSERT_TRUE(tree);
    const auto activate = [](QWidget& shown) {
        shown.show();
        shown.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    };
    // The click enters through the window handle, so the centre of the row is mapped from viewport
    // to window coordinates.
    const auto click = [&](int row) {
        const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(&window, rect.center()));
    };
    const auto selected = [&] {
        std::vector<int> rows;
        // Starting at -1 includes row 0; a negative result ends the walk.
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    };
    activate(window);
    click(1);
    activate(elsewhere);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
    activate(window);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1) << "given back without a click";

    activate(elsewhere);
    // Clicked while the other window is still active, so row 3 must win over the remembered row 1
    // when activation returns.
    click(3);
    activate(window);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
    // Down from row 3 selects 4; had the focus gone back to row 1, it would select 2.
    QTest::keyClick(window.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(selected(), std::vector<int>{4});
    list.DestroyWindow();
    parent.Detach();
}
