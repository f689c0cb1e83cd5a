// The MiniLX's tray-settings views against a scripted MiniLX in virtual time: one frame per action and
// instrument, OK gated by the user's level, OK that sends and stores, a refused send that stores
// nothing, Defaults and Cancel that leave the instrument alone, and an aborted action's frame closing.

#include "appcore/frames/CChildFrame.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/actions/tests/ScriptedMiniLX.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/config/CAdvCfgVw.h"
#include "minilxgui/config/CTestCfgVw.h"
#include "minilxgui/config/CPrintConfigAction.h"
#include "minilxgui/config/CSettingsReport.h"
#include "minilxgui/config/CTubeCfgVw.h"
#include "minilxgui/config/CWashCfgVw.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/system/Resources.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <regex>

#include <atomic>
#include <filesystem>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// Counts the stores as well as recording them. The recorded settings are looked up by id and still
// show one entry after several stores of the same instrument, so only the count tells that a
// further OK stored again.
class StoreCounting : public LX_41::test::RecordingServices {
public:
    void storeSettings(const std::wstring& id, ViscometerInstrument& instrument) override {
        ++stores;
        RecordingServices::storeSettings(id, instrument);
    }
    // Atomic because OK is pressed while another thread drives the clock; a test may read the
    // count whichever thread made the call.
    std::atomic<int> stores{0};
};

// Gives each test one started instrument, m_driver, talking to m_peer over a simulated port in
// manual time. A second one, m_other, exists only in tests that call Start for it. Both report to
// the same m_services, so the store count and the reports cover the two together.
class ConfigViewsTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_driver = Start(m_port, m_peer);
    }
    // The order matters: the actions were created on the drivers and go before them, and the ports
    // are closed only once no driver is left to use them. The language is reset here too, because
    // a failed ASSERT leaves a test before its own reset at the end.
    void TearDown() override {
        MainWindowTest::TearDown();
        m_actions.clear();
        m_other.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        ORVANTA_CMN::GetPortManager().closePort(m_otherPort);
        platform::resources::setLanguageOverride("");
    }
    // Starts an instrument on a port of its own and writes the port's name back through the first
    // parameter. The static counter runs across all tests of the process, so no two instruments
    // share a name: sMLXC1, sMLXC2 and so on. flagsA goes into the model reply; the tests pass
    // 0x28 to get the low-temperature model.
    std::unique_ptr<C_Viscometer> Start(std::wstring& port, const std::shared_ptr<test::ScriptedMiniLX>& peer,
                                        wchar_t flagsA = 0x20) {
        static int count = 0;
        port = L"sMLXC" + std::to_wstring(++count);
        LX_41::ViscometerSetup setup;
        setup.portName = port;
        // The flag is wrapped in a one-character string because adding a wchar_t straight to the
        // literal would move the pointer instead of appending. With the default 0x20 the reply is
        // 1QMTMLX1, two blanks, then 02.35SN42 and its padding; the settings report is later
        // expected to show that 02.35.
        setup.modelReply = L"1QMTMLX1" + std::wstring(1, flagsA) + wchar_t(0x20) + L"02.35SN42      ";
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = peer;
        setup.services = m_services;
        setup.clock = m_clock;
        auto driver = C_Viscometer::Create(setup);
        // Set before any virtual time runs, so that a prompt raised during start-up already finds
        // this empty handler.
        driver->SetPromptHandler([](unsigned, bool) {});
        LX_41::test::RunVirtualTime(*m_clock, 2s); // start-up commands and queries
        return driver;
    }
    // The frame the action opens (null when it brought an open one forward) and its view.
    template <class Action> CConfigView* open(C_Viscometer& driver, long* window = nullptr) {
        auto action = Action::Create(driver);
        const long handle = action->performCreation();
        // The action is kept until TearDown, so it outlives this call and the frame it opened. A
        // test that opens the same view twice therefore holds two actions for it.
        m_actions.push_back(std::move(action));
        if (window)
            *window = handle;
        // The handle travels as a long and is widened before it becomes a window handle again.
        // Zero is not looked up, and a window of another class also ends as null, so callers need
        // just one check on the result.
        auto* frame = handle ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(
                                   reinterpret_cast<ui::HWND>(static_cast<std::intptr_t>(handle))))
                             : nullptr;
        return frame ? dynamic_cast<CConfigView*>(frame->getActiveView()) : nullptr;
    }
    // Presses OK while virtual time runs on another thread until OK has returned: OK waits for the
    // instrument's answers, and between its commands the clock is free, so no span of it is sure
    // to be enough on a loaded machine.
    void pressOK(CConfigView& view) {
        LX_41::test::RunWithVirtualTime(*m_clock, [&] { click(view, ui::IDOK); });
    }
    // Sends the command to the window itself and returns when it has been handled. The button is
    // not involved, so this also reaches a view whose OK is disabled, which the user-level test
    // relies on. Where OK goes on to talk to the instrument, pressOK is needed instead, or nothing
    // would advance the clock.
    static void click(ui::CWnd& window, int id) { window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(id, ui::BN_CLICKED), 0); }
    // A control that does not exist counts as not visible.
    static bool visible(CConfigView& view, int id) {
        ui::CWnd* control = view.GetDlgItem(id);
        return control && control->IsWindowVisible();
    }
    // The id under which the first instrument's settings are expected in the store, for example
    // MiniLXsMLXC1:1. It is built from m_port and does not serve for m_other.
    std::wstring key() { return L"MiniLX" + m_port + L":1"; }

    // Declared ahead of the ports, which are constructed from it; members are initialised in order
    // of declaration, so moving it below them would hand over an empty pointer.
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<StoreCounting> m_services = std::make_shared<StoreCounting>();
    std::shared_ptr<test::ScriptedMiniLX> m_peer = std::make_shared<test::ScriptedMiniLX>();
    std::shared_ptr<test::ScriptedMiniLX> m_otherPeer = std::make_shared<test::ScriptedMiniLX>();
    // m_otherPort stays empty in tests that never start the second instrument, and TearDown passes
    // it on as it is.
    std::wstring m_port, m_otherPort;
    std::unique_ptr<C_Viscometer> m_driver, m_other;
    std::vector<std::unique_ptr<Action>> m_actions;
};

