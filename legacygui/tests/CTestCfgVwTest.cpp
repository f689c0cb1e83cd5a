// The test settings window: the determination counts pull each other along, the agreement controls
// follow the required count and the criteria, OK stores both tubes and sends nothing.

#include "legacygui/config/CTestCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/TestSupport.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Fixture for the settings window, driven through its two tube pages by control id. A test changes
// a control, lets the page adjust its neighbours, presses OK, pumps until the child window is gone
// and then reads the tube records under the driver's data lock. That order matters: what a page
// shows reaches its tube's record at OK, so a read before the close would find the old values.
class CTestCfgVwTest : public ConfigViewTest {
protected:
    CTestCfgVw* open() { return ConfigViewTest::open<CTestCfgVw>(6); } // "Test Configuration"
    // Moves the spin button instead of writing the edit, so the change comes in as a step of the
    // arrows would and the page can correct the other count.
    static void setSpin(CTestSetup& page, int spin, int position) {
        page.GetDlgItemAs<ui::CSpinButtonCtrl>(spin)->SetPos(position);
    }
    static bool enabled(CTestSetup& page, int id) { return page.GetDlgItem(id)->IsWindowEnabled(); }
};

TEST_F(CTestCfgVwTest, CountsPullEachOtherAndOneDeterminationGreysTheCriteria) {
    CTestCfgVw* view = open();
    ASSERT_TRUE(view);
    CTestSetup& page = view->TestPage(0);
    // Starting state: a maximum of 2 with the percent criterion alone. The absolute edit is grey
    // because its criterion is off, and the greater-of-both choice is grey because it needs two
    // criteria.
    EXPECT_EQ(page.GetDlgItemText(CTestSetup::kMaximum), L"2");
    EXPECT_EQ(page.GetDlgItemText(CTestSetup::kPercent), L"0.35");
    EXPECT_TRUE(enabled(page, CTestSetup::kPercent));
    EXPECT_FALSE(enabled(page, CTestSetup::kAbsolute));
    EXPECT_FALSE(enabled(page, CTestSetup::kUseGreater));

    // Required may not exceed maximum. Asking for 4 with a maximum of 2 raises the maximum to 4.
    setSpin(page, CTestSetup::kRequiredSpin, 4);
    EXPECT_EQ(page.GetDlgItemText(CTestSetup::kMaximum), L"4") << "the maximum is pushed up";
    // The same rule from the other side: a maximum of 3 under a required count of 4 lowers the
    // required count to 3. The count changed last wins.
    setSpin(page, CTestSetup::kMaximumSpin, 3);
    EXPECT_EQ(page.GetDlgItemText(CTestSetup::kRequired), L"3") << "the required count is pulled down";
    // A single determination has nothing to be compared with, so the criteria, the mode choices
    // and the maximum all go grey together.
    setSpin(page, CTestSetup::kRequiredSpin, 1);
    for (int id : {CTestSetup::kUsePercent, CTestSetup::kUseAbsolute, CTestSetup::kPercent, CTestSetup::kAlwaysMaximum,
                   CTestSetup::kAny, CTestSetup::kMaximum, CTestSetup::kMaximumSpin, CTestSetup::kMaximumLabel}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(enabled(page, id));
    }
    saveImage(*view->GetParentFrame(), "lx41_test_settings.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().tubes[0].drop.requiredDeterminations, 1);
    // The maximum spin was left at 3 and then greyed. The stored maximum still has to be 1, equal
    // to the required count.
    EXPECT_EQ(m_driver->Data().tubes[0].drop.maxDeterminations, 1) << "whatever the maximum spin showed";
}

TEST_F(CTestCfgVwTest, CriteriaDifferencesAndDefaultsReachOnlyTheirTubeOnOk) {
    CTestCfgVw* view = open();
    ASSERT_TRUE(view);
    CTestSetup& first = view->TestPage(0);
    CTestSetup& second = view->TestPage(1);

    // Unchecking the only criterion checks the other one.
    first.CheckDlgButton(CTestSetup::kUsePercent, false);
    // Setting the check mark does not run the page's handler, the click does. The mark comes first
    // so that the handler finds the new state.
    click(first, CTestSetup::kUsePercent);
    EXPECT_TRUE(first.IsDlgButtonChecked(CTestSetup::kUseAbsolute));
    EXPECT_TRUE(enabled(first, CTestSetup::kAbsolute));
    EXPECT_FALSE(enabled(first, CTestSetup::kPercent));
    first.CheckDlgButton(CTestSetup::kUsePercent, true);
    click(first, CTestSetup::kUsePercent);
    EXPECT_TRUE(enabled(first, CTestSetup::kUseGreater)) << "greater needs both criteria";
    first.CheckDlgButton(CTestSetup::kUseGreater, true);
    first.CheckRadioButton(CTestSetup::kAlwaysMaximum, CTestSetup::kAny, CTestSetup::kAny);
    first.SetDlgItemText(CTestSetup::kAbsolute, L"0.5");

    // Out-of-range differences fall back to the defaults.
    second.SetDlgItemText(CTestSetup::kPercent, L"150");
    second.SetDlgItemText(CTestSetup::kAbsolute, L"0");
    {
        std::lock_guard lock(m_driver->Data());
        // This 1.0 is written behind the open window's back. After OK it must be gone, replaced by
        // what the page makes of its own 150, namely the default.
        m_driver->Data().tubes[1].drop.maxPercentDifference = 1.0; // the live record is untouched before OK
    }

    // Defaults on the first tab resets the first page only.
    view->ConfigSheet().SetActivePage(0);
    // Command 3 works on the active page, which is why page 0 is activated just before. The 150
    // still showing on the second page proves that it was left alone, and also that a bad value is
    // corrected at OK, not on entry.
    click(*view, 3);
    EXPECT_FALSE(first.IsDlgButtonChecked(CTestSetup::kUseGreater));
    EXPECT_TRUE(first.IsDlgButtonChecked(CTestSetup::kSuccessive));
    EXPECT_EQ(second.GetDlgItemText(CTestSetup::kPercent), L"150");
    // Defaults has discarded the earlier edits, so the absolute criterion and its 0.5 are entered
    // again to give OK something to store.
    first.CheckDlgButton(CTestSetup::kUseAbsolute, true);
    click(first, CTestSetup::kUseAbsolute);
    first.SetDlgItemText(CTestSetup::kAbsolute, L"0.5");

    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    {
        std::lock_guard lock(m_driver->Data());
        const DropCriteria& one = m_driver->Data().tubes[0].drop;
        EXPECT_EQ(one.useAbsolute, 1);
        EXPECT_EQ(one.usePercent, 1);
        // Successive is the result of Defaults: the earlier choice of kAny was reset and not made
        // again.
        EXPECT_EQ(one.mode, DropCriteria::kSuccessive);
        EXPECT_DOUBLE_EQ(one.maxAbsoluteDifference, 0.5);
        const DropCriteria& two = m_driver->Data().tubes[1].drop;
        EXPECT_DOUBLE_EQ(two.maxPercentDifference, CTestSetup::kDefaultPercent);
        EXPECT_DOUBLE_EQ(two.maxAbsoluteDifference, CTestSetup::kDefaultAbsolute);
    }
    EXPECT_TRUE(commands().empty()) << "nothing is sent";
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

} // namespace
} // namespace LX_41
