// The tube and bath window against a scripted instrument: OK sends its commands and stores the
// settings, refusals and silence are reported, and OK follows the user's level and local mode.

#include "legacygui/config/CTubeCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/tests/LayoutCheck.h"

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class CTubeCfgVwTest : public ConfigViewTest {
protected:
    CTubeCfgVw* open() { return ConfigViewTest::open<CTubeCfgVw>(5); } // "Tube Configuration"
    bool okEnabled(CTubeCfgVw& view) { return view.Button(ui::IDOK).IsWindowEnabled(); }
};

TEST_F(CTubeCfgVwTest, OkSendsTheTubeCommandsStoresTheSettingsAndCloses) {
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(childCount(), 1u);
    EXPECT_EQ(open(), nullptr) << "a second choice brings the open window forward";
    EXPECT_EQ(childCount(), 1u);

    CTubeSetup& first = view->TubePage(0);
    first.SetDlgItemText(CTubeSetup::kTemperature, L"50.00");
    EXPECT_EQ(view->TubePage(1).GetDlgItemText(CTubeSetup::kTemperature), L"50.00") << "one bath";
    first.CheckRadioButton(CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, CTubeSetup::kFahrenheit);
    first.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(CTubeSetup::kFahrenheit, ui::BN_CLICKED), 0);
    EXPECT_EQ(view->TubePage(1).GetDlgItemText(CTubeSetup::kTemperature), L"122.00");
    first.SetDlgItemText(CTubeSetup::kSerial, L"T%1\"0"); // pasted: held to the identifier characters
    EXPECT_EQ(first.GetDlgItemText(CTubeSetup::kSerial), L"T10");

    saveImage(*view->GetParentFrame(), "lx41_tube_settings.png");
    EXPECT_TRUE(ui::test::wellLaidOut(view->GetParentFrame()->widget()));

    ui::ScopedModalHook answers([](ui::ModalRequest&) { return ui::IDYES; }); // the used-number question
    view->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"CPT", "CKV", "CTE"}));
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_DOUBLE_EQ(m_driver->Data().tubes[1].targetTemperature, 50.0);
        EXPECT_EQ(m_driver->Data().tubes[0].celsius, 0);
        EXPECT_EQ(m_driver->Data().tubes[0].name, L"T10");
    }
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(CTubeCfgVwTest, ARefusalOrSilenceIsReportedAndTheSettingsAreStoredAnyway) {
    m_peer->script("CPT", std::vector<std::uint8_t>(12, 134));
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().commandTimeout = 300;
        m_driver->Data().tubes[0].name = m_driver->Data().tubes[1].name = L"T1";
    }
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    view->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Instrument did not recognize Test Parameters Command (CPT).");
    EXPECT_EQ(m_services->stored().size(), 1u);

    m_peer->setSilent(true);
    view = open();
    ASSERT_TRUE(view);
    view->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
    ASSERT_TRUE(m_services->waitForReports(2));
    EXPECT_EQ(m_services->reports()[1].reason, L"Command Response Timeout : \"CPT\".");
}

TEST_F(CTubeCfgVwTest, OkFollowsTheUsersLevelAndLocalMode) {
    m_services->level = 10;
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(okEnabled(*view));
    EXPECT_TRUE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible());
    m_services->level = 50;
    EXPECT_TRUE(guitest::pumpUntil([&] { return okEnabled(*view); })) << "within a tick, without reopening";
    EXPECT_FALSE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible());
    m_peer->setStatusFlags(0x03);
    EXPECT_TRUE(guitest::pumpUntil([&] { return !okEnabled(*view); }));
    EXPECT_FALSE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible()) << "no note for local mode";
}

} // namespace
} // namespace LX_41