// Follows the number of child frames: three actions give three, choosing two of them again leaves
// three, and the same action on a second instrument makes it four.
TEST_F(ConfigViewsTest, EachActionHasOneFramePerInstrument) {
    ASSERT_TRUE(open<CAdvConfigAction>(*m_driver));
    ASSERT_TRUE(open<CTestConfigAction>(*m_driver));
    CConfigView* wash = open<CWashConfigAction>(*m_driver);
    ASSERT_TRUE(wash);
    EXPECT_EQ(childCount(), 3u);
    // The instrument was just started and never stored, so its own name still reads MiniLX and its
    // settings name Unsaved.
    EXPECT_EQ(wash->GetParentFrame()->GetTitle(), L"Tray Settings : Wash (" + m_driver->getDisplayName() + L" : MiniLX : Unsaved)");

    // A second choice brings the open frame forward.
    long window = -1;
    EXPECT_FALSE(open<CWashConfigAction>(*m_driver, &window));
    // The variable started at -1, so a 0 here proves that the action itself answered with no new
    // frame, and not that open failed to find a view in one.
    EXPECT_EQ(window, 0);
    EXPECT_FALSE(open<CAdvConfigAction>(*m_driver));
    EXPECT_EQ(childCount(), 3u);

    // Another instrument gets its own.
    m_other = Start(m_otherPort, m_otherPeer);
    EXPECT_TRUE(open<CWashConfigAction>(*m_other));
    EXPECT_EQ(childCount(), 4u);

    // A closed frame is made again.
    wash->GetParentFrame()->DestroyWindow();
    // The first wash action is still held in m_actions, so this shows that the closed frame, not
    // the end of its action, is what allows a new one. The pointer wash belongs to the destroyed
    // frame and is not used from here on.
    EXPECT_TRUE(open<CWashConfigAction>(*m_driver));
}

TEST_F(ConfigViewsTest, OKIsWithheldBelowTheActionsLevelAtTheNextTick) {
    CConfigView* view = open<CAdvConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_FALSE(visible(*view, CConfigView::kBannerId));

    // Changing the level does nothing by itself: the view looks at it when its timer ticks. The
    // tests send the tick by hand instead of waiting for a real timer.
    m_services->level = 10;
    view->SendMessage(ui::WM_TIMER, CAdvCfgVw::kTimer, 0);
    EXPECT_FALSE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_TRUE(visible(*view, CConfigView::kBannerId));
    // A click that gets through anyway changes nothing.
    click(*view, ui::IDOK);
    EXPECT_EQ(childCount(), 1u);
    EXPECT_EQ(m_services->stores, 0);

    // The gate works in both directions: the same open view gets its OK back and drops the banner,
    // without being reopened.
    m_services->level = 50;
    view->SendMessage(ui::WM_TIMER, CAdvCfgVw::kTimer, 0);
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowEnabled());
    EXPECT_FALSE(visible(*view, CConfigView::kBannerId));
}

