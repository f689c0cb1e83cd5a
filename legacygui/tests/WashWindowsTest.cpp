// The wash settings and wash service windows against a scripted instrument in virtual time: OK sends
// CPW with the pages' values and stores the settings; the service pages start and abort a wash (CSW,
// CAB) and follow the tube's availability.

#include "appcore/frames/CChildFrame.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/config/CWashCfgVw.h"
#include "legacygui/config/CWashSvcVw.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Drives the two wash windows through their own controls and checks both ends: the lines the
// scripted peer received, and the settings held by the driver and stored by the services. A test
// opens a view through an action kept in m_action, works on its tube pages and closes it. Waits on
// the instrument run its virtual time, through runUntil or RunWithVirtualTime, while waits on the
// windows go through guitest::pumpUntil. A wait for a page to follow the instrument therefore
// comes after the wait for the driver to learn of the change.
class WashWindowsTest : public ConfigViewTest {
protected:
    void configure(ViscometerSetup& setup) override {
        // The model reply below starts with this address and the key of the stored settings ends
        // in it, so the three have to change together.
        setup.address = L'4';
        setup.modelReply = L"4QMTLX41DH01.03SN78"; // dual solvent
    }
    template <class View> View* open(Action* action) {
        // This destroys the action of the window opened before, so the tests close that window and
        // wait for childCount() to reach 0 before they open another.
        m_action.reset(action);
        auto* client = dynamic_cast<CViewAction*>(m_action.get());
        EXPECT_TRUE(client);
        auto window = reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(client->performCreation()));
        auto* frame = window ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(window)) : nullptr;
        // Null when no window came up or its active view is of another type, which is why callers
        // assert the result.
        return frame ? dynamic_cast<View*>(frame->getActiveView()) : nullptr;
    }
    // createConfigAction has numbers of its own: 7 is the wash window here, while createAction
    // knows that window as 10.
    CWashCfgVw* openSettings() { return open<CWashCfgVw>(m_driver->createConfigAction(7)); } // "Wash Configuration"
    CWashSvcVw* openService() { return open<CWashSvcVw>(m_driver->createAction(16)); }     // "Wash Tubes Service"
    static void setSpin(ui::CWnd& page, int id, int position) {
        page.GetDlgItemAs<ui::CSpinButtonCtrl>(id)->SetPos(position);
    }
    static bool shown(ui::CWnd& page, int id) { return page.GetDlgItem(id)->IsWindowVisible(); }
    void render(ui::CWnd& view, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        ui::CWnd& frame = *dynamic_cast<CConfigView&>(view).GetParentFrame();
        ui::saveWindowImage(frame, ORVANTA_ARTIFACT_DIR "/" + name);
        EXPECT_EQ(ui::layoutFaults(frame.widget()), std::vector<std::string>{}) << name;
    }
    ViscometerSettings tube(int index) {
        // The copy is taken under the driver's lock, so a test can compare its fields without
        // holding the lock or meeting a half-written record.
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().tubes[std::size_t(index)];
    }
    // Moves the instrument's time on until the driver has read the status flags the peer now sends.
    void awaitLocalMode(bool on) {
        // Comparing the masked bit with the argument lets one helper wait for both entering and
        // leaving the mode. A fatal failure ends only this helper, and the calling test goes on.
        ASSERT_TRUE(runUntil([&] {
            return ((m_driver->GetStatusFlags() & CTrayViscometer::kStatusLocalMode) != 0) == on;
        }));
    }
};

bool SentCode(ScriptedPeer& peer, const std::string& code) {
    const auto lines = peer.lines();
    // The code is the third to fifth character of a line, after two leading ones, so a line needs
    // at least two characters or substr throws. The whole history is searched, so a command sent
    // earlier in the test matches too.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.substr(2, 3) == code; });
}

