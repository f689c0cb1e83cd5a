// The tube and bath window against a scripted instrument: OK sends its commands and stores the
// settings, refusals and silence are reported, and OK follows the user's level and local mode; the
// serial-number questions on leaving a page, the bath temperature and its unit kept on both pages
// with the high-temperature warning, the soak units and the fast-run tube's resets.

#include "legacygui/config/CTubeCfgVw.h"

#include "legacygui/tests/ConfigViewTest.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/TestSupport.h"

#include <QTest>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

// Fixture for the tube and bath window, with the driver talking to a scripted instrument. Tests
// prepare the driver's data and the instrument's answers first, open the window, act on its pages
// as a user would and pump messages until the effect appears. OK is then judged by the commands
// received, the tube records, the stored settings and the reports. Questions are answered by a
// modal hook, which has to be in place before the action that raises them.
class CTubeCfgVwTest : public ConfigViewTest {
protected:
    CTubeCfgVw* open() { return ConfigViewTest::open<CTubeCfgVw>(5); } // "Tube Configuration"
    bool okEnabled(CTubeCfgVw& view) { return view.Button(ui::IDOK).IsWindowEnabled(); }
    // A click on a radio button of a page, as the user's: it is checked, then its handler runs.
    static void choose(CTubeSetup& page, int first, int last, int id) {
        page.CheckRadioButton(first, last, id);
        click(page, id);
    }
    // Counterpart of choose() for a check box: the state is set before the click, so the handler
    // sees the new one.
    static void check(CTubeSetup& page, int id, bool checked) {
        page.CheckDlgButton(id, checked);
        click(page, id);
    }
    static bool shown(CTubeSetup& page, int id) { return page.GetDlgItem(id)->IsWindowVisible(); }
    // The edit's text after the characters are typed into it, emptied first.
    static std::wstring typed(CTubeSetup& page, int id, const char* keys) {
        // Emptying the edit makes the keys its whole content. They arrive one at a time, so the
        // returned text shows which of them were accepted: "126" against a limit of 125 comes back
        // as "12".
        page.SetDlgItemText(id, L"");
        QTest::keyClicks(page.GetDlgItem(id)->widget(), keys);
        return page.GetDlgItemText(id);
    }
    // Call it before open(), so that the pages start with these serial numbers. An unchanged
    // number raises no question at OK, and a test without a modal hook depends on that.
    void nameTubes(const wchar_t* first, const wchar_t* second) {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().tubes[0].name = first;
        m_driver->Data().tubes[1].name = second;
    }
};

TEST_F(CTubeCfgVwTest, OkSendsTheTubeCommandsStoresTheSettingsAndCloses) {
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(childCount(), 1u);
    // The second open() gives null because no new view is made, and the child count stays at 1.
    EXPECT_EQ(open(), nullptr) << "a second choice brings the open window forward";
    EXPECT_EQ(childCount(), 1u);

    CTubeSetup& first = view->TubePage(0);
    first.SetDlgItemText(CTubeSetup::kTemperature, L"50.00");
    EXPECT_EQ(view->TubePage(1).GetDlgItemText(CTubeSetup::kTemperature), L"50.00") << "one bath";
    first.CheckRadioButton(CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, CTubeSetup::kFahrenheit);
    // The message a click on the radio button sends, written out: control id and BN_CLICKED packed
    // in one parameter. The other page must then show 50 * 9 / 5 + 32 = 122.00.
    first.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(CTubeSetup::kFahrenheit, ui::BN_CLICKED), 0);
    EXPECT_EQ(view->TubePage(1).GetDlgItemText(CTubeSetup::kTemperature), L"122.00");
    // The percent sign and the quote are dropped from T%1"0 and the rest closes up to T10.
    first.SetDlgItemText(CTubeSetup::kSerial, L"T%1\"0"); // pasted: held to the identifier characters
    EXPECT_EQ(first.GetDlgItemText(CTubeSetup::kSerial), L"T10");

    saveImage(*view->GetParentFrame(), "lx41_tube_settings.png");
    EXPECT_EQ(ui::layoutFaults(view->GetParentFrame()->widget()), std::vector<std::string>{});

    // T10 is a changed serial number, so OK asks about it. The hook answers Yes for as long as it
    // is in scope.
    ui::ScopedModalHook answers([](ui::ModalRequest&) { return ui::IDYES; }); // the used-number question
    press(*view, ui::IDOK);
    EXPECT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    // Comparing whole vectors checks the order of the commands and that no others were sent.
    EXPECT_EQ(commands(), (std::vector<std::string>{"CPT", "CKV", "CTE"}));
    {
        std::lock_guard lock(m_driver->Data());
        // The record holds Celsius although the pages show 122.00 Fahrenheit, and tube 1 has the
        // value although it was entered on the page of tube 0. The chosen unit is kept apart, in
        // celsius.
        EXPECT_DOUBLE_EQ(m_driver->Data().tubes[1].targetTemperature, 50.0);
        EXPECT_EQ(m_driver->Data().tubes[0].celsius, 0);
        EXPECT_EQ(m_driver->Data().tubes[0].name, L"T10");
    }
    EXPECT_EQ(m_services->stored().count(settingsKey()), 1u);
    EXPECT_TRUE(m_services->reports().empty());
}