TEST_F(ConfigViewsTest, TheCaptionFollowsTheInstrumentsNamesAtTheNextTick) {
    CConfigView* view = open<CTestConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    m_driver->setName(L"Lab 2");
    view->SendMessage(ui::WM_TIMER, CTestCfgVw::kTimer, 0);
    // The expected text is put together after the rename from what the driver now answers, so only
    // the Lab 2 part is fixed by the test.
    EXPECT_EQ(view->GetParentFrame()->GetTitle(),
              L"Tray Settings : Test (" + m_driver->getDisplayName() + L" : Lab 2 : " + m_driver->getSettingsName() + L")");
}

TEST_F(ConfigViewsTest, OKSendsTheViewsCommandStoresTheInstrumentAndCloses) {
    // The view is a number that the loop maps to an action: 0 advanced, 1 wash, 2 test. The test
    // view has no command of its own, yet its OK must still store and close.
    struct Case {
        int view;
        const char* sent; // null: nothing to send
    };
    const Case cases[] = {{0, "CPR"}, {1, "CPW"}, {2, nullptr}};
    for (const Case& c : cases) {
        // The peer's log also holds the start-up traffic and the earlier cases, so only lines from
        // this position on belong to the OK being tested.
        const std::size_t before = m_peer->lines().size();
        const int stores = m_services->stores;
        CConfigView* view = c.view == 0   ? open<CAdvConfigAction>(*m_driver)
                            : c.view == 1 ? open<CWashConfigAction>(*m_driver)
                                          : open<CTestConfigAction>(*m_driver);
        ASSERT_TRUE(view);
        pressOK(*view);
        // Lets pending events run before the frames are counted, so that a close still waiting in
        // the event queue has taken place.
        QApplication::processEvents();
        EXPECT_EQ(childCount(), 0u);
        std::vector<std::string> commands;
        const std::vector<std::string> lines = m_peer->lines();
        // Only lines beginning with C count as commands here; whatever else the driver asks while
        // time passes is skipped. An empty line would be skipped as well, since index 0 of an
        // empty string reads as the terminating null.
        for (auto line = lines.begin() + long(before); line != lines.end(); ++line)
            if ((*line)[0] == 'C')
                commands.push_back(*line);
        // Whole lists are compared, so a command sent twice or an additional one fails just as a
        // missing one does.
        EXPECT_EQ(commands, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        EXPECT_EQ(m_services->stores, stores + 1);
        EXPECT_EQ(m_services->stored().count(key()), 1u);
    }
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(ConfigViewsTest, ARefusedSendIsReportedTwiceStoresNothingAndCloses) {
    CConfigView* view = open<CWashConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    // Set only after the instrument has started and the view is open, so that it is the command
    // from OK that meets the refusal.
    m_peer->refuse = 1;
    pressOK(*view);
    QApplication::processEvents();
    // The refusal does not keep the frame open: the view closes as after a successful OK, and the
    // two reports are what tells the user.
    EXPECT_EQ(childCount(), 0u);
    EXPECT_EQ(m_services->stores, 0);
    const auto reports = m_services->reports();
    ASSERT_EQ(reports.size(), 2u);
    // Only the beginning is compared, as rfind from position 0 can match nowhere else; the cause
    // that follows the colon is left open.
    EXPECT_EQ(reports[0].reason.rfind(L"Set Wash Params Abort : ", 0), 0u) << reports[0].reason;
    EXPECT_EQ(reports[1].reason, L"WARNING! The new parameters were not saved to the database. ");
}

TEST_F(ConfigViewsTest, DefaultsThenCancelLeavesTheInstrumentAlone) {
    {
        // The settings object is its own lock. The inner block releases it before the view opens,
        // so nothing the view does has to wait for this thread's lock. The value 123 marks the
        // instrument's own setting, to be found again at the end.
        std::lock_guard lock(m_driver->Data().tube);
        m_driver->Data().tube.airDry = 123;
    }
    // Taken before the view opens, so that a wash command sent by opening, by Defaults or by
    // Cancel would all show in the final comparison.
    const std::size_t sent = m_peer->count("CPW");
    CConfigView* view = open<CWashConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    click(*view, 3); // Defaults
    // The page shows the defaults; the instrument keeps its own.
    auto* page = dynamic_cast<CSetupPage*>(view->ConfigSheet().GetActivePage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Copy().airDry, ViscometerSettings().airDry);
    click(*view, ui::IDCANCEL);
    QApplication::processEvents();
    EXPECT_EQ(childCount(), 0u);
    std::lock_guard lock(m_driver->Data().tube);
    EXPECT_EQ(m_driver->Data().tube.airDry, 123);
    EXPECT_EQ(m_services->stores, 0);
    EXPECT_EQ(m_peer->count("CPW"), sent);
}

// ---- Tube and bath ----

class TubeConfigTest : public ConfigViewsTest {
protected:
    // The base must run first, since it creates the driver. The values are fixed here so that the
    // tests know what the page shows on opening: a bath of 25.00 in Celsius and serial number T7.
    void SetUp() override {
        ConfigViewsTest::SetUp();
        std::lock_guard lock(m_driver->Data().tube);
        m_driver->Data().tube.serialNumber = L"T7";
        m_driver->Data().tube.targetTemperature = 25.0;
        m_driver->Data().tube.celsius = true;
    }
    // The page asked for must be the view's active one; the result is a reference, so there is no
    // null for the caller to test.
    template <class Page> Page& page(CConfigView& view) {
        return *dynamic_cast<Page*>(view.ConfigSheet().GetActivePage());
    }
    // The C commands that reached the instrument since `before` lines.
    std::vector<std::string> commandsSince(std::size_t before) {
        std::vector<std::string> commands;
        const std::vector<std::string> lines = m_peer->lines();
        for (auto line = lines.begin() + long(before); line != lines.end(); ++line)
            if ((*line)[0] == 'C')
                commands.push_back(*line);
        return commands;
    }
    // The notification does not change the button, so the check mark is set first, as it would be
    // when a real click is reported. The other button of the group is not cleared by this; the
    // tests do that themselves beforehand.
    static void mouseClick(ui::CWnd& page, int id) {
        page.CheckDlgButton(id, 1);
        page.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(id, ui::BN_CLICKED), 0);
    }
};

// Checks both directions of the switch. 25.03 °C is 25.03 x 1.8 + 32 = 77.054 °F, which becomes
// 77.1 and is shown with two decimals. Back from 77.00, (77 - 32) / 1.8 is exactly 25.
TEST_F(TubeConfigTest, TheUnitSwitchRoundsToATenthOfADegreeFahrenheitOnlyOnTheWayThere) {
    CConfigView* view = open<CTubeConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    CTubeSetup& tube = page<CTubeSetup>(*view);
    tube.SetDlgItemText(CTubeSetup::kBath, L"25.03");
    tube.CheckDlgButton(CTubeSetup::kCelsius, 0);
    mouseClick(tube, CTubeSetup::kFahrenheit);
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kBath), L"77.10"); // 77.054
    // A tolerance is a difference, so it is scaled without the offset of 32. It also keeps its
    // hundredths: rounded to a tenth like the bath, 0.04 would vanish.
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kTolerance), L"0.04");
    tube.SetDlgItemText(CTubeSetup::kBath, L"77.00");
    tube.CheckDlgButton(CTubeSetup::kFahrenheit, 0);
    mouseClick(tube, CTubeSetup::kCelsius);
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kBath), L"25.00");
}