TEST_F(WashWindowsTest, WashSettingsSendTheirPagesWithCpwAndStoreThem) {
    for (const char* language : {"ru", "en"}) {
        platform::resources::setLanguageOverride(language);
        CWashCfgVw* view = openSettings();
        ASSERT_TRUE(view);
        render(*view, std::string("lx41_wash_settings_") + language + ".png");
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
    CWashCfgVw* view = openSettings();
    ASSERT_TRUE(view);
    CWashSetup& first = view->TubePage(0);
    EXPECT_TRUE(shown(first, CWashSetup::kBoth)) << "two solvents: the choice is offered";
    EXPECT_TRUE(shown(first, CWashSetup::kSpinB[2]));

    // Automatic counts replace the manual ones while the box is checked, and give them back.
    click(first, CWashSetup::kAutoRinses);
    // CheckDlgButton only sets the mark; the click after it makes the page act on the new state,
    // so the two belong in this order.
    first.CheckDlgButton(CWashSetup::kAutoRinses, 0);
    click(first, CWashSetup::kAutoRinses);
    // The box is off here, so these become the manual counts. 20 and 5 differ from the automatic
    // 15 and 9 read below, which shows which set the page displays.
    for (int bulb = 0; bulb < 3; ++bulb)
        setSpin(first, CWashSetup::kSpinA[std::size_t(bulb)], std::array{20, 10, 5}[std::size_t(bulb)]);
    first.CheckDlgButton(CWashSetup::kAutoRinses, 1);
    click(first, CWashSetup::kAutoRinses);
    EXPECT_EQ(first.GetDlgItemText(CWashSetup::kEditA[0]), L"15");
    EXPECT_EQ(first.GetDlgItemText(CWashSetup::kEditA[2]), L"9");
    first.CheckDlgButton(CWashSetup::kAutoRinses, 0);
    click(first, CWashSetup::kAutoRinses);
    EXPECT_EQ(first.GetDlgItemText(CWashSetup::kEditA[0]), L"20");

    // "A Only" leaves solvent B out; the final dry time stops at the byte's 255.
    first.CheckRadioButton(CWashSetup::kOnlyA, CWashSetup::kBoth, CWashSetup::kOnlyA);
    click(first, CWashSetup::kOnlyA);
    EXPECT_FALSE(shown(first, CWashSetup::kSpinB[0]));
    setSpin(first, CWashSetup::kTimeSpin[3], 300);
    // Defaults on tube 2 change only that page.
    CWashSetup& second = view->TubePage(1);
    // 30 differs from the default of 15, so the reset is visible. Tube 1 still being stored with
    // 20, 10 and 5 shows that its page was left alone.
    setSpin(second, CWashSetup::kSpinA[0], 30);
    view->TubePage(1).OnDefaults();
    EXPECT_EQ(second.GetDlgItemAs<ui::CSpinButtonCtrl>(CWashSetup::kSpinA[0])->GetPos(), 15);

    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // No instrument time is run in between: CPW has to be out by the time the window is gone.
    EXPECT_TRUE(SentCode(*m_peer, "CPW"));
    const ViscometerSettings washed = tube(0);
    EXPECT_EQ(washed.rinseA, (std::array<std::uint8_t, 3>{20, 10, 5}));
    // Leaving solvent B out reaches the settings as zero rinses, not just as hidden controls.
    EXPECT_EQ(washed.rinseB, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(washed.solventSelection, 1);
    EXPECT_EQ(washed.autoRinses, 0);
    EXPECT_EQ(washed.finalDry, 255);
    EXPECT_EQ(tube(1).rinseA[0], 15);
    EXPECT_EQ(m_services->stored().count(L"LX41" + m_port + L":4"), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(WashWindowsTest, WashSettingsFollowTheTubeAndWarnOfSolventBInAHotBath) {
    {
        std::lock_guard lock(m_driver->Data());
        // Set before the window opens: the bath temperature is for the solvent B warning, and the
        // time-out below for the CPW that stays unanswered at the end.
        m_driver->Data().tubes[0].targetTemperature = 120.0;
        m_driver->Data().commandTimeout = 300;
    }
    CWashCfgVw* view = openSettings();
    ASSERT_TRUE(view);
    CWashSetup& first = view->TubePage(0);
    int warnings = 0;
    ui::ScopedModalHook answers([&](ui::ModalRequest&) { ++warnings; return ui::IDOK; });
    first.CheckRadioButton(CWashSetup::kOnlyA, CWashSetup::kBoth, CWashSetup::kOnlyB);
    click(first, CWashSetup::kOnlyB);
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(shown(first, CWashSetup::kSpinA[0]));
    first.CheckRadioButton(CWashSetup::kOnlyA, CWashSetup::kBoth, CWashSetup::kOnlyA);
    click(first, CWashSetup::kOnlyA);
    // Still 1, because going back to solvent A brings no message.
    EXPECT_EQ(warnings, 1);

    // A tube made fast-run loses its bulb 3 rows within a tick.
    m_driver->SetTubeFlags(0, [](ViscometerSettings& t) { t.fastRun = 1; });
    EXPECT_TRUE(guitest::pumpUntil([&] { return !shown(first, CWashSetup::kSpinA[2]); }));

    // No answer to CPW: the time-out is reported and the values are kept and stored.
    m_peer->leaveUnanswered("CPW");
    press(*view, ui::IDOK);
    // Fatal on failure, since the next line reads the first report.
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Command Response Timeout : \"CPW\".");
    EXPECT_EQ(tube(0).solventSelection, 1);
    EXPECT_EQ(m_services->stored().size(), 1u);
}

TEST_F(WashWindowsTest, WashServiceStartsAndAbortsAWashAndFollowsTheTube) {
    // English comes last and the override stays in force, so the texts compared further down are
    // the English ones.
    for (const char* language : {"ru", "en"}) {
        platform::resources::setLanguageOverride(language);
        CWashSvcVw* view = openService();
        ASSERT_TRUE(view);
        render(*view, std::string("lx41_wash_service_") + language + ".png");
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
    m_services->level = 10;
    CWashSvcVw* view = openService();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowEnabled()) << "no security gating";
    EXPECT_EQ(view->Button(ui::IDOK).GetWindowText(), L"D&one");
    EXPECT_FALSE(view->Button(ui::IDCANCEL).IsWindowVisible());
    CWashTube& second = view->TubePage(1);
    EXPECT_EQ(second.GetDlgItemText(CWashTube::kStatus), L"Ready to wash");

    // One button serves both ways: the first click starts the wash and turns the caption to Abort,
    // and the second click ends it.
    click(second, CWashTube::kBeginWash);
    EXPECT_TRUE(runUntil([&] { return SentCode(*m_peer, "CSW"); }));
    EXPECT_EQ(second.GetDlgItemText(CWashTube::kBeginWash), L"&Abort Wash");
    EXPECT_FALSE(second.GetDlgItem(CWashTube::kDry)->IsWindowEnabled());
    EXPECT_EQ(tube(1).washing, 1);
    click(second, CWashTube::kBeginWash);
    // The washing mark is cleared by the click itself; the abort command is only awaited
    // afterwards, in the instrument's time.
    EXPECT_EQ(tube(1).washing, 0);
    EXPECT_TRUE(runUntil([&] { return SentCode(*m_peer, "CAB"); }));
    EXPECT_TRUE(guitest::pumpUntil([&] { return second.GetDlgItemText(CWashTube::kBeginWash) == L"&Begin Wash"; }));

    // Local mode takes both tubes; leaving it frees them within a tick.
    m_peer->setStatusFlags(0x03);
    awaitLocalMode(true);
    EXPECT_TRUE(guitest::pumpUntil([&] { return second.GetDlgItemText(CWashTube::kStatus) == L"Tube in use..."; }));
    EXPECT_FALSE(second.GetDlgItem(CWashTube::kBeginWash)->IsWindowEnabled());
    m_peer->setStatusFlags(0x02);
    awaitLocalMode(false);
    EXPECT_TRUE(guitest::pumpUntil([&] { return second.GetDlgItemText(CWashTube::kStatus) == L"Ready to wash"; }));

    // Closing the view while a tube washes aborts that wash; "D&one" stores the settings.
    click(second, CWashTube::kBeginWash);
    EXPECT_EQ(tube(1).washing, 1);
    // This counts all lines received so far, not only aborts. The CAB of the first wash is among
    // them, so the search below starts behind them and only a new CAB can satisfy it.
    const std::size_t aborts = m_peer->lines().size();
    // The wash's end waits for its abort in the instrument's time, which runs until the view is gone.
    RunWithVirtualTime(*m_clock, [&] {
        click(*view, ui::IDOK);
        EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0 && tube(1).washing == 0; }));
    });
    EXPECT_TRUE(runUntil([&] {
        const auto lines = m_peer->lines();
        return std::any_of(lines.begin() + std::ptrdiff_t(aborts), lines.end(),
                           [](const std::string& line) { return line.substr(2, 3) == "CAB"; });
    }));
    EXPECT_EQ(m_services->stored().size(), 1u);
}

} // namespace
} // namespace LX_41