TEST_F(CTubeCfgVwTest, ARefusalOrSilenceIsReportedAndTheSettingsAreStoredAnyway) {
    // Twelve equal bytes are the scripted answer to CPT. The window has to report them as a
    // command that was not recognized.
    m_peer->script("CPT", std::vector<std::uint8_t>(12, 134));
    {
        std::lock_guard lock(m_driver->Data());
        // The short timeout limits the wait in the second half, where CPT gets no answer. It is
        // set before either window is opened.
        m_driver->Data().commandTimeout = 300;
        // Both tubes get a serial number because this test has no modal hook to answer a question
        // about an empty one.
        m_driver->Data().tubes[0].name = m_driver->Data().tubes[1].name = L"T1";
    }
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    press(*view, ui::IDOK);
    ASSERT_TRUE(m_services->waitForReports(1));
    EXPECT_EQ(m_services->reports()[0].reason, L"Instrument did not recognize Test Parameters Command (CPT).");
    // The refused command does not hold back the settings: they are stored all the same.
    EXPECT_EQ(m_services->stored().size(), 1u);

    // From here the instrument stays silent on CPT instead of refusing it. That open() succeeds
    // again shows the first window has closed in spite of the refusal. Reports add up, so the new
    // one is the second, at index 1.
    m_peer->leaveUnanswered("CPT");
    view = open();
    ASSERT_TRUE(view);
    press(*view, ui::IDOK);
    ASSERT_TRUE(m_services->waitForReports(2));
    EXPECT_EQ(m_services->reports()[1].reason, L"Command Response Timeout : \"CPT\".");
}

TEST_F(CTubeCfgVwTest, OkFollowsTheUsersLevelAndLocalMode) {
    // Level 10 is too low for OK and level 50 is enough. The banner explains the first case to the
    // user.
    m_services->level = 10;
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(okEnabled(*view));
    EXPECT_TRUE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible());
    m_services->level = 50;
    // Nothing tells the view that the level has changed. It notices by itself while messages are
    // pumped, so the test waits for the effect instead of checking at once.
    EXPECT_TRUE(guitest::pumpUntil([&] { return okEnabled(*view); })) << "within a tick, without reopening";
    EXPECT_FALSE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible());
    // Two waits follow one another: the driver must first read the new flags from the instrument,
    // and then the view must see them in the driver. Pumping for the button straight away would
    // mix up the two delays.
    m_peer->setStatusFlags(0x03);
    ASSERT_TRUE(runUntil([&] { return (m_driver->GetStatusFlags() & CTrayViscometer::kStatusLocalMode) != 0; }))
        << "local mode read";
    EXPECT_TRUE(guitest::pumpUntil([&] { return !okEnabled(*view); }));
    EXPECT_FALSE(view->GetDlgItem(KV_COMMONGUI::CConfigView::kBannerId)->IsWindowVisible()) << "no note for local mode";
}