TEST_F(TubeConfigTest, OKSendsOptionsTestParametersAndTheBathTargetAndStoresTheTube) {
    CConfigView* view = open<CTubeConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    CTubeSetup& tube = page<CTubeSetup>(*view);
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kBath), L"25.00");
    // °F: a bath of 100 is 37.78 °C, rounded to hundredths.
    tube.CheckDlgButton(CTubeSetup::kCelsius, 0);
    mouseClick(tube, CTubeSetup::kFahrenheit);
    tube.SetDlgItemText(CTubeSetup::kBath, L"100");
    tube.CheckDlgButton(CTubeSetup::kUse15K, 0);
    mouseClick(tube, CTubeSetup::kUse2K);
    // Taken after the page has been edited, so the three commands expected below come from OK
    // alone.
    const std::size_t before = m_peer->lines().size();
    pressOK(*view);
    QApplication::processEvents();
    EXPECT_EQ(childCount(), 0u);
    const std::vector<std::string> commands = commandsSince(before);
    // An ASSERT, because the lines below index the list. They also fix the order: options, then
    // test parameters, then the bath target.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], "CSO");
    EXPECT_EQ(commands[1], "CPT");
    EXPECT_EQ(commands[2], "CTE");
    EXPECT_EQ(m_services->stored().count(key()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
    // The instrument's lock is taken before that of its tube. The report tests that need both use
    // the same order; mixing orders between threads could deadlock.
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().flagsA & CTubeSetup::k2KThermistors, CTubeSetup::k2KThermistors);
    std::lock_guard live(m_driver->Data().tube);
    // The target is kept in Celsius even though the user entered and will see Fahrenheit; the
    // celsius flag only records the unit chosen. The stored value is the rounded 37.78, not 37.777
    // and so on.
    EXPECT_DOUBLE_EQ(m_driver->Data().tube.targetTemperature, 37.78);
    EXPECT_FALSE(m_driver->Data().tube.celsius);
    EXPECT_EQ(m_driver->Data().tube.serialNumber, L"T7");
}

