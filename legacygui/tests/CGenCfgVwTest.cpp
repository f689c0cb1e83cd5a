// The general settings window: the ID filter for typed and pasted text, the tray size and its
// rebuild, the defaults, the level gating and OK storing the record without sending anything.

#include "legacygui/config/CGenCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/TestSupport.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Drives the general settings window through its controls and compares what it shows with the
// record the driver keeps. Text goes in either key by key or as a whole, buttons are pressed, and
// where OK closes the window the test pumps messages until no child is left before it reads the
// result. Locks on Data() cover the direct accesses to the record's fields. The level in
// m_services and the running flag of a tube are inputs too, since the view gates its controls by
// both.
class CGenCfgVwTest : public ConfigViewTest {
protected:
    CGenCfgVw* open() { return ConfigViewTest::open<CGenCfgVw>(4); } // "General Configuration"
    // Sends one WM_CHAR per character, so the text meets the key filter; SetDlgItemText replaces
    // the whole text at once and so tests the other way in.
    void type(CGenCfgVw& view, int id, const std::wstring& text) {
        ui::CWnd* edit = view.GetDlgItem(id);
        for (wchar_t ch : text)
            edit->SendMessage(ui::WM_CHAR, ch, 0);
    }
};

TEST_F(CGenCfgVwTest, TheIdTakesTypedAndPastedTextAlike) {
    CGenCfgVw* view = open();
    ASSERT_TRUE(view);
    view->SetDlgItemText(CGenCfgVw::kId, L"");
    type(*view, CGenCfgVw::kId, L"Lab%_(1) -A");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kId), L"Lab(1) -A");
    view->SetDlgItemText(CGenCfgVw::kId, L"Lab%_(1)\t\"B\""); // pasted
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kId), L"Lab(1)B");
    // The field still holds the seven characters of Lab(1)B, so nine of these sixteen fit before
    // the limit of 16.
    type(*view, CGenCfgVw::kId, L"0123456789ABCDEF");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kId).size(), 16u) << "a seventeenth character is refused";
}

TEST_F(CGenCfgVwTest, OkStoresTheRecordAndRebuildsTheTraysOnlyForANewSize) {
    CGenCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kAddress), L" 3 ");
    EXPECT_TRUE(view->IsDlgButtonChecked(1032)) << "13 samples per tray";
    view->CheckDlgButton(CGenCfgVw::kSyncWash, true);
    view->CheckDlgButton(CGenCfgVw::kPromptSamples, true);
    view->SetDlgItemText(CGenCfgVw::kSamples, L"40");
    view->SetDlgItemText(CGenCfgVw::kDays, L"");
    saveImage(*view->GetParentFrame(), "lx41_general_settings.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});
    // Taken just before OK, so notifications from opening the window do not count.
    const int notified = m_services->notifications();
    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    {
        // The braces end this lock before the window is opened again.
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().synchronousWashOnly, 1);
        EXPECT_EQ(m_driver->Data().checkStandardSamples, 40);
        EXPECT_EQ(m_driver->Data().checkStandardDays, 0) << "an empty number is 0";
    }
    EXPECT_EQ(m_services->notifications(), notified) << "only the ID or the tray size notify";
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);

    view = open();
    ASSERT_TRUE(view);
    view->CheckRadioButton(1031, 1034, 1034); // 20
    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // One choice in the window resizes both trays.
    EXPECT_EQ(m_driver->Tray(0).GetSize(), 20);
    EXPECT_EQ(m_driver->Tray(1).GetSize(), 20);
    // The count from before the first OK still serves: it was unchanged after that one, so a rise
    // comes from the second.
    EXPECT_GT(m_services->notifications(), notified);
    EXPECT_TRUE(commands().empty()) << "nothing is sent";
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(CGenCfgVwTest, DefaultsLevelAndBusyTubesGateTheControls) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().name = L"Left";
        // Prompt on and 30 days differ from the defaults, so the reset further down has something
        // to change.
        m_driver->Data().promptByDays = 1;
        m_driver->Data().checkStandardDays = 30;
        m_driver->Data().tubes[1].running = 1;
    }
    m_services->level = 10;
    CGenCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->GetDlgItem(CGenCfgVw::kId)->IsWindowEnabled());
    EXPECT_TRUE(view->GetDlgItem(CFormCfgVw::kSecurityNote)->IsWindowVisible());
    EXPECT_TRUE(view->GetDlgItem(ui::IDOK)->IsWindowEnabled()) << "OK is never gated here";
    m_services->level = 50;
    // The open window follows the new level by itself while messages are pumped.
    EXPECT_TRUE(guitest::pumpUntil([&] { return view->GetDlgItem(CGenCfgVw::kId)->IsWindowEnabled(); }));
    EXPECT_FALSE(view->GetDlgItem(CFormCfgVw::kSecurityNote)->IsWindowVisible());
    // Checked once the level suffices, which leaves the running tube as the reason.
    EXPECT_FALSE(view->GetDlgItem(1034)->IsWindowEnabled()) << "no new tray size while a tube runs";

    click(*view, 3);
    EXPECT_FALSE(view->IsDlgButtonChecked(CGenCfgVw::kPromptDays));
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kDays), L"7");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kSamples), L"25");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kId), L"Left") << "the ID stays";
    // Sets the choice from code in spite of the gating, so OK itself has to leave the size at 13.
    view->CheckRadioButton(1031, 1034, 1031);
    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().samplesPerTray, 13) << "the size stays while a tube runs";
    EXPECT_EQ(m_driver->Data().checkStandardDays, 7);
}

} // namespace
} // namespace LX_41