TEST_F(CTubeCfgVwTest, TheBathTemperatureAndItsUnitAreOneOnBothPagesWithTheWarningFrom80Degrees) {
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    CTubeSetup& first = view->TubePage(0);
    CTubeSetup& second = view->TubePage(1);
    // The text is carried over as typed, "45" and not "45.00". Two decimals appear once a unit
    // switch has converted it: 45 * 9 / 5 + 32 = 113.00.
    first.SetDlgItemText(CTubeSetup::kTemperature, L"45");
    EXPECT_EQ(second.GetDlgItemText(CTubeSetup::kTemperature), L"45");
    // The switch is made on the second page this time, and both the number and the radio buttons
    // of the first page must follow.
    choose(second, CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, CTubeSetup::kFahrenheit);
    EXPECT_EQ(first.GetDlgItemText(CTubeSetup::kTemperature), L"113.00");
    EXPECT_EQ(second.GetDlgItemText(CTubeSetup::kTemperature), L"113.00");
    EXPECT_TRUE(first.IsDlgButtonChecked(CTubeSetup::kFahrenheit));
    EXPECT_FALSE(first.IsDlgButtonChecked(CTubeSetup::kCelsius));

    // Values on both sides of the limit in each unit: 80.00 Celsius is 176.00 Fahrenheit, and the
    // limit itself already warns. The last row goes back to 25.00 to show that the warning
    // disappears again.
    const struct {
        int unit;
        const wchar_t* text;
        bool warned;
    } cases[] = {{CTubeSetup::kCelsius, L"79.99", false},    {CTubeSetup::kCelsius, L"80.00", true},
                 {CTubeSetup::kFahrenheit, L"175.99", false}, {CTubeSetup::kFahrenheit, L"176.00", true},
                 {CTubeSetup::kCelsius, L"25.00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        // The unit is chosen before the text is set. In the other order the switch would convert
        // the number just entered, and the row would test a different temperature.
        choose(first, CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, c.unit);
        first.SetDlgItemText(CTubeSetup::kTemperature, c.text);
        EXPECT_EQ(shown(first, CTubeSetup::kWarning), c.warned);
        EXPECT_EQ(shown(second, CTubeSetup::kWarning), c.warned);
    }
}

TEST_F(CTubeCfgVwTest, TheTemperatureLimitFollowsTheUnitOnBothPagesAndTheBath) {
    // Typed into the page that did not switch: the last number taken, and the first refused.
    const struct {
        // Highest accepted and first refused number for the normal and the high-temperature bath.
        // The Fahrenheit limits are the converted Celsius ones: 100 gives 212 and 150 gives 302.
        std::uint8_t highTemperature;
        const char *celsius, *celsiusRefused, *fahrenheit, *fahrenheitRefused;
    } cases[] = {{0, "100", "101", "212", "213"}, {1, "150", "151", "302", "303"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.highTemperature));
        {
            std::lock_guard lock(m_driver->Data());
            // Set before open(), and every row opens its own window, so the limit of the new bath
            // applies from the start.
            m_driver->Data().highTemperature = c.highTemperature;
        }
        CTubeCfgVw* view = open();
        ASSERT_TRUE(view);
        CTubeSetup& first = view->TubePage(0);
        CTubeSetup& second = view->TubePage(1);
        // What remains of a refused number: the digit that would pass the limit is not taken, so
        // "101" stops at "10" and "213" at "21".
        const auto refused = [](const char* keys) {
            return QString::fromLatin1(keys).chopped(1).toStdWString();
        };
        EXPECT_EQ(typed(second, CTubeSetup::kTemperature, c.celsius), QString::fromLatin1(c.celsius).toStdWString());
        EXPECT_EQ(typed(second, CTubeSetup::kTemperature, c.celsiusRefused), refused(c.celsiusRefused));
        choose(first, CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, CTubeSetup::kFahrenheit);
        EXPECT_EQ(typed(second, CTubeSetup::kTemperature, c.fahrenheit), QString::fromLatin1(c.fahrenheit).toStdWString());
        EXPECT_EQ(typed(second, CTubeSetup::kTemperature, c.fahrenheitRefused), refused(c.fahrenheitRefused));
        // Back in Celsius the lower limit must hold again. Had the Fahrenheit limit of 212 stayed,
        // "101" would now be accepted.
        choose(first, CTubeSetup::kCelsius, CTubeSetup::kFahrenheit, CTubeSetup::kCelsius);
        EXPECT_EQ(typed(second, CTubeSetup::kTemperature, c.celsiusRefused), refused(c.celsiusRefused));
        // Closes without OK, then waits until the window is gone. While it is still open the next
        // row's open() would return null.
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
}

TEST_F(CTubeCfgVwTest, SwitchingTheSoakUnitConvertsTheSoakTimesAndTheirRange) {
    // Going to minutes drops the fraction and keeps at least 1: 90 s gives 1, 150 s gives 2, and
    // 30 s would give 0 but is raised to 1. Going to seconds multiplies by 60 and stops at 255: 2
    // gives 120, 4 gives 240, and 5 would give 300. The spin range changes with the unit.
    const struct {
        int unit;
        std::array<const wchar_t*, 3> before, after;
        int low, high;
    } cases[] = {{CTubeSetup::kMinutes, {L"90", L"150", L"30"}, {L"1", L"2", L"1"}, 1, 125},
                 {CTubeSetup::kSeconds, {L"2", L"5", L"4"}, {L"120", L"255", L"240"}, 5, 255}};
    nameTubes(L"T1", L"T2");
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    CTubeSetup& page = view->TubePage(0);
    EXPECT_TRUE(page.GetDlgItem(CTubeSetup::kMinutes)->IsWindowEnabled()) << "firmware 1.03";
    // The rows build on each other: the second one converts back from the minutes that the first
    // one left selected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        for (std::size_t i = 0; i < 3; ++i)
            page.SetDlgItemText(CTubeSetup::kSoak[i], c.before[i]);
        choose(page, CTubeSetup::kSeconds, CTubeSetup::kMinutes, c.unit);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(page.GetDlgItemText(CTubeSetup::kSoak[i]), c.after[i]) << i;
            int low = 0, high = 0;
            page.GetDlgItemAs<ui::CSpinButtonCtrl>(CTubeSetup::kSoakSpin[i])->GetRange(low, high);
            EXPECT_EQ(low, c.low);
            EXPECT_EQ(high, c.high);
        }
        // The page's working copy takes the unit at the switch. The tube's record gets it at OK,
        // which is checked at the end of the test.
        EXPECT_EQ(page.Working().soakUnits, c.unit == CTubeSetup::kMinutes ? 1 : 0);
    }
    // Minutes and the numbers typed reach the tube at OK.
    choose(page, CTubeSetup::kSeconds, CTubeSetup::kMinutes, CTubeSetup::kMinutes);
    // Minutes stop at 125, so the 6 of "126" is refused. The 3 typed next would be below the
    // minimum of 5 for seconds but is a valid number of minutes.
    EXPECT_EQ(typed(page, CTubeSetup::kSoak[0], "126"), L"12");
    EXPECT_EQ(typed(page, CTubeSetup::kSoak[0], "3"), L"3");
    EXPECT_EQ(typed(page, CTubeSetup::kDelay, "7"), L"7");
    press(*view, ui::IDOK);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    std::lock_guard lock(m_driver->Data());
    EXPECT_EQ(m_driver->Data().tubes[0].soakUnits, 1);
    EXPECT_EQ(m_driver->Data().tubes[0].soak[0], 3);
    EXPECT_EQ(m_driver->Data().tubes[0].startDelay, 7);
    EXPECT_EQ(m_driver->Data().tubes[1].soakUnits, 0) << "each tube its own unit";
}