TEST_F(TubeConfigTest, AnEmptyTemperatureOrSerialNumberKeepsThePageUntilConfirmed) {
    CConfigView* view = open<CTubeConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    CTubeSetup& tube = page<CTubeSetup>(*view);
    std::vector<std::wstring> asked;
    int answer = ui::IDNO;
    // Stands in for the user at message boxes: it notes each text and returns the current value of
    // answer, captured by reference so that the test can change No to Yes later on.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        asked.push_back(request.text);
        return answer;
    });
    tube.SetDlgItemText(CTubeSetup::kBath, L" - ");
    // A plain click is enough as long as the page is expected to refuse, because OK then returns
    // without waiting for the instrument.
    click(*view, ui::IDOK);
    EXPECT_EQ(childCount(), 1u);
    // One message exactly: the faulty temperature ends the attempt, and the view stays open.
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Please enter a valid temperature."});
    tube.SetDlgItemText(CTubeSetup::kBath, L"40");

    // Blanks alone count as no serial number. The temperature was put right just before, so this
    // OK gets as far as the question about the serial number.
    tube.SetDlgItemText(CTubeSetup::kSerial, L"  ");
    click(*view, ui::IDOK);
    EXPECT_EQ(childCount(), 1u);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].rfind(L"You have not entered a tube serial number.", 0), 0u);
    EXPECT_EQ(m_services->stores, 0);

    answer = ui::IDYES;
    pressOK(*view);
    QApplication::processEvents();
    EXPECT_EQ(childCount(), 0u);
    std::lock_guard lock(m_driver->Data().tube);
    // After Yes the two blanks typed are stored as an empty string.
    EXPECT_EQ(m_driver->Data().tube.serialNumber, L"");
    EXPECT_DOUBLE_EQ(m_driver->Data().tube.targetTemperature, 40.0);
}

TEST_F(TubeConfigTest, OKWaitsForAnIdleTubeAndTheThermistorCautionFollowsTheBath) {
    {
        std::lock_guard lock(m_driver->Data().tube);
        // Exactly on the limit, where opening the page and typing differ: opening shows the
        // caution only below 37.77, typing shows it at 37.77 as well.
        m_driver->Data().tube.targetTemperature = 37.77;
    }
    CConfigView* view = open<CTubeConfigAction>(*m_driver);
    ASSERT_TRUE(view);
    CTubeSetup& tube = page<CTubeSetup>(*view);
    EXPECT_TRUE(tube.IsDlgButtonChecked(CTubeSetup::kUse15K));
    EXPECT_FALSE(tube.GetDlgItem(CTubeSetup::kCaution)->IsWindowVisible()) << "shown: only below 37.77";
    // The box is cleared first so that entering the figure it already held is a change of its
    // text.
    tube.SetDlgItemText(CTubeSetup::kBath, L"");
    tube.SetDlgItemText(CTubeSetup::kBath, L"37.77");
    EXPECT_TRUE(tube.GetDlgItem(CTubeSetup::kCaution)->IsWindowVisible()) << "typed: at most 37.77";
    EXPECT_NE(tube.GetDlgItemText(CTubeSetup::kCaution).find(L"2K thermistors"), std::wstring::npos);
    // Between 37.77 and 40 with 2K: typing hides the caution, choosing 2K shows the 15K one.
    tube.CheckDlgButton(CTubeSetup::kUse15K, 0);
    mouseClick(tube, CTubeSetup::kUse2K);
    tube.SetDlgItemText(CTubeSetup::kBath, L"38.5");
    EXPECT_FALSE(tube.GetDlgItem(CTubeSetup::kCaution)->IsWindowVisible());
    // 2K is already chosen; clicking it again runs the check made on choosing, now with 38.5 in
    // the box, and that check gives a caution where typing the same figure gave none.
    mouseClick(tube, CTubeSetup::kUse2K);
    EXPECT_NE(tube.GetDlgItemText(CTubeSetup::kCaution).find(L"15K"), std::wstring::npos);

    m_peer->tube(5); // a test runs
    // Two steps are needed: virtual time lets the driver learn the peer's new state, and the tick
    // after it lets the view look at the driver.
    LX_41::test::RunVirtualTime(*m_clock, 2s);
    view->SendMessage(ui::WM_TIMER, CTubeCfgVw::kTimer, 0);
    EXPECT_FALSE(view->Button(ui::IDOK).IsWindowEnabled());
    m_peer->tube(34); // tray paused
    LX_41::test::RunVirtualTime(*m_clock, 2s);
    view->SendMessage(ui::WM_TIMER, CTubeCfgVw::kTimer, 0);
    EXPECT_TRUE(view->Button(ui::IDOK).IsWindowEnabled());

    // Constants a calibration changed meanwhile are shown; what was typed stays.
    {
        std::lock_guard lock(m_driver->Data().tube);
        // The array counts from 0 and the page from 1, so c[1] appears in the field kC2.
        m_driver->Data().tube.c[1] = 0.12345;
    }
    view->SendMessage(ui::WM_TIMER, CTubeCfgVw::kTimer, 0);
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kC2), L"0.12345");
    // Still 38.5 and not 38.50: the tick that refreshed the constants did not rewrite the bath
    // field even in format.
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetup::kBath), L"38.5");
}

