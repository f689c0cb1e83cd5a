// The advanced tray settings window against a scripted instrument: the sliders show and store the
// times in their steps, OK sends CPR and stores the settings, the over-draw dialog edits the page's
// copy only, and OK follows the user's level.

#include "legacygui/config/CAdvCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/CSliderCtrl.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/TestSupport.h"

#include <QSlider>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Opens the window on the scripted instrument and works the sliders of a tube page by index, the
// same index that its display texts use.
class CAdvCfgVwTest : public ConfigViewTest {
protected:
    CAdvCfgVw* open() { return ConfigViewTest::open<CAdvCfgVw>(8); } // "Advanced Configuration"
    static ui::CSliderCtrl& slider(CAdvSetup& page, std::size_t i) {
        return *page.GetDlgItemAs<ui::CSliderCtrl>(CAdvSetup::kSlider[i]);
    }
    // The user drags a slider to an end.
    static void toEnd(CAdvSetup& page, std::size_t i) {
        // triggerAction moves the slider and emits Qt's signals as user input does, so the page
        // gets to react; the test then reads the result from the display text.
        qobject_cast<QSlider*>(slider(page, i).widget())->triggerAction(QAbstractSlider::SliderToMaximum);
    }
};

TEST_F(CAdvCfgVwTest, OkStoresTheSlidersStepsSendsCprAndStoresTheSettings) {
    {
        std::lock_guard lock(m_driver->Data());
        // 205 lies between two steps of 10 s: the slider shows position 20, which is 200 s, and OK
        // later stores 200.
        m_driver->Data().tubes[0].maxBulb1Fill = 205;
    }
    CAdvCfgVw* view = open();
    ASSERT_TRUE(view);
    CAdvSetup& page = view->TubePage(0);
    EXPECT_EQ(slider(page, 0).GetPos(), 20);
    EXPECT_EQ(page.GetDlgItemText(CAdvSetup::kDisplay[0]), L"200");
    EXPECT_EQ(slider(page, 1).GetPos(), 105) << "10.5 s in tenths";
    toEnd(page, 4);
    EXPECT_EQ(page.GetDlgItemText(CAdvSetup::kDisplay[4]), L"125");
    {
        // The slider already shows 125, yet the instrument must still hold its old time, since the
        // page edits a copy.
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().tubes[0].maxTubeEmpty, 15) << "nothing before OK";
    }
    saveImage(*view->GetParentFrame(), "lx41_advanced_settings.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    press(*view, ui::IDOK);
    // Waits until the window has closed before looking at what OK sent and stored.
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // Comparing the whole list also proves that CPR went out once and nothing else was sent.
    EXPECT_EQ(commands(), std::vector<std::string>{"CPR"});
    {
        std::lock_guard lock(m_driver->Data());
        const ViscometerSettings& tube = m_driver->Data().tubes[0];
        EXPECT_EQ(tube.maxBulb1Fill, 200);
        EXPECT_EQ(tube.maxTubeEmpty, 125);
        // Position 105 in tenths comes back as 10.5 s; the tolerance allows for floating-point
        // conversion.
        EXPECT_NEAR(tube.minBulb1Select, 10.5, 1e-9);
        // The test moved no slider for this time, so OK has to leave it as it was.
        EXPECT_EQ(tube.maxBulbEmpty, 400);
    }
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(CAdvCfgVwTest, TheOverDrawDialogAndDefaultsChangeOnlyThePagesCopy) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].fastRun = 1;
        // These values differ from the defaults 8, 10 and 2, so the checks can tell which set is
        // shown or kept.
        m_driver->Data().tubes[0].overDraw = {5, 6, 7};
    }
    CAdvCfgVw* view = open();
    ASSERT_TRUE(view);
    CAdvSetup& page = view->TubePage(0);
    bool bulb3Shown = true;
    std::vector<int> shown;
    {
        // The hook must be in place before the click opens the modal dialog. Its first answer
        // presses Defaults, which leaves the dialog open; in the next round it records bulb 3's
        // visibility and the spins' values, then accepts with OK.
        ui::ScopedModalHook answers([&](ui::ModalRequest& request) {
            if (request.round == 0)
                return int(COverDrawTimesDlg::kDefaults);
            bulb3Shown = request.window->GetDlgItem(COverDrawTimesDlg::kEdit[2])->IsWindowVisible();
            for (int id : COverDrawTimesDlg::kSpin)
                shown.push_back(request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(id)->GetPos());
            return int(ui::IDOK);
        });
        click(page, CAdvSetup::kOverDraw);
    }
    EXPECT_FALSE(bulb3Shown) << "a fast-run tube has no bulb 3";
    EXPECT_EQ(shown, (std::vector<int>{8, 10, 2}));
    EXPECT_EQ(page.Working().overDraw, (std::array<std::uint8_t, 3>{8, 10, 2}));

    // Moved away first so that Defaults has a visible change to undo.
    toEnd(page, 0);
    click(*view, 3); // Defaults: the five times of this tube, not its over-draw times
    EXPECT_EQ(slider(page, 0).GetPos(), 3) << "30 s, the fast-run default";
    EXPECT_EQ(page.Working().overDraw, (std::array<std::uint8_t, 3>{8, 10, 2}));

    click(*view, ui::IDCANCEL);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    std::lock_guard lock(m_driver->Data());
    // The dialog's OK reached the page's copy only, so after Cancel the instrument still has the
    // values set at the start.
    EXPECT_EQ(m_driver->Data().tubes[0].overDraw, (std::array<std::uint8_t, 3>{5, 6, 7}));
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(m_services->stored().empty());
}

TEST_F(CAdvCfgVwTest, OkFollowsTheUsersLevel) {
    // Level 10 is too low for this window: OK is disabled and the banner shows.
    m_services->level = 10;
    CAdvCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_TRUE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible());
}

} // namespace
} // namespace LX_41