TEST_F(CTubeCfgVwTest, TheSoakUnitIsOfferedFromFirmware103) {
    // The two versions lie directly on either side of the boundary.
    const struct {
        const wchar_t* firmware;
        bool offered;
    } cases[] = {{L"01.02", false}, {L"01.03", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.firmware).toStdString());
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().firmwareVersion = c.firmware;
            // The record asks for minutes in both rows. With the older firmware the window must
            // show seconds all the same, with the choice greyed.
            m_driver->Data().tubes[0].soakUnits = 1;
        }
        CTubeCfgVw* view = open();
        ASSERT_TRUE(view);
        CTubeSetup& page = view->TubePage(0);
        for (int id : {CTubeSetup::kSeconds, CTubeSetup::kMinutes, CTubeSetup::kSoakLabel})
            EXPECT_EQ(page.GetDlgItem(id)->IsWindowEnabled(), c.offered) << id;
        EXPECT_EQ(page.IsDlgButtonChecked(CTubeSetup::kSeconds) != 0, !c.offered);
        EXPECT_EQ(page.IsDlgButtonChecked(CTubeSetup::kMinutes) != 0, c.offered);
        view->GetParentFrame()->DestroyWindow();
        ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    }
}

TEST_F(CTubeCfgVwTest, FastRunChecksWetTubeHidesBulbThreeAndResetsTheTubesTimesAtOk) {
    nameTubes(L"T1", L"T2");
    {
        std::lock_guard lock(m_driver->Data());
        for (auto& tube : m_driver->Data().tubes) {
            // Values unlike those a fast-run reset gives (8, 10, 2 and 30), so the checks after OK
            // can tell a tube that was reset from one that kept its times.
            tube.overDraw = {1, 1, 1};
            tube.maxBulb1Fill = 111;
        }
    }
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    CTubeSetup& page = view->TubePage(0);
    const int bulb3[] = {CTubeSetup::kBulb3Label, CTubeSetup::kSoak[2], CTubeSetup::kC[2], CTubeSetup::kE[2],
                         CTubeSetup::kC3Label, CTubeSetup::kE3Label};
    for (int id : bulb3)
        EXPECT_TRUE(shown(page, id)) << id;
    // Fast run brings wet tube with it, and taking it off below clears wet tube again.
    check(page, CTubeSetup::kFastRun, true);
    EXPECT_TRUE(page.IsDlgButtonChecked(CTubeSetup::kWetTube));
    for (int id : bulb3)
        EXPECT_FALSE(shown(page, id)) << id;
    check(page, CTubeSetup::kFastRun, false);
    EXPECT_FALSE(page.IsDlgButtonChecked(CTubeSetup::kWetTube));
    for (int id : bulb3)
        EXPECT_TRUE(shown(page, id)) << id;

    // Defaults give the soak times of the kind shown.
    check(page, CTubeSetup::kFastRun, true);
    // Fast run is switched on before Defaults because the soak times depend on the kind of tube.
    // Defaults must leave that kind alone: bulb three stays hidden afterwards.
    click(*view, 3); // Defaults
    EXPECT_EQ(page.GetDlgItemText(CTubeSetup::kSoak[0]), L"50");
    EXPECT_FALSE(shown(page, CTubeSetup::kSoak[2]));

    press(*view, ui::IDOK);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    std::lock_guard lock(m_driver->Data());
    const ViscometerSettings& fast = m_driver->Data().tubes[0];
    EXPECT_EQ(fast.fastRun, 1);
    EXPECT_EQ(fast.wetTube, 1);
    // This tube changed from the ordinary kind to fast run, so OK replaces its times. The third
    // soak time becomes 50 as well, although its edit is hidden.
    EXPECT_EQ(fast.overDraw, (std::array<std::uint8_t, 3>{8, 10, 2}));
    EXPECT_EQ(fast.maxBulb1Fill, 30);
    EXPECT_EQ(fast.soak, (std::array<std::uint8_t, 3>{50, 50, 50}));
    const ViscometerSettings& unchanged = m_driver->Data().tubes[1];
    EXPECT_EQ(unchanged.overDraw, (std::array<std::uint8_t, 3>{1, 1, 1})) << "the same kind keeps its times";
    EXPECT_EQ(unchanged.maxBulb1Fill, 111);
}