TEST_F(TubeConfigTest, TheLowTemperaturePageSendsNoOptionsAndItsFirstSoakGoesToTheBulbs) {
    m_other = Start(m_otherPort, m_otherPeer, 0x28);
    {
        std::lock_guard lock(m_other->Data().tube);
        m_other->Data().tube.targetTemperature = -20.0;
        // Three soak steps with their units, where 1 is minutes and 2 is hours: 35 min, 3 hr and
        // 72 hr. With a count of 1 only the first is in use, so the second field starts disabled.
        m_other->Data().tube.ltSoakTime = {35, 3, 72};
        m_other->Data().tube.ltSoakUnit = {1, 2, 2};
        m_other->Data().tube.ltSoakCount = 1;
    }
    CConfigView* view = open<CTubeConfigLTAction>(*m_other);
    ASSERT_TRUE(view);
    CTubeSetupLT& tube = page<CTubeSetupLT>(*view);
    EXPECT_EQ(tube.GetDlgItemText(CTubeSetupLT::kBath), L"-20.00");
    EXPECT_TRUE(tube.IsDlgButtonChecked(CTubeSetupLT::kWetTube));
    EXPECT_FALSE(tube.GetDlgItem(CTubeSetupLT::kSoak[1])->IsWindowEnabled());
    // Choosing two steps enables the second field. The first count button is cleared by hand
    // afterwards, so that only one of the group is checked when OK reads the page.
    mouseClick(tube, CTubeSetupLT::kCount[1]);
    EXPECT_TRUE(tube.GetDlgItem(CTubeSetupLT::kSoak[1])->IsWindowEnabled());
    tube.CheckDlgButton(CTubeSetupLT::kCount[0], 0);
    tube.GetDlgItemAs<ui::CSpinButtonCtrl>(CTubeSetupLT::kSoakSpin[0])->SetPos(40);
    const std::size_t before = m_otherPeer->lines().size();
    pressOK(*view);
    QApplication::processEvents();
    std::vector<std::string> commands;
    const std::vector<std::string> lines = m_otherPeer->lines();
    for (auto line = lines.begin() + long(before); line != lines.end(); ++line)
        if ((*line)[0] == 'C')
            commands.push_back(*line);
    // The options command that the standard tube page sends first is absent here.
    EXPECT_EQ(commands, (std::vector<std::string>{"CPT", "CTE"}));
    std::lock_guard lock(m_other->Data().tube);
    EXPECT_EQ(m_other->Data().tube.ltSoakCount, 2);
    // The first step, changed from 35 to 40, is copied to both bulbs, and its unit, minutes, goes
    // with it. The other steps do not reach these fields.
    EXPECT_EQ(m_other->Data().tube.soak, (std::array<std::uint16_t, 2>{40, 40}));
    EXPECT_EQ(m_other->Data().tube.soakUnit, 1);
}

// ---- The printed settings report ----

class SettingsReportTest : public ConfigViewsTest {
protected:
    // The report through the Configure menu's action into a PDF; its text, empty when not printed.
    std::string print(C_Viscometer& driver, const std::string& name) {
        const std::filesystem::path pdf = m_folder / ("minilx_" + name + ".pdf");
        // A PDF left under the same name is removed first, so that a print that wrote nothing
        // cannot be mistaken for a good one.
        std::filesystem::remove(pdf);
        // Answers the print dialog with the file to write and cancels every other modal window, so
        // an unexpected message cannot hold up the test.
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::PrintDialog)
                return ui::IDCANCEL;
            request.path = pdf.wstring();
            return ui::IDOK;
        });
        CPrintConfigAction::SetSettingsPrinter(&PrintMiniLXSettings);
        auto action = CPrintConfigAction::Create(driver);
        if (!action->edit())
            return {};
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        // Copies the PDF out of the scratch folder into the artifact folder, replacing the copy of
        // an earlier run, so that the sheet can be looked at afterwards.
        std::filesystem::copy_file(pdf, ORVANTA_ARTIFACT_DIR "/minilx_settings_" + name + ".pdf",
                                   std::filesystem::copy_options::overwrite_existing);
        return pdftext::read(pdf.string()).value_or(std::string());
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    // The PDF that print wrote under the name.
    std::string lastPdf(const std::string& name) const { return (m_folder / ("minilx_" + name + ".pdf")).string(); }

    const ScratchDirectory m_folder{"minilx_tests"};
};

// A file that cannot be opened prints nothing: the user is told why, and the action does not answer
// that it printed.
TEST_F(SettingsReportTest, AFileThatCannotBeOpenedIsNotTakenForPrinted) {
    // The folder named missing is never created, so the file cannot be opened for writing.
    const std::filesystem::path pdf = m_folder / "missing" / "report.pdf";
    int told = 0;
    // Unlike the hook in print, this one answers OK to everything and counts each window other
    // than the print dialog; the count must come to exactly one.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::PrintDialog)
            request.path = pdf.wstring();
        else
            ++told;
        return ui::IDOK;
    });
    CPrintConfigAction::SetSettingsPrinter(&PrintMiniLXSettings);
    EXPECT_FALSE(CPrintConfigAction::Create(*m_driver)->edit());
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(SettingsReportTest, TheInstrumentAndItsTubeOnTwoPages) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().checkByCount = m_driver->Data().checkByDate = true;
        m_driver->Data().checkInterval = 25;
        m_driver->Data().checkDays = 7;
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.targetTemperature = 40.0;
        m_driver->Data().tube.celsius = false;
        m_driver->Data().tube.equilibrationTolerance = 0.02;
        m_driver->Data().tube.drop.maxPercentDifference = 0.35;
        m_driver->Data().tube.pullPulseOn = 10;
        m_driver->Data().tube.serialNumber = L"T-9";
    }
    const std::string text = print(*m_driver, "standard");
    ASSERT_FALSE(text.empty());
    // The extracted text has a form feed for each page, so two of them mean two pages.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
    // The settings above as they should be printed: 40 °C is 40 x 1.8 + 32 = 104.00 °F, and the
    // tolerance of 0.02 is 0.036, shown as 0.04. The F stands in a literal of its own because it
    // is a hex digit and would otherwise be read as part of the escape before it.
    for (const char* shown : {"MiniLX Viscometer Settings", "Instrument Settings :", "After 7 Days / 25 Samples",
                              "02.35", "Tray Settings :", "104.00 \xC2\xB0" "F", "0.04 \xC2\xB0" "F", "Standard", "T-9",
                              "100 %", "Bulb 1", "Bulb 2", "Overdraw %", "Thermal Soak Time", "0.35 %",
                              "Percent Difference Calculation :"})
        EXPECT_TRUE(has(text, shown)) << shown;
    EXPECT_FALSE(has(text, "  \xC2\xB0")) << "one blank between a value and its unit";

    // Low temperature: the race-track tube, bulb 1's column only, test and wash overdraw, the soak steps.
    m_other = Start(m_otherPort, m_otherPeer, 0x28);
    {
        std::lock_guard lock(m_other->Data().tube);
        // Only two of the three steps are in use, so the 72 hours of the third must not be
        // printed.
        m_other->Data().tube.ltSoakCount = 2;
        m_other->Data().tube.ltSoakTime = {35, 3, 72};
        m_other->Data().tube.ltSoakUnit = {1, 2, 2};
    }
    const std::string lt = print(*m_other, "low_temperature");
    for (const char* shown : {"Race Track", "Overdraw % (Test) :", "Overdraw % (Wash) :", "Thermal Soak Time 1",
                              "35 min", "Thermal Soak Time 2", "3 hr"})
        EXPECT_TRUE(has(lt, shown)) << shown;
    for (const char* absent : {"Bulb 2", "Thermal Soak Time 3"})
        EXPECT_FALSE(has(lt, absent)) << absent;

    platform::resources::setLanguageOverride("ru");
    const std::string russian = print(*m_driver, "standard_ru");
    EXPECT_TRUE(has(russian, "Настройки прибора"));
    // The units and the footer's date as Russian writes them.
    for (const char* shown : {"сСт/с", "сСт·с²"})
        EXPECT_TRUE(has(russian, shown)) << shown << "\n" << russian;
    EXPECT_TRUE(std::regex_search(russian, std::regex(R"(\d с)"))) << "seconds";
    EXPECT_FALSE(has(russian, "cSt")) << russian;
    const std::regex russianDate(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    // Counts the matches: one date in the footer of each of the two pages, day first and separated
    // by dots.
    EXPECT_EQ(std::distance(std::sregex_iterator(russian.begin(), russian.end(), russianDate), std::sregex_iterator()), 2)
        << russian;
    const std::string russianLt = print(*m_other, "low_temperature_ru");
    // (The PDF's text may run a narrow space together.)
    for (const char* shown : {"35 ?мин", "3 ?ч"})
        EXPECT_TRUE(std::regex_search(russianLt, std::regex(shown))) << shown << "\n" << russianLt;
    platform::resources::setLanguageOverride("");
}