TEST_F(CTubeCfgVwTest, AnEmptySerialNumberIsConfirmedAnUnchangedOneAsksNothing) {
    nameTubes(L"T1", L"T2");
    std::vector<std::wstring> texts;
    int answer = ui::IDNO;
    // Records the text of the question, then gives the current answer. The hook refers to the
    // variable, so changing answer later changes the reply without a new hook.
    ui::ScopedModalHook answers([&](ui::ModalRequest& request) { return texts.push_back(request.text), answer; });
    CTubeCfgVw* view = open();
    ASSERT_TRUE(view);
    CTubeSetup& page = view->TubePage(0);

    // Unchanged (blanks around it are not a change): no question.
    page.SetDlgItemText(CTubeSetup::kSerial, L" T1 ");
    // Asks the page directly whether it may be left. True means yes, and no question may have come
    // up.
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_TRUE(texts.empty());

    page.SetDlgItemText(CTubeSetup::kSerial, L"  ");
    // Two blanks count as an empty serial number, so OK asks for confirmation.
    press(*view, ui::IDOK);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"You have not entered a tube serial number. Tube serial numbers are helpful in tracking sample "
                        L"results, so please confirm that you do not wish to enter a serial number.");
    // No event marks something that does not happen, so a fixed time is pumped to let a wrong
    // close or a wrong command show itself before the checks.
    guitest::pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(childCount(), 1u) << "No keeps the user on the page";
    EXPECT_TRUE(commands().empty());
    // After No the focus is in the serial number, where the user has to make the correction.
    EXPECT_EQ(ui::CWnd::GetFocus(), page.GetDlgItem(CTubeSetup::kSerial));

    answer = ui::IDYES;
    // The blanks are still there, so the same question comes a second time. Yes lets the window
    // close, which makes two questions in total.
    press(*view, ui::IDOK);
    ASSERT_TRUE(guitest::pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(texts.size(), 2u);
    std::lock_guard lock(m_driver->Data());
    // The stored name is empty, not the two blanks that were in the edit.
    EXPECT_EQ(m_driver->Data().tubes[0].name, L"");
    EXPECT_EQ(m_driver->Data().tubes[1].name, L"T2") << "the page not shown is not asked about";
}

} // namespace
} // namespace LX_41