// Each value of the report says what it is, in English and in Russian: the absolute difference in
// seconds, a label for the differences used, the tube empty time as the share of the drain time it
// is, the vent drain on no bulb told from a model without vent drain, the unsaved settings' name.
TEST_F(SettingsReportTest, EachValueReadsAsWhatItIsInEitherLanguage) {
    {
        std::lock_guard lock(m_driver->Data());
        // This name means that the settings were never saved. It is printed as it is in English,
        // but translated in Russian, where the English word must not show up.
        m_driver->Data().settingsName = L"Unsaved";
        std::lock_guard tube(m_driver->Data().tube);
        ViscometerSettings& settings = m_driver->Data().tube;
        settings.drop.maxAbsoluteDifference = 0.2;
        settings.drop.usePercentDifference = true;
        settings.drop.useAbsoluteDifference = false;
        settings.maxTubeEmpty = 0;
        // Zero means that the vent drains on no bulb and prints None. The low-temperature model
        // has no vent drain at all and prints N/A; the test keeps the two apart.
        settings.ventDrainBulbs = 0;
    }
    m_other = Start(m_otherPort, m_otherPeer, 0x28); // low temperature: no vent drain
    // The lines are regular expressions. The gap between label and value may have any width, and
    // the closing line break makes sure that nothing follows the value.
    struct Case {
        const char* language;
        std::vector<const char*> standard; // lines of the standard model's report
        const char* noVentDrain;           // the vent drain line of the low-temperature model's
        const char* unsaved;               // what never shows
    } const cases[] = {
        {"en",
         {R"(Maximum Absolute Difference :\s+0\.20 s\n)", R"(Difference Criterion :\s+Use Percent\n)",
          R"(Maximum Tube Empty Time :\s+0 % of the bulb drain time\n)", R"(Drain Vent On Bulb :\s+None\n)",
          R"(Configuration ID :\s+Unsaved\n)"},
         R"(Drain Vent On Bulb :\s+N/A\n)", nullptr},
        {"ru",
         {R"(Наибольшая абсолютная разница :\s+0\.20 с\n)", R"(Критерий расхождения :\s+В процентах\n)",
          R"(Наибольшее время опорожнения трубки :\s+0 % от времени опорожнения колбы\n)",
          R"(Вентиляция слива на колбе :\s+Нет\n)", R"(Имя конфигурации :\s+Без имени\n)"},
         R"(Вентиляция слива на колбе :\s+Неприменимо\n)", "Unsaved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        platform::resources::setLanguageOverride(c.language);
        const std::string standard = print(*m_driver, std::string("criteria_") + c.language);
        for (const char* line : c.standard)
            EXPECT_TRUE(std::regex_search(standard, std::regex(line))) << line << "\n" << standard;
        // No number runs into its unit on the sheet (the layout of pdftotext's text may run a short
        // number and its unit together; the words as drawn do not).
        for (const pdftext::Sheet& sheet : pdftext::sheets(lastPdf(std::string("criteria_") + c.language)))
            for (const pdftext::Word& word : sheet.words)
                EXPECT_FALSE(std::regex_match(word.text, std::regex(R"(\d+(\.\d+)?(s|с|%))"))) << word.text;
        // Null in English, where the word is the very text expected above.
        if (c.unsaved) {
            EXPECT_FALSE(has(standard, c.unsaved)) << standard;
        }
        const std::string lowTemperature = print(*m_other, std::string("criteria_low_temperature_") + c.language);
        EXPECT_TRUE(std::regex_search(lowTemperature, std::regex(c.noVentDrain))) << lowTemperature;
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace MINI_LX
