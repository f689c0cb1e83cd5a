// The MiniLX service views against the simulated MiniLX in virtual time: the monitor's rows and log
// file, the motor control's moves and the manual-control flag, and the level check on opening.

#include "legacy/driver/tests/LegacyTestPeer.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/driver/tests/MiniLXTestPeer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CConfigView.h"
#include "minilxgui/config/CGenCfgVw.h"
#include "minilxgui/service/CCalTempVw.h"
#include "minilxgui/service/CForceTempDlg.h"
#include "minilxgui/service/CMonitorSvcVw.h"
#include "minilxgui/service/CMotorControlVw.h"
#include "minilxgui/service/CSetBitsVw.h"
#include "minilxgui/service/CSetupVw.h"
#include "minilxgui/service/CSetPowerLevelDlg.h"
#include "minilxgui/service/CTemperatureList.h"
#include "minilxgui/service/CTrainSensorVw.h"
#include "minilxgui/service/CVacAdjustVw.h"
#include "minilxgui/tests/TrayTestSupport.h"
#include "minilx/actions/CTrainSensorAction.h"
#include "platform/database/tests/ScratchDirectory.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// Opens the service views against the simulated instrument. The helpers read the driver's data
// under its lock, because the driver works on the same data while time runs.
class ServiceViewsTest : public test::MiniLXViewTest {
protected:
    // Reads the busy entry that a service view sets to hold the instrument: 1 while it is held, 0
    // when free. The other entries of the array belong to other operations such as tray runs and
    // training.
    std::uint8_t ManualControl() {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().busy[CMiniLXAction::kServiceView];
    }
    // The views wait for the instrument's answer on the GUI thread: virtual time runs on another.
    void waitingOn(const std::function<void()>& act) {
        // The call returns once the act is done. The events queued meanwhile are then handled, so
        // the caller's checks see the view in its settled state.
        LX_41::test::RunWithVirtualTime(*m_clock, act);
        QApplication::processEvents();
    }
    // The offset entry of the calibration temperature, and the general offset.
    double entry() { return m_driver->GetTemperatureOffset(m_driver->TemperatureToOffsetIndex(CalibrationTemperature(*m_driver))); }
    // The general offset sits in the same array as the entries by temperature, at an index of its
    // own.
    double general() {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().offsets[ViscometerData::kGlobalOffset];
    }
};

// The star marks a counter that is not the last one plus 1: 7 then 8 gives a blank in front, 7
// then 9 gives the star. A last counter of 0 means there is no earlier row, so 0 then 5 gets no
// star.
TEST(MonitorRowTest, StarsAGapCutsTheStatePlaceholdersAndShowsTheCoveredBits) {
    struct Case {
        std::uint16_t last, counter;
        std::uint8_t state, covered;
        std::wstring first, stateText, bits;
    };
    const Case cases[] = {
        {0, 5, 0, 0, L" 5", L"IDLE", L"00000000"},               // the first row never carries the star
        {7, 8, 4, 5, L" 8", L"Using Bulb 2", L"00000101"},       // "Using Bulb 2 - (%d)"
        {7, 9, 34, 7, L"*9", L"Tray is paused", L"00000111"},    // only the placeholder goes
        {12, 0, 0, 0x80, L"*", L"IDLE", L"10000000"},             // a counter of 0 shows no digits
        {65535, 0, 0, 0, L"*", L"IDLE", L"00000000"},             // a wrap is a gap
    };
    for (const Case& c : cases) {
        // A fresh report for each case, with the fields outside the table fixed, so the bath
        // column has the same expected text every time.
        InstrumentStatus status;
        status.counter = c.counter;
        status.tubeState = c.state;
        status.covered = c.covered;
        status.bathTemperature = 40.004;
        status.bathReading = 0x0FA0;
        // The raw reading is shown as four hexadecimal digits behind the temperature, which has
        // three decimals.
        const auto texts = CMonitorSvcVw::RowTexts(status, c.last);
        EXPECT_EQ(texts[0], c.first);
        EXPECT_EQ(texts[1], L"40.004 (0x0FA0)");
        EXPECT_EQ(texts[3], c.stateText);
        EXPECT_EQ(texts[4], c.bits);
    }
}

// Positions count from 1 on the form and from 0 in the context, so 3 becomes 2 and 1 becomes 0.
// Homing sends -1 as the position and 0 as the height, whatever position and height were chosen.
TEST(MotorContextTest, HomeOrPositionAndHeight) {
    EXPECT_EQ(CMotorControlVw::MoveContext(true, 3, 2), L"0,-1,0,0");
    EXPECT_EQ(CMotorControlVw::MoveContext(false, 3, 2), L"0,2,2,0");
    EXPECT_EQ(CMotorControlVw::MoveContext(false, 1, 0), L"0,0,0,0");
}

TEST_F(ServiceViewsTest, TheMonitorAddsARowPerNewReportAndAppendsThemToItsFile) {
    int boxes = 0;
    // Counts every message box and answers it with OK, so an unexpected one does not block the
    // test and still shows up in the count below.
    ui::ScopedModalHook hook([&](ui::ModalRequest&) { return ++boxes, ui::IDOK; });
    auto* view = open<CMonitorSvcVw, CMonitorSVCAction>();
    ASSERT_TRUE(view);
    auto* list = dynamic_cast<ui::CListCtrl*>(view->GetDlgItem(CMonitorSvcVw::kList));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetColumnCount(), 5);
    EXPECT_EQ(list->GetItemCount(), 1); // the report the driver held when it opened

    const ScratchDirectory folder("minilx_tests");
    const std::filesystem::path path = folder / "monitor.txt";
    {
        // Binary mode keeps the carriage return and line feed as written on each platform, which
        // the count of line ends at the bottom depends on.
        std::ofstream existing(path, std::ios::binary | std::ios::trunc);
        existing << "earlier\r\n";
    }
    // The path is filled in before the box is checked, so the box is not switched on for an empty
    // or former file name.
    view->SetDlgItemText(CMonitorSvcVw::kPath, path.wstring());
    view->CheckDlgButton(CMonitorSvcVw::kDump, 1);
    // Five polls, one row each; a tick without a new report adds none.
    for (int i = 0; i < 5; ++i) {
        // Takes the counter of the report held now. The wait below ends when the driver holds a
        // report with another counter, so each pass has exactly one new report to show.
        const std::uint16_t before = [&] {
            InstrumentStatus s;
            m_driver->GetStatusSnapshot(s);
            return s.counter;
        }();
        ASSERT_TRUE(Run(5s, [&] {
            InstrumentStatus s;
            m_driver->GetStatusSnapshot(s);
            return s.counter != before;
        }));
        view->Tick();
        // The same report a second time: the view has to recognise it by its counter and add
        // neither a row nor a line in the file.
        view->Tick();
    }
    // One row from the opening and five from the loop.
    EXPECT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(boxes, 0); // the self test was answered
    // The lab's instrument is trained and calibrated at its target.
    EXPECT_TRUE(view->IsDlgButtonChecked(CMonitorSvcVw::kTrained));
    EXPECT_FALSE(view->GetDlgItem(CMonitorSvcVw::kForceTemperature)->IsWindowVisible());
    // Starts at row 1, the first of the polled reports; row 0 is the report that was there when
    // the view opened.
    for (int row = 1; row < 6; ++row)
        EXPECT_NE(list->GetItemText(row, 1).find(L" (0x"), std::wstring::npos);

    // Read in binary as well, so that no line end is translated before it is counted.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    // rfind with position 0 looks at the very start and nowhere else: 0 means that the text begins
    // with the earlier line.
    EXPECT_EQ(text.rfind("earlier\r\n", 0), 0u); // appended after what was there
    int lines = 0;
    // Each step goes past the two characters of the line end just found; without it the search
    // would find the same one again and never finish.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    // The earlier line and five rows. The row from the opening is not in the file, as the box was
    // not yet checked then.
    EXPECT_EQ(lines, 6);
    // Five columns are parted by four tabs, in each of the five rows written.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4 * 5);

    saveImage(*view, "minilx_monitor.en.png");
}

TEST_F(ServiceViewsTest, AUserBelowTheActionsLevelGetsNoView) {
    // The temperature calibration is a manager's on a new instrument.
    m_services->level = 10;
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    // The extra parentheses are needed: without them the comma between the template arguments
    // would split the macro's argument in two.
    EXPECT_FALSE((open<CCalTempVw, CCalTempAction>()));
    // The refusal is exactly one message, and it has to exist before its text is read.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"Temperature Calibration"), std::wstring::npos);
    // A refused view must not leave an empty frame behind.
    EXPECT_EQ(childCount(), 0u);
}

TEST_F(ServiceViewsTest, TheMotorControlHomesTheTrayAndHoldsManualControlOnlyWhileItRuns) {
    auto* view = open<CMotorControlVw, CMotorControlSvc>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->GetDlgItem(CMotorControlVw::kDemo)->IsWindowVisible()); // a service user
    view->CheckDlgButton(CMotorControlVw::kHome, 1);
    click(*view, CMotorControlVw::kStart);
    // The click only asks for the move. The action starts as time passes, so the view is not yet
    // expected to be running right after the click.
    ASSERT_TRUE(Run(5s, [&] { return view->Running(); }));
    EXPECT_EQ(ManualControl(), 1);
    EXPECT_EQ(view->GetDlgItemText(CMotorControlVw::kStart), L"&Abort");
    // With the motors moving, the view can be left only through the abort.
    EXPECT_FALSE(view->GetDlgItem(ui::IDOK)->IsWindowEnabled());
    // The frame stays while the motors move.
    EXPECT_NE(view->SendMessage(38144, 0, 0), 0);
    // Homing is given up to two minutes of virtual time, which costs hardly any real time. The
    // flag and the button must be back once the view stops running.
    ASSERT_TRUE(Run(120s, [&] { return !view->Running(); }));
    EXPECT_EQ(ManualControl(), 0);
    EXPECT_EQ(view->GetDlgItemText(CMotorControlVw::kStart), L"&Start");
    // The message that was answered with non-zero during the move now gives 0, so the frame may
    // close again.
    EXPECT_EQ(view->SendMessage(38144, 0, 0), 0);

    // A flag another holder set survives this view's moves and its closing.
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kServiceView] = 1;
    }
    // The tick shows the view that somebody else holds the instrument.
    view->Tick();
    click(*view, CMotorControlVw::kStart); // refused: the instrument is held
    // Time passes on purpose: a start that was wrongly let through would show as running by now.
    Run(2s);
    EXPECT_FALSE(view->Running());
    view->GetParentFrame()->DestroyWindow();
    // The view clears the flag only when it set it itself. Clearing it regardless would free an
    // instrument that another operation still uses.
    EXPECT_EQ(ManualControl(), 1);

    // The level and the language are both set before the view is opened, as they decide what it
    // shows.
    m_services->level = 50;
    platform::resources::setLanguageOverride("ru");
    auto* russian = open<CMotorControlVw, CMotorControlSvc>();
    ASSERT_TRUE(russian);
    EXPECT_FALSE(russian->GetDlgItem(CMotorControlVw::kDemo)->IsWindowVisible()); // a manager
    saveImage(*russian, "minilx_motor_control.ru.png");
}

TEST_F(ServiceViewsTest, ScreenshotsInBothLanguages) {
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return ui::IDOK; });
    auto* motor = open<CMotorControlVw, CMotorControlSvc>();
    ASSERT_TRUE(motor);
    saveImage(*motor, "minilx_motor_control.en.png");
    motor->GetParentFrame()->DestroyWindow();
    platform::resources::setLanguageOverride("ru");
    auto* monitor = open<CMonitorSvcVw, CMonitorSVCAction>();
    ASSERT_TRUE(monitor);
    // Lets some reports come in, so that the tick has a recent one for the picture.
    Run(3s);
    monitor->Tick();
    saveImage(*monitor, "minilx_monitor.ru.png");
}

// The valve and setup views against a scripted instrument of the real line layout, whose lines show
// what reached it (the simulated MiniLX has no valves to set).
class ScriptedServiceViewsTest : public ServiceViewsTest {
protected:
    // Motorised 25-position tray with 2K thermistors, and the 15-position bit; firmware 2.35.
    static constexpr char kOptionsA = 0x25, kOptionsB = 0x08;
    // Gives the driver's set-up and the scripted instrument the same model text, so that what the
    // driver was told and what a later model query returns agree.
    void Prepare(LX_41::ViscometerSetup& setup) override {
        // Four characters of model, the two option bytes as raw characters, five characters of
        // firmware, then the serial number padded with blanks. The setup view has to show SN42
        // without the padding.
        const std::string model = std::string("MLX1") + kOptionsA + kOptionsB + "02.35SN42      ";
        m_peer->modelText = model;
        // Widening character by character is correct here because both option bytes are below
        // 0x80. A higher one could come out as a negative char and turn into another wide
        // character.
        setup.modelReply = L"1QMT" + std::wstring(model.begin(), model.end());
        // The test keeps its own share of the instrument, to read the lines it received and to
        // change its behaviour while the driver uses it.
        setup.device = m_peer;
    }
    // Picks the lines by their three-letter code, which follows the two characters of the address:
    // /1CSB08 matches CSB. A line shorter than two characters would make compare throw.
    std::vector<std::string> Lines(const std::string& code) {
        std::vector<std::string> out;
        for (const std::string& line : m_peer->lines())
            if (line.compare(2, 3, code) == 0)
                out.push_back(line);
        return out;
    }
    // The power level and abort lines from the given one on.
    std::vector<std::string> SentLines(std::size_t from) {
        // Works on one copy of the lines, so the list cannot grow during the loop. The order of
        // arrival is kept across the three codes, which lets a test check that an abort came after
        // the query.
        const std::vector<std::string> lines = m_peer->lines();
        std::vector<std::string> out;
        for (std::size_t i = from; i < lines.size(); ++i)
            for (const char* code : {"CSP", "QPL", "CAB"})
                if (lines[i].compare(2, 3, code) == 0)
                    out.push_back(lines[i]);
        return out;
    }
    // The level the driver holds, which need not be the one the instrument has: a command that got
    // no answer leaves it alone.
    std::uint16_t StoredPowerLevel() {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().powerLevel;
    }
    // Made with the fixture, so it is there when Prepare hands it to the set-up.
    std::shared_ptr<test::MiniLXPeer> m_peer = std::make_shared<test::MiniLXPeer>();
};

TEST_F(ScriptedServiceViewsTest, TheValveStatesSendTheWholeMaskPerClickAndClearItOnClosing) {
    auto* view = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(view);
    EXPECT_EQ(ManualControl(), 1); // held from the first tick
    mouseClick(*view, 1033);        // top valve
    mouseClick(*view, 1032);        // pumps
    EXPECT_TRUE(view->IsDlgButtonChecked(1033) && view->IsDlgButtonChecked(1032));
    // The top valve is 0x08 and the pumps are 0x01, so both together give 0x09.
    EXPECT_EQ(view->Mask(), 0x09);
    Run(2s);
    // Each click sends the complete mask, not just the changed bit: the second line still carries
    // the 0x08 of the first.
    EXPECT_EQ(Lines("CSB"), (std::vector<std::string>{"/1CSB08", "/1CSB09"}));

    // A tray run takes the instrument back; the view holds it again after.
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kTrayRun] = 1;
    }
    // The view gives its hold up in a tick, after seeing the other operation's flag. The block
    // above has released the lock by then.
    view->Tick();
    EXPECT_EQ(ManualControl(), 0);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kTrayRun] = 0;
    }
    view->Tick();
    EXPECT_EQ(ManualControl(), 1);

    view->GetParentFrame()->DestroyWindow();
    Run(2s);
    // The view was closed with 0x09 still set, so it has to switch everything off itself. No valve
    // or pump may stay on without a view to turn it off.
    EXPECT_EQ(Lines("CSB").back(), "/1CSB00");
    EXPECT_EQ(ManualControl(), 0);

    // Closed with every box unchecked, it sends nothing.
    auto* again = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(again);
    // Checking this box sends 0x20 and unchecking it sends 0. The mask is then empty, so closing
    // has nothing left to clear.
    mouseClick(*again, 1038);
    mouseClick(*again, 1038);
    again->GetParentFrame()->DestroyWindow();
    Run(2s);
    // From the first view come two clicks and the clearing on closing, from the second its two
    // clicks. A needless clearing on the second closing would add a sixth line.
    EXPECT_EQ(Lines("CSB"), (std::vector<std::string>{"/1CSB08", "/1CSB09", "/1CSB00", "/1CSB20", "/1CSB00"}));
}

TEST_F(ScriptedServiceViewsTest, TheVacuumViewSwitchesTheOutputsForVacuumOrPressureAndStopsThemOnClosing) {
    auto* view = open<CVacAdjustVw, CAdjustVacuumAction>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsDlgButtonChecked(CVacAdjustVw::kVacuum));
    EXPECT_EQ(view->GetDlgItemText(CVacAdjustVw::kInstruction), ModuleString(CVacAdjustVw::kStrVacuumText));
    EXPECT_EQ(ManualControl(), 0); // held only while running
    // The instruction follows the choice at once, before anything is started or sent.
    mouseClick(*view, CVacAdjustVw::kPressure);
    EXPECT_EQ(view->GetDlgItemText(CVacAdjustVw::kInstruction), ModuleString(CVacAdjustVw::kStrPressureText));

    click(*view, CVacAdjustVw::kStart);
    // Unlike the motor control, the view runs as soon as the click returns, with no time passing
    // in between.
    EXPECT_TRUE(view->Running());
    EXPECT_EQ(view->GetDlgItemText(CVacAdjustVw::kStart), L"&Abort");
    EXPECT_EQ(ManualControl(), 1);
    EXPECT_FALSE(view->GetDlgItem(ui::IDCANCEL)->IsWindowEnabled());
    EXPECT_FALSE(view->GetDlgItem(CVacAdjustVw::kVacuum)->IsWindowEnabled());
    // The start button must stay enabled while everything else is locked, because it is now the
    // way to abort.
    EXPECT_TRUE(view->GetDlgItem(CVacAdjustVw::kStart)->IsWindowEnabled());
    // The same button a second time: it stops the outputs, gives the instrument back and unlocks
    // the close button.
    click(*view, CVacAdjustVw::kStart);
    EXPECT_EQ(view->GetDlgItemText(CVacAdjustVw::kStart), L"&Start");
    EXPECT_EQ(ManualControl(), 0);
    EXPECT_TRUE(view->GetDlgItem(ui::IDCANCEL)->IsWindowEnabled());

    // Another operation's busy flag keeps the view from starting until it clears.
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kSensorTraining] = 1;
    }
    // The enabled state is worked out in the tick, so the flag set above takes effect here, and
    // its clearing in the next tick below.
    view->Tick();
    EXPECT_FALSE(view->GetDlgItem(CVacAdjustVw::kStart)->IsWindowEnabled());
    EXPECT_FALSE(view->GetDlgItem(CVacAdjustVw::kPressure)->IsWindowEnabled());
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kSensorTraining] = 0;
    }
    view->Tick();
    EXPECT_TRUE(view->GetDlgItem(CVacAdjustVw::kStart)->IsWindowEnabled());

    // Closed while running for vacuum, the outputs stop and the instrument is free again.
    mouseClick(*view, CVacAdjustVw::kVacuum);
    click(*view, CVacAdjustVw::kStart);
    // Destroys the view along with its frame, so the pointer must not be used after this.
    view->GetParentFrame()->DestroyWindow();
    Run(2s);
    // Pressure switches on 4F and vacuum 0F. Each start is followed by 00, the first from the
    // abort and the second from closing the running view.
    EXPECT_EQ(Lines("CSB"), (std::vector<std::string>{"/1CSB4F", "/1CSB00", "/1CSB0F", "/1CSB00"}));
    EXPECT_EQ(ManualControl(), 0);
}

// The 0x20 bit of the first byte comes first and gives 25, whatever the second byte says. Without
// it, 0x08 in the second byte gives 15. With neither, 0x01 in the first byte decides between 10
// and 20.
TEST(SetupTrayPositionsTest, TheTrayOptionsGiveThePositions) {
    struct Case {
        std::uint8_t a, b;
        int positions;
    };
    for (const Case& c : {Case{0x21, 0x08, 25}, Case{0x01, 0x08, 15}, Case{0x00, 0x08, 15}, Case{0x01, 0x00, 10},
                          Case{0x00, 0x00, 20}, Case{0x20, 0x00, 25}})
        EXPECT_EQ(CSetupVw::TrayPositions(c.a, c.b), c.positions) << int(c.a) << "," << int(c.b);
}

TEST_F(ScriptedServiceViewsTest, TheSetupShowsTheOptionsAndStoresAChangedTrayCount) {
    {
        // A count that contradicts the option bytes: 0x25 has the 0x20 bit, which means 25
        // positions. Opening the view has to put the record right without any click.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().traySize = 10;
    }
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber), L"SN42");
    for (int box : {CSetupVw::kMotorTray, CSetupVw::kTray25})
        EXPECT_TRUE(view->IsDlgButtonChecked(box)) << box;
    // The 15-position bit is set in the second option byte, yet its box stays unchecked because
    // the 25-position bit takes precedence.
    for (int box : {CSetupVw::kTray15, CSetupVw::kRs485, CSetupVw::kLowTemperature, CSetupVw::kPolymer,
                    CSetupVw::kOptical, CSetupVw::kOverdrawSeconds, CSetupVw::kShaftStirring})
        EXPECT_FALSE(view->IsDlgButtonChecked(box)) << box;
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().traySize, 25);
    }
    // The corrected record is not just changed in memory but stored, under the name made of the
    // model, the port and the address.
    EXPECT_EQ(m_services->stored().count(L"MiniLX" + m_port + L":1"), 1u);

    // The tray sizes exclude each other, and go with the motorised tray.
    mouseClick(*view, CSetupVw::kTray15);
    EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kTray25));
    // Unchecks the motorised tray, which was on from the start. Both sizes lose their check and
    // cannot be set until it is on again.
    mouseClick(*view, CSetupVw::kMotorTray);
    for (int box : {CSetupVw::kTray15, CSetupVw::kTray25}) {
        EXPECT_FALSE(view->IsDlgButtonChecked(box));
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled());
    }
    mouseClick(*view, CSetupVw::kMotorTray);
    // The sizes can be chosen again once the motorised tray is back.
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kTray15)->IsWindowEnabled());

    // Polymer excludes low temperature and shaft stirring until it is unchecked again.
    mouseClick(*view, CSetupVw::kPolymer);
    EXPECT_FALSE(view->GetDlgItem(CSetupVw::kLowTemperature)->IsWindowEnabled());
    mouseClick(*view, CSetupVw::kPolymer);
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kLowTemperature)->IsWindowEnabled());
    // Low temperature takes the vacuum choke and shuts out the options it cannot have.
    mouseClick(*view, CSetupVw::kLowTemperature);
    // Checked by the view itself, as a consequence of the click on low temperature.
    EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kVacuumChoke));
    for (int box : {CSetupVw::kPolymer, CSetupVw::kMultiTemperature, CSetupVw::kHighTemperature,
                    CSetupVw::kOverdrawSeconds})
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled()) << box;
    // Shaft stirring goes with low temperature, although polymer shuts out both.
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kShaftStirring)->IsWindowEnabled());
}

TEST_F(ScriptedServiceViewsTest, FirmwareTwoTenLeavesTheLaterOptionsDisabled) {
    {
        // Replaces the 02.35 from the model text. It is set before the view opens, so the boxes
        // are enabled for this firmware from the beginning.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().firmwareVersion = L"02.10";
    }
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    for (int box : {CSetupVw::kOptical, CSetupVw::kWasteValve, CSetupVw::kSingleBulb, CSetupVw::kTray15,
                    CSetupVw::kHighTemperature, CSetupVw::kThreeSolvents, CSetupVw::kOverdrawSeconds,
                    CSetupVw::kShaftStirring})
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled()) << box;
    // These options stay available with the older firmware, so it is not the whole form that is
    // disabled.
    for (int box : {CSetupVw::kMotorTray, CSetupVw::kPolymer, CSetupVw::kMultiTemperature, CSetupVw::kTray25})
        EXPECT_TRUE(view->GetDlgItem(box)->IsWindowEnabled()) << box;
}

TEST_F(ScriptedServiceViewsTest, AnUpdateWaitsForTheModelAnswerAndARefusalIsSaid) {
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);

    // Four characters go out padded to sixteen; a twentieth cannot be typed.
    auto* edit = view->GetDlgItem(CSetupVw::kSerialNumber);
    // Cleared first, so that the typed characters do not end up next to the serial number shown on
    // opening.
    view->SetDlgItemText(CSetupVw::kSerialNumber, L"");
    QTest::keyClicks(edit->widget(), "AB12");
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber), L"AB12");
    mouseClick(*view, CSetupVw::kUpdateSerial);
    // The view waits from the click on. Until the answer comes, a second update could not be told
    // apart from the first, and the options button is off.
    EXPECT_TRUE(view->Waiting());
    EXPECT_FALSE(view->GetDlgItem(CSetupVw::kUpdateOptions)->IsWindowEnabled());
    EXPECT_NE(view->SendMessage(38144, 0, 0), 0); // the frame stays while the view waits
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    // The blanks go out as 20 in hexadecimal, two digits for each character. AB12 is 41423132, and
    // twelve blanks fill it up to sixteen characters.
    std::string blanks;
    for (int i = 0; i < 12; ++i)
        blanks += "20";
    EXPECT_EQ(Lines("CSN"), (std::vector<std::string>{"/1CSN41423132" + blanks}));
    // A single model query, the one that follows the serial number. Its answer ends the wait.
    EXPECT_EQ(Lines("QMT").size(), 1u); // asked after "SN"
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kUpdateOptions)->IsWindowEnabled());
    // Eighteen more characters are typed, and the edit stops taking them at sixteen in all.
    QTest::keyClicks(edit->widget(), "CDEFGHIJKLMNOPQRST");
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber).size(), 16u);
    EXPECT_TRUE(texts.empty());

    // Options: every box by its bit, the first byte 0x80, the 2K-thermistor bit kept.
    mouseClick(*view, CSetupVw::kPolymer);
    mouseClick(*view, CSetupVw::kUpdateOptions);
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    // The instrument's first byte was 0x25, and polymer adds 0x40, which makes 65. The second byte
    // falls from 08 to 00, as the 15-position box is not checked.
    EXPECT_EQ(Lines("CSO").back(), "/1CSO806500"); // the 25-position tray checked, the 15 not

    // A refused command is said at once and again at the time-out, where the form shows the
    // instrument's options again.
    m_peer->nextAck = kCommandNotAccepted;
    mouseClick(*view, CSetupVw::kUpdateOptions);
    // The refusal is reported as soon as the answer arrives, well before the time-out.
    ASSERT_TRUE(Run(2s, [&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], L"The instrument was unable to accept the last command. Try to send the command again.");
    // A refusal alone does not end the wait, which goes on for a model answer until the time-out.
    EXPECT_TRUE(view->Waiting());
    ASSERT_TRUE(Run(10s, [&] {
        view->Tick(); // the view's timer runs on real time
        return !view->Waiting();
    }));
    // A further second, so that a third message would have come by the time they are counted.
    Run(1s);
    EXPECT_EQ(texts.size(), 2u);
    // Polymer had been checked by hand. It is cleared because the form is filled from the
    // instrument again after the failure.
    EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kPolymer));
    EXPECT_EQ(view->SendMessage(38144, 0, 0), 0);
}

// The simulated instrument keeps the options it was set up with: changed ones are refused at once,
// by name, in the user's language, and the form shows the instrument's options again.
TEST_F(ServiceViewsTest, TheSimulatedInstrumentRefusesChangedOptionsAtOnce) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        std::vector<std::wstring> texts;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
        auto* view = open<CSetupVw, CSetupAction>();
        ASSERT_TRUE(view);
        // Low temperature has to come last: it is disabled while an option that excludes it is on,
        // and a click on a disabled box does nothing. The check below makes sure that the click
        // was taken.
        for (int box : {CSetupVw::kPolymer, CSetupVw::kMultiTemperature, CSetupVw::kHighTemperature,
                        CSetupVw::kLowTemperature})
            mouseClick(*view, box);
        ASSERT_TRUE(view->IsDlgButtonChecked(CSetupVw::kLowTemperature));
        if (std::string(language) == "ru")
            saveImage(*view, "minilx_setup_low_temperature.ru.png");
        mouseClick(*view, CSetupVw::kUpdateOptions);
        EXPECT_FALSE(view->Waiting()) << "nothing was sent";
        ASSERT_EQ(texts.size(), 1u);
        // Taken from the form in the current language, so the message has to name the option just
        // as the user sees it.
        const std::wstring lowTemperature = view->GetDlgItemText(CSetupVw::kLowTemperature);
        EXPECT_NE(texts[0].find(std::wstring(std::string(language) == "ru" ? L"Имитируемый MiniLX" : L"The simulated MiniLX")),
                  std::wstring::npos)
            << QString::fromStdWString(texts[0]).toStdString();
        EXPECT_NE(texts[0].find(lowTemperature), std::wstring::npos) << QString::fromStdWString(texts[0]).toStdString();
        // The form is back to what the instrument has: polymer on again and low temperature off.
        EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kPolymer));
        EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kLowTemperature));
        {
            // The driver's record must not have taken the option either, or the actions would go
            // by one that the instrument lacks.
            std::lock_guard lock(m_driver->Data());
            EXPECT_EQ(m_driver->Data().flagsA & C_Viscometer::kFlagALowTemperature, 0);
        }
        // Nor does it take another serial number.
        const std::wstring serial = view->GetDlgItemText(CSetupVw::kSerialNumber);
        view->SetDlgItemText(CSetupVw::kSerialNumber, L"AB12");
        mouseClick(*view, CSetupVw::kUpdateSerial);
        EXPECT_FALSE(view->Waiting());
        // One message for the options and one for the serial number, both in this pass, as the
        // list is new for each language.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[1].find(L"MiniLX"), std::wstring::npos);
        // The typed AB12 is replaced by the number that was shown before.
        EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber), serial);
        // Each language opens a view of its own. Handling the events here finishes the closing
        // before the next one is opened.
        view->GetParentFrame()->DestroyWindow();
        QApplication::processEvents();
    }
    platform::resources::setLanguageOverride("");
}

TEST_F(ServiceViewsTest, TheSetupOptionsReachTheSimulatorAndItsAnswerEndsTheWait) {
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    // Nothing was changed on the form, so the simulated instrument takes the command and answers,
    // where it would refuse other options by name.
    mouseClick(*view, CSetupVw::kUpdateOptions);
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    EXPECT_TRUE(texts.empty());
    saveImage(*view, "minilx_setup.en.png");
    view->GetParentFrame()->DestroyWindow();

    auto* valves = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(valves);
    saveImage(*valves, "minilx_valve_states.en.png");
    valves->GetParentFrame()->DestroyWindow();
    // Switched with both views closed, so the two opened below are built in Russian.
    platform::resources::setLanguageOverride("ru");
    valves = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(valves);
    saveImage(*valves, "minilx_valve_states.ru.png");
    view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    saveImage(*view, "minilx_setup.ru.png");
}

// ---- General settings and forced temperature ----

TEST_F(ServiceViewsTest, GeneralSettingsBelowTheLevelAreShownDisabledAndOKStoresThemUnchanged) {
    m_services->level = 10;
    auto* view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    // The settings stay readable but cannot be changed by this user, and the note about security
    // says why.
    for (int id : {CGenCfgVw::kId, CGenCfgVw::kPromptSamples, CGenCfgVw::kSamples, CGenCfgVw::kPromptDays,
                   CGenCfgVw::kDays, CGenCfgVw::kWaste, CGenCfgVw::kRinses, CGenCfgVw::kClearTray,
                   CGenCfgVw::kSignalTray})
        EXPECT_FALSE(view->GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_TRUE(view->GetDlgItem(CGenCfgVw::kSecurityNote)->IsWindowVisible());
    EXPECT_TRUE(view->GetDlgItem(ui::IDOK)->IsWindowEnabled());
    click(*view, ui::IDOK);
    EXPECT_EQ(m_services->stored().count(L"MiniLX" + m_port + L":1"), 1u);
    // The monitors are told when the instrument's ID changes, and here it did not.
    EXPECT_EQ(m_services->notifications(), 0);
}

TEST_F(ServiceViewsTest, GeneralSettingsOKWritesTheRecordAndOnlyANewIdTellsTheMonitors) {
    auto* view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->GetDlgItem(CGenCfgVw::kSecurityNote)->IsWindowVisible());
    // Clearing the tray leaves nothing to signal.
    view->CheckDlgButton(CGenCfgVw::kSignalTray, 1);
    // Clearing the tray also unchecks the signal and disables its box, although it was checked
    // just before.
    mouseClick(*view, CGenCfgVw::kClearTray);
    EXPECT_FALSE(view->IsDlgButtonChecked(CGenCfgVw::kSignalTray));
    EXPECT_FALSE(view->GetDlgItem(CGenCfgVw::kSignalTray)->IsWindowEnabled());
    view->CheckDlgButton(CGenCfgVw::kPromptDays, 1);
    view->SetDlgItemText(CGenCfgVw::kDays, L"30");
    view->SetDlgItemText(CGenCfgVw::kSamples, L"12"); // read whatever its box says
    click(*view, ui::IDOK);
    {
        // The block gives the lock back before the view is opened again and reads the same record.
        std::lock_guard lock(m_driver->Data());
        EXPECT_TRUE(m_driver->Data().checkByDate);
        EXPECT_EQ(m_driver->Data().checkDays, 30);
        EXPECT_FALSE(m_driver->Data().checkByCount);
        EXPECT_EQ(m_driver->Data().checkInterval, 12);
        // Clearing the tray is stored as not waiting at the tray's end, and signalling as the beep
        // while waiting. The two boxes exclude each other, and so do these two values.
        EXPECT_TRUE(m_driver->Data().tube.noWaitAtTrayEnd);
        EXPECT_FALSE(m_driver->Data().tube.beepWhileWaiting);
    }
    // The settings changed but the ID did not, so nobody is notified.
    EXPECT_EQ(m_services->notifications(), 0);

    view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    // A new view reads the record back, which shows that the settings were written and not merely
    // kept by the first view.
    EXPECT_TRUE(view->IsDlgButtonChecked(CGenCfgVw::kClearTray));
    view->SetDlgItemText(CGenCfgVw::kId, L"Lab 2");
    click(*view, ui::IDOK);
    EXPECT_EQ(m_services->notifications(), 1);
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().name, L"Lab 2");
    }
    EXPECT_TRUE(m_services->reports().empty());

    // A store that fails is said, not dropped.
    m_services->storesFail = true;
    view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    click(*view, ui::IDOK);
    // OK has to report the failed store through the services with the text common to the
    // configuration views. No report had come up to this point, so there must be exactly one.
    ASSERT_EQ(m_services->reports().size(), 1u);
    EXPECT_EQ(m_services->reports()[0].reason, ModuleString(MINI_LX::CConfigView::kStrStoreFailed));
}

TEST_F(ServiceViewsTest, GeneralSettingsWasteReminderRestartsTheCountOnlyWhenSwitchedOnApartFromTheLimit) {
    // The first three fields are the record before the view opens, switchOn and limitText are what
    // the user does, and the last three are the record and the reminder after OK.
    struct Case {
        bool on;
        int count, limit;
        bool switchOn;
        const wchar_t* limitText;
        int count2, limit2;
        bool reminded;
    };
    const Case cases[] = {
        {false, 150, 150, true, L"150", 0, 150, true}, // at the limit already: reminded, count restarts
        {false, 40, 150, true, L"150", 0, 150, false}, // apart from the limit: restarts, no rinse counted
        {false, 40, 150, false, L"99", 40, 150, false}, // off: the limit edit is not read
        {true, 40, 150, false, L"30", 0, 30, true},    // a limit below the count reminds at once
        {true, 40, 150, false, L"150", 40, 150, false}, // OK alone counts no rinse
    };
    for (const Case& c : cases) {
        {
            // The driver is the same for every case, so each one sets up the record in full. The
            // lock is released before the view opens.
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().runLimitOn = c.on;
            m_driver->Data().runCount = c.count;
            m_driver->Data().runLimit = c.limit;
        }
        // Reports pile up from case to case, so a reminder is recognised by the number growing.
        const std::size_t reports = m_services->reports().size();
        auto* view = open<CGenCfgVw, CGenConfigAction>();
        ASSERT_TRUE(view);
        if (c.switchOn)
            mouseClick(*view, CGenCfgVw::kWaste);
        // Set directly and not typed, so the text gets in even when the reminder is off. OK must
        // then ignore it: 99 leaves the limit at 150.
        view->SetDlgItemText(CGenCfgVw::kRinses, c.limitText);
        click(*view, ui::IDOK);
        // Taken after the click has returned, as OK writes these same fields.
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().runCount, c.count2) << c.count << " " << c.limitText;
        EXPECT_EQ(m_driver->Data().runLimit, c.limit2) << c.count << " " << c.limitText;
        EXPECT_EQ(m_services->reports().size() > reports, c.reminded) << c.count << " " << c.limitText;
    }
}

TEST_F(ServiceViewsTest, GeneralSettingsDefaultsShowANewRecordsOptionsAndKeepTheId) {
    {
        // Each of these differs from a new record's value, so the defaults have something to
        // change and the kept name can be told from a cleared one.
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().name = L"Kept";
        m_driver->Data().checkByCount = true;
        m_driver->Data().checkInterval = 3;
        m_driver->Data().runLimitOn = true;
        m_driver->Data().runLimit = 9;
    }
    auto* view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    saveImage(*view, "minilx_general.en.png");
    // Fills in the form alone: 25 samples, 7 days and 150 rinses with the prompts off. The ID is
    // left as it is because it belongs to this instrument.
    click(*view, CGenCfgVw::kDefaults);
    EXPECT_FALSE(view->IsDlgButtonChecked(CGenCfgVw::kPromptSamples));
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kSamples), L"25");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kDays), L"7");
    EXPECT_FALSE(view->IsDlgButtonChecked(CGenCfgVw::kWaste));
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kRinses), L"150");
    EXPECT_EQ(view->GetDlgItemText(CGenCfgVw::kId), L"Kept");
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().checkInterval, 3); // nothing written before OK
    }
    // Cancel throws the defaults away, so the record still has the values set at the top when the
    // view opens again.
    click(*view, ui::IDCANCEL);
    platform::resources::setLanguageOverride("ru");
    view = open<CGenCfgVw, CGenConfigAction>();
    ASSERT_TRUE(view);
    saveImage(*view, "minilx_general.ru.png");
}

TEST_F(ServiceViewsTest, ForcedTemperatureInFahrenheitReachesTheInstrumentInCelsius) {
    {
        // The unit belongs to the tube's data, which has a lock of its own. Take the driver's
        // first and the tube's second, as the other tests here do, since opposite orders can leave
        // two threads waiting for each other.
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.celsius = false;
    }
    bool enabled = false;
    // DoModal calls this instead of waiting for a user. The window exists only for the length of
    // the dialog, so the button's state is copied out for the check below.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        EXPECT_EQ(request.templateId, CForceTempDlg::kTemplate);
        enabled = request.window->GetDlgItem(ui::IDOK)->IsWindowEnabled();
        request.window->SetDlgItemText(CForceTempDlg::kTemperature, L"50");
        return ui::IDOK;
    });
    {
        // Declared before the dialog, so the module's resources are in place when it is built and
        // stay until it has been destroyed.
        ModuleResourceScope resources;
        CForceTempDlg dialog(*m_driver);
        dialog.DoModal();
    }
    EXPECT_TRUE(enabled); // the simulated instrument is idle
    // 50 °F is (50 - 32) * 5 / 9 = 10 °C. A value passed on without conversion would make the
    // target 50.
    EXPECT_TRUE(Run(10s, [&] { return std::abs(m_driver->GetTargetTemperature() - 10.0) < 0.01; }));
}

// The training temperature list takes only calibrated temperatures, in Celsius for the driver, adds
// rows up to ten and gives the add row back when a full list loses one.
TEST_F(ServiceViewsTest, TrainingTemperatureListTakesCalibratedTemperaturesUpToTen) {
    // The frame only wraps this widget. It is detached and deleted by hand at the end of the test,
    // after the list.
    auto* window = new QWidget;
    window->resize(400, 300);
    ui::CWnd frame;
    ASSERT_TRUE(frame.Attach(window));
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.celsius = true;
        m_driver->Data().flagsA |= C_Viscometer::kFlagALowTemperature;
    }
    // Removes the calibration from every whole degree of the range, then gives it to four of them.
    // So -5 lies inside the range but must be refused, while -40 and 10 are accepted.
    for (double t = -40; t <= 20; ++t)
        m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(t), ViscometerData::kNoOffset);
    for (double t : {-40.0, -10.0, 0.0, 10.0})
        m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(t), 0.1);
    auto list = std::make_unique<CTemperatureList>(*m_driver);
    ASSERT_TRUE(list->Create(ui::CRect(0, 0, 400, 300), &frame));
    list->InsertColumn(0, L"Temp", ui::LVCFMT_LEFT, 200);
    list->InsertColumn(1, L"V", ui::LVCFMT_LEFT, 80);
    list->InsertColumn(2, L"TP", ui::LVCFMT_LEFT, 80);
    // The last row is the one for adding. It counts as an item, so an empty list has one.
    list->AppendAddRow();
    window->show();
    window->activateWindow();
    // The focus moves only in an active window, and the test ends each entry by moving it to the
    // list.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    // Handling one event can post another, so a single pass might stop halfway through the closing
    // of an editor.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // Opens the row's editor, replaces its text and moves the focus to the list, which closes the
    // editor and hands in the entry. A failed ASSERT in here leaves the lambda and not the test.
    auto type = [&](int row, const char* text) {
        list->EditRow(row);
        settle();
        ASSERT_NE(list->Editor(), nullptr);
        auto* line = qobject_cast<QLineEdit*>(list->Editor()->widget());
        line->clear();
        QTest::keyClicks(line, text);
        list->SetFocus();
        settle();
    };

    list->EditRow(0);
    settle();
    ASSERT_NE(list->Editor(), nullptr);
    EXPECT_EQ(list->Editor()->HintText(), L"-40 ... 20");
    auto* line = qobject_cast<QLineEdit*>(list->Editor()->widget());
    // The 2 is accepted, and the 5 would make 25, above the limit of 20, so the key is turned away
    // while typing.
    QTest::keyClicks(line, "25");
    EXPECT_EQ(line->text(), "2") << "25 is past the range";
    line->clear();
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_NE(list->Editor(), nullptr) << "an empty editor stays open on Enter";
    // Leaving an empty editor closes it without a message or a new row.
    list->SetFocus();
    settle();
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 1);

    type(0, "-5");
    ASSERT_EQ(texts.size(), 1u) << "no calibration at -5";
    EXPECT_EQ(texts[0], ModuleString(CTemperatureList::kStrNotCalibrated));
    // After the refusal the row is the add row again, so the next entry can use it.
    EXPECT_EQ(list->GetItemText(0, 0), ModuleString(CTemperatureList::kStrAdd));

    // The entry takes the place of the add row, and a new add row follows below it.
    type(0, "-40");
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), L"-40");
    EXPECT_EQ(list->GetItemText(1, 0), ModuleString(CTemperatureList::kStrAdd));
    // Fills rows 1 to 9 with the same temperature, so duplicates are allowed. The last of them
    // uses up the add row, and no other comes after it.
    for (int row = 1; row < CTemperatureList::kMaxRows; ++row)
        type(row, "10");
    ASSERT_EQ(list->GetItemCount(), CTemperatureList::kMaxRows);
    EXPECT_EQ(list->GetItemText(9, 0), L"10") << "a full list has no add row";
    EXPECT_EQ(list->Temperatures().size(), 10u);

    list->SetFocusedRow(3);
    QTest::keyClick(list->widget(), Qt::Key_Delete);
    settle();
    // Nine temperatures and the add row that came back make ten items again.
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->GetItemText(9, 0), ModuleString(CTemperatureList::kStrAdd));
    EXPECT_EQ(list->Temperatures().size(), 9u);

    // Insert adds rows up to the same ten: the tenth takes the add row's place, an eleventh is refused.
    list->SetFocusedRow(3);
    QTest::keyClick(list->widget(), Qt::Key_Insert);
    settle();
    // Insert opens an editor in the new row at once, and the entry is made there as in the add
    // row.
    ASSERT_NE(list->Editor(), nullptr);
    QTest::keyClicks(qobject_cast<QLineEdit*>(list->Editor()->widget()), "10");
    list->SetFocus();
    settle();
    // The number of items stays at ten while the temperatures go from nine to ten, as the add row
    // goes.
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->Temperatures().size(), 10u);
    list->SetFocusedRow(3);
    QTest::keyClick(list->widget(), Qt::Key_Insert);
    settle();
    // With the list full, Insert does not even open an editor.
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 10) << "no eleventh row";
    // The list goes first, while the window it was created in still exists. Deleting the window
    // first would take the list's widget along with it.
    list.reset();
    delete frame.Detach();
}

// Fahrenheit entries are converted before the calibration check and the training.
TEST_F(ServiceViewsTest, TrainingTemperatureListConvertsFahrenheit) {
    auto* window = new QWidget;
    ui::CWnd frame;
    ASSERT_TRUE(frame.Attach(window));
    {
        std::lock_guard lock(m_driver->Data());
        std::lock_guard tube(m_driver->Data().tube);
        m_driver->Data().tube.celsius = false;
        m_driver->Data().flagsA |= C_Viscometer::kFlagALowTemperature;
    }
    // The same number tells the units apart: 14 °F is -10 °C, which is calibrated, while 14 °C is
    // not. An entry that skipped the conversion would bring up the message.
    m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(-10.0), 0.1); // 14 °F
    m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(14.0), ViscometerData::kNoOffset);
    auto list = std::make_unique<CTemperatureList>(*m_driver);
    ASSERT_TRUE(list->Create(ui::CRect(0, 0, 400, 300), &frame));
    list->InsertColumn(0, L"Temp", ui::LVCFMT_LEFT, 200);
    list->AppendAddRow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    list->EditRow(0);
    QCoreApplication::processEvents();
    ASSERT_NE(list->Editor(), nullptr);
    // The limits are the Celsius ones converted: -40 is the same on both scales, and 20 °C is 20 *
    // 9 / 5 + 32 = 68 °F.
    EXPECT_EQ(list->Editor()->HintText(), L"-40 ... 68");
    QTest::keyClicks(qobject_cast<QLineEdit*>(list->Editor()->widget()), "14");
    list->SetFocus();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(texts.empty());
    ASSERT_EQ(list->Temperatures().size(), 1u);
    // Given out in Celsius: (14 - 32) * 5 / 9 = -10.
    EXPECT_NEAR(list->Temperatures()[0], -10.0, 1e-9);
    list.reset();
    delete frame.Detach();
}

// The offset table's entries in use follow the firmware on standard models only.
TEST_F(ServiceViewsTest, OffsetEntriesInUseFollowTheFirmwareOnStandardModels) {
    // The table grows with the firmware from 81 to 86 and 136 entries. With low temperature it
    // stays at 81, even with 02.30.
    const struct {
        const wchar_t* firmware;
        bool low;
        int entries;
    } cases[] = {{L"02.00", false, 81}, {L"02.01", false, 86}, {L"02.30", false, 136}, {L"02.30", true, 81}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().firmwareVersion = c.firmware;
            // Set or cleared in each pass, because the driver keeps the flag from the case before.
            if (c.low)
                m_driver->Data().flagsA |= C_Viscometer::kFlagALowTemperature;
            else
                m_driver->Data().flagsA &= std::uint8_t(~C_Viscometer::kFlagALowTemperature);
        }
        EXPECT_EQ(OffsetEntriesInUse(*m_driver), c.entries) << QString::fromWCharArray(c.firmware).toStdString();
    }
}

// Adds nothing to the fixture; it gives the calibration tests a suite name of their own.
class CalibrationViewsTest : public ServiceViewsTest {};

TEST_F(CalibrationViewsTest, CalibrationAddsTheReadingsDifferenceAndRefusesMoreThanFiveDegrees) {
    // Waits until the calibration temperature equals the target. The entry is found by this
    // temperature, so it has to rest before the entry is set and read back.
    ASSERT_TRUE(Run(600s, [&] { return CalibrationTemperature(*m_driver) == m_driver->GetTargetTemperature(); }));
    m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(CalibrationTemperature(*m_driver)),
                                   ViscometerData::kNoOffset);
    auto* view = open<CCalTempVw, CCalTempAction>();
    ASSERT_NE(view, nullptr);
    view->Tick();
    EXPECT_EQ(view->GetDlgItemText(CCalTempVw::kUnit), L"°C");
    EXPECT_EQ(view->IsDlgButtonChecked(CCalTempVw::kCurrentOffset), 1u);
    saveImage(*view, "minilx_calibrate_temperature.en.png");
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });

    const double actual = m_driver->GetBathTemperature();
    // Written with a decimal point in any locale. Rounding to two decimals is one reason why the
    // checks below allow 0.02.
    view->SetDlgItemText(CCalTempVw::kReference,
                         platform::format::formatW(std::locale::classic(), L"%.2f", actual + 6.0));
    // Called directly, without running the clock: 6 degrees is over the limit of 5, so the view
    // refuses before it sends anything that it would have to wait for.
    view->OnCalibrate();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], ModuleString(CCalTempVw::kStrLimited));
    // The refused calibration leaves the entry unset, so the next one starts from there.
    EXPECT_EQ(entry(), ViscometerData::kNoOffset);

    view->SetDlgItemText(CCalTempVw::kReference,
                         platform::format::formatW(std::locale::classic(), L"%.2f", actual + 0.2));
    waitingOn([&] { view->OnCalibrate(); });
    EXPECT_NEAR(entry(), 0.2, 0.02) << "an unset entry takes the difference";
    const double first = entry();
    // Kept for comparison: calibrating the current temperature must leave the general offset
    // alone.
    const double generalBefore = general();
    view->SetDlgItemText(CCalTempVw::kReference,
                         platform::format::formatW(std::locale::classic(), L"%.2f", m_driver->GetBathTemperature() + 0.05));
    // The difference is added to what the entry holds, about 0.2 + 0.05, and does not replace it.
    waitingOn([&] { view->OnCalibrate(); });
    EXPECT_NEAR(entry(), first + 0.05, 0.02) << "a set entry adds it";
    EXPECT_EQ(general(), generalBefore);
    // Still just the refusal; the two calibrations that worked showed no message.
    EXPECT_EQ(texts.size(), 1u);
}

TEST_F(CalibrationViewsTest, ZeroingClearsTheEntriesInUseAndTheGeneralOffset) {
    // Fills all 136 entries, more than some firmware uses, so that the ones past those in use can
    // be checked as well.
    for (int i = 0; i < 136; ++i)
        m_driver->SetTemperatureOffset(i, 0.5);
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().offsets[ViscometerData::kGlobalOffset] = 0.3;
    }
    auto* view = open<CZeroCalTempVw, CZeroCalTempAction>();
    ASSERT_NE(view, nullptr);
    saveImage(*view, "minilx_zero_offsets.en.png");
    view->CheckDlgButton(CZeroCalTempVw::kClearAll, 1);
    view->CheckDlgButton(CZeroCalTempVw::kClearGeneral, 1);
    // Asked before the zeroing, so that the count cannot be affected by it.
    const int entries = OffsetEntriesInUse(*m_driver);
    waitingOn([&] { view->OnOK(); });
    // Cleared means kNoOffset, the mark of an entry that is not set.
    for (int i = 0; i < entries; ++i)
        EXPECT_EQ(m_driver->GetTemperatureOffset(i), ViscometerData::kNoOffset) << i;
    EXPECT_EQ(general(), ViscometerData::kNoOffset);
    // With all 136 in use there is no entry behind them to look at.
    if (entries < 136) {
        EXPECT_EQ(m_driver->GetTemperatureOffset(entries), 0.5) << "entries past those in use stay";
    }
}


// An offset change that the instrument does not take is put back: the bath must not be corrected by
// offsets it never applied. Against the scripted instrument, which takes, refuses or ignores the
// target temperature that carries them; the settings are stored either way.
enum class Answer { taken, refused, none, noneWhileBusy };

// Scripts how the instrument answers the one command that carries the offsets, and tells whether a
// failure was reported.
class OffsetViewsTest : public ScriptedServiceViewsTest {
protected:
    // Whether the failure was reported since the first count (by the view, and for silence perhaps by
    // the driver first, as a lost link); nothing when the command was taken.
    bool Reported(std::size_t first, bool taken) {
        const std::size_t now = m_services->reports().size();
        return taken ? now == first : now > first;
    }
    // How the instrument answers the next command.
    void Answering(Answer answer) {
        // Neither taken nor refused turns an earlier silence off, so the loops below have to try
        // them before the two silent answers.
        if (answer == Answer::refused)
            m_peer->nextAck = kCommandNotAccepted;
        if (answer == Answer::none)
            SilentAfter(0);
        if (answer == Answer::noneWhileBusy)
            SilentAfter(40); // its last status says busy: no news of the command all the same
    }
    // Silent from now on, its last status showing the tube state.
    void SilentAfter(std::uint8_t tubeState) {
        // The instrument must speak once more to deliver the new tube state, so a silence left
        // from the previous round is lifted first.
        m_peer->silent = false;
        m_peer->tubeState = tubeState;
        const auto asked = m_clock->now();
        // Waits for an answer that is newer than this moment and carries the wanted state. Going
        // silent earlier would leave the driver with the former status. A failed ASSERT ends only
        // this helper.
        ASSERT_TRUE(Run(
            5s, [&] { return m_driver->AnsweredAfter(asked) && m_driver->GetTubeStatus() == tubeState; }));
        m_peer->silent = true;
    }
};

TEST_F(OffsetViewsTest, ACalibrationTheInstrumentDoesNotTakeIsPutBack) {
    // Silence comes last: the driver may count the instrument lost after it.
    for (const Answer answer : {Answer::taken, Answer::refused, Answer::noneWhileBusy, Answer::none}) {
        // Each answer is tried with both targets, which makes eight rounds on the same driver.
        for (const bool toGeneral : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(answer) << (toGeneral ? " general" : " entry"));
            // Looked up anew in each round, so that it belongs to the temperature the view will
            // calibrate.
            const int index = m_driver->TemperatureToOffsetIndex(CalibrationTemperature(*m_driver));
            // Both offsets are set to known values in each round, as the one before may have
            // changed them.
            m_driver->SetTemperatureOffset(index, 0.25);
            {
                std::lock_guard lock(m_driver->Data());
                m_driver->Data().offsets[ViscometerData::kGlobalOffset] = 0.1;
            }
            auto* view = open<CCalTempVw, CCalTempAction>();
            ASSERT_TRUE(view);
            view->CheckRadioButton(CCalTempVw::kCurrentOffset, CCalTempVw::kGeneralOffset,
                                   toGeneral ? CCalTempVw::kGeneralOffset : CCalTempVw::kCurrentOffset);
            view->SetDlgItemText(CCalTempVw::kReference, platform::format::formatW(std::locale::classic(), L"%.2f",
                                                                                  m_driver->GetBathTemperature() + 0.5));
            // Both counts are taken before the command and after the view has opened, so the
            // checks see what the calibration itself brought about.
            const std::size_t reports = m_services->reports().size();
            const int notified = m_services->notifications();
            Answering(answer);
            waitingOn([&] { view->OnCalibrate(); });
            const bool taken = answer == Answer::taken;
            // The reference is 0.5 above the bath, so a calibration that was taken makes the entry
            // 0.25 + 0.5 = 0.75, or the general offset 0.1 + 0.5 = 0.6. The other offset never
            // moves. The fine tolerance needs a bath temperature with no more than two decimals.
            EXPECT_NEAR(entry(), taken && !toGeneral ? 0.75 : 0.25, 1e-9);
            EXPECT_NEAR(general(), taken && toGeneral ? 0.6 : 0.1, 1e-9);
            EXPECT_TRUE(Reported(reports, taken));
            // One notification per calibration, whether or not the instrument took it.
            EXPECT_EQ(m_services->notifications(), notified + 1);
            // Stored in either case, as the record must also be right after the offsets have been
            // put back.
            EXPECT_EQ(m_services->stored().count(static_cast<LX_41::C_Viscometer&>(*m_driver).SettingsId()), 1u);
            view->GetParentFrame()->DestroyWindow();
            QApplication::processEvents();
        }
    }
}

TEST_F(OffsetViewsTest, AZeroingTheInstrumentDoesNotTakeIsPutBack) {
    for (const Answer answer : {Answer::taken, Answer::refused, Answer::noneWhileBusy, Answer::none}) {
        SCOPED_TRACE(int(answer));
        const int entries = OffsetEntriesInUse(*m_driver);
        // Each entry gets a value of its own, so entries put back in the wrong places would be
        // found.
        for (int i = 0; i < entries; ++i)
            m_driver->SetTemperatureOffset(i, 0.01 * i);
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().offsets[ViscometerData::kGlobalOffset] = 0.3;
        }
        auto* view = open<CZeroCalTempVw, CZeroCalTempAction>();
        ASSERT_TRUE(view);
        view->CheckDlgButton(CZeroCalTempVw::kClearAll, 1);
        view->CheckDlgButton(CZeroCalTempVw::kClearGeneral, 1);
        const std::size_t reports = m_services->reports().size();
        Answering(answer);
        waitingOn([&] { view->OnOK(); });
        const bool taken = answer == Answer::taken;
        // Exact comparison is fine: an entry put back is the very value set above, calculated by
        // the same expression.
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(m_driver->GetTemperatureOffset(i), taken ? ViscometerData::kNoOffset : 0.01 * i) << i;
        EXPECT_EQ(general(), taken ? ViscometerData::kNoOffset : 0.3);
        EXPECT_TRUE(Reported(reports, taken));
        EXPECT_EQ(m_services->stored().count(static_cast<LX_41::C_Viscometer&>(*m_driver).SettingsId()), 1u);
        QApplication::processEvents(); // the view closes itself
    }
}

TEST_F(ScriptedServiceViewsTest, TheMonitorSaysOnceWhenTheSelfTestGetsNoAnswer) {
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    // Silent before the view opens, so the self test it sends on opening stays unanswered.
    m_peer->silent = true;
    auto* view = open<CMonitorSvcVw, CMonitorSVCAction>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(texts.empty()) << "the answer is waited for, the view opens meanwhile";
    // The ticks come at the poll interval: the command time-out's worth of them ends the wait.
    const int ticks = m_driver->GetCommandTimeout() / m_driver->GetPollInterval() + 2;
    // Stops at the first message, or after the time-out's number of polls and two more, so a
    // message that never comes cannot hang the test.
    for (int i = 0; i < ticks && texts.empty(); ++i)
        view->Tick();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"The Instrument failed to respond to the self test query.");
    // Further ticks after the time-out must not start the wait or the message again.
    for (int i = 0; i < 20; ++i)
        view->Tick();
    EXPECT_EQ(texts.size(), 1u) << "said once";
}

// With a motorised tray the optical sensor alone decides: 703 with it, 701 without, prewash or
// not. Without a motorised tray, either prewash or the optical sensor gives 702, and neither gives
// 700.
TEST(TrainingPromptTest, ByTrayOpticalWindowAndPrewash) {
    struct Case {
        bool motorised, optical, prewash;
        unsigned id;
    } cases[] = {
        {true, true, true, 703},   {true, true, false, 703},  {true, false, true, 701}, {true, false, false, 701},
        {false, false, true, 702}, {false, true, false, 702}, {false, false, false, 700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStandardTrainSensorVw::PromptId(c.motorised, c.optical, c.prewash), c.id)
            << c.motorised << c.optical << c.prewash;
}

// Fifteen entries in steps of 0.5 mW from 1.0 mW, so entry 11 is 1.0 + 11 * 0.5 = 6.5 mW and entry
// 14 is 8.0 mW.
TEST(PowerLevelTest, EntriesAndTheEntryOfAStoredValue) {
    EXPECT_EQ(CSetPowerLevelDlg::EntryValue(0), 3277);
    EXPECT_EQ(CSetPowerLevelDlg::EntryValue(11), 21300);
    EXPECT_EQ(CSetPowerLevelDlg::EntryValue(14), 26216);
    // A stored level need not match an entry exactly: 21299 goes to entry 11, whose value is
    // 21300. Levels beyond either end go to the first or last entry.
    EXPECT_EQ(CSetPowerLevelDlg::EntryOf(21299), 11); // the driver's default is "6.5 mW (default)"
    EXPECT_EQ(CSetPowerLevelDlg::EntryOf(26216), 14);
    EXPECT_EQ(CSetPowerLevelDlg::EntryOf(0), 0);
    EXPECT_EQ(CSetPowerLevelDlg::EntryOf(65535), 14);
    // Russian also needs the decimal comma, so the numbers are checked in both languages and not
    // the unit alone.
    for (auto [language, first, standard, last] :
         {std::tuple{"en", L"1.0 mW", L"6.5 mW (default)", L"8.0 mW"},
          std::tuple{"ru", L"1,0 мВт", L"6,5 мВт (по умолчанию)", L"8,0 мВт"}}) {
        platform::resources::setLanguageOverride(language);
        EXPECT_EQ(CSetPowerLevelDlg::EntryText(0), first);
        EXPECT_EQ(CSetPowerLevelDlg::EntryText(11), standard);
        EXPECT_EQ(CSetPowerLevelDlg::EntryText(14), last);
    }
    platform::resources::setLanguageOverride("");
}

// The standard training view: the two options exclude each other, a clear empties the training
// table, and a training at the target learns and adjusts there and leaves the view idle again.
TEST_F(ServiceViewsTest, StandardTrainingClearsThenTrainsAtTheTarget) {
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    auto* view = open<CStandardTrainSensorVw, CTrainSensorSvc>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->BuildTrainingContext(), L"0,1,1");
    // Choosing the trip points alone takes the prewash off and turns the last number of the
    // context from 1 to 2.
    mouseClick(*view, CTrainSensorVw::kTripPointsOnly);
    EXPECT_FALSE(view->IsDlgButtonChecked(CTrainSensorVw::kPrewash));
    EXPECT_EQ(view->BuildTrainingContext(), L"0,1,2");
    mouseClick(*view, CTrainSensorVw::kPrewash);
    EXPECT_FALSE(view->IsDlgButtonChecked(CTrainSensorVw::kTripPointsOnly));
    EXPECT_TRUE(view->GetDlgItem(CStandardTrainSensorVw::kPowerLevel)->IsWindowVisible());
    saveImage(*view, "minilx_train_sensors.en.png");

    const double target = m_driver->GetTargetTemperature();
    // The table has to hold a training first, or finding none after the clear would prove nothing.
    ASSERT_TRUE(m_driver->IsSensorTrainedAt(target));
    // Asks before it clears, and the hook answers with OK. The clearing then goes on as time
    // passes, so the view is still busy with it here.
    view->OnClearAllTrainingLevels();
    EXPECT_TRUE(view->Clearing());
    ASSERT_TRUE(Run(30s, [&] { return !view->Clearing(); }));
    EXPECT_FALSE(m_driver->IsSensorLearnedAt(target));

    mouseClick(*view, CTrainSensorVw::kPrewash); // no wash first
    view->OnStart();
    ASSERT_TRUE(Run(60s, [&] { return view->Running(); }));
    EXPECT_FALSE(view->GetDlgItem(CTrainSensorVw::kDone)->IsWindowEnabled());
    // An hour of virtual time at most; the wait ends as soon as the training does.
    ASSERT_TRUE(Run(3600s, [&] { return !view->Running(); }));
    // The test took the prewash off for this training, and the view has it on again afterwards, as
    // on opening.
    EXPECT_TRUE(view->IsDlgButtonChecked(CTrainSensorVw::kPrewash));
    EXPECT_TRUE(view->GetDlgItem(CTrainSensorVw::kDone)->IsWindowEnabled());
    // The driver's table may show the result a little after the view has stopped, so this waits
    // for it too.
    ASSERT_TRUE(Run(30s, [&] { return m_driver->IsSensorTrainedAt(target); }));
    EXPECT_TRUE(texts.size() == 1u) << "only the question before the clear";
    // Any report counts as a failure, and its text goes into the test's output.
    for (const auto& report : m_services->reports())
        ADD_FAILURE() << std::string(report.reason.begin(), report.reason.end());

    view->GetParentFrame()->DestroyWindow();
    m_services->level = 10;
    EXPECT_FALSE((open<CStandardTrainSensorVw, CTrainSensorSvc>())) << "below the action's level";
    m_services->level = 100;
    platform::resources::setLanguageOverride("ru");
    auto* russian = open<CStandardTrainSensorVw, CTrainSensorSvc>();
    ASSERT_TRUE(russian);
    saveImage(*russian, "minilx_train_sensors.ru.png");
}

// The low-temperature view trains at the wash temperature and the list's temperatures, in Celsius.
TEST_F(ServiceViewsTest, LowTemperatureTrainingTakesTheTemperatureList) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().flagsA |= C_Viscometer::kFlagALowTemperature;
    }
    // All three need a calibration before they can be trained: 30 for the wash and the two that go
    // into the list.
    for (double t : {30.0, -10.0, 5.0})
        m_driver->SetTemperatureOffset(m_driver->TemperatureToOffsetIndex(t), 0.1);
    int questions = 0;
    // Answers yes, which the abort below needs, and counts the questions.
    ui::ScopedModalHook hook([&](ui::ModalRequest&) { return ++questions, ui::IDYES; });
    auto* view = open<CLTTrainSensorVw, CTrainSensorSvc>();
    ASSERT_TRUE(view);
    CTemperatureList* list = view->TemperatureList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetItemCount(), 1);
    // Put in above the add row, which moves down and remains the last.
    list->InsertItem(0, L"-10.00");
    list->InsertItem(1, L"5.00");
    mouseClick(*view, CLTTrainSensorVw::kWashTemperature);
    // After the training time of 120 come the temperatures, the wash temperature first and then
    // the list in its order, each closed by a bar.
    EXPECT_EQ(view->BuildTrainingContext(), L"0,0,1,120,30.00|-10.00|5.00|");
    view->RefreshTrainingMarks();
    // Column 1 shows whether the sensors have learned at the row's temperature and column 2
    // whether they are adjusted there, so the two checks together cover both columns and both
    // rows.
    EXPECT_EQ(list->GetItemText(0, 1), ModuleString(m_driver->IsSensorLearnedAt(-10.0) ? 811 : 810));
    EXPECT_EQ(list->GetItemText(1, 2), ModuleString(m_driver->IsSensorAdjustedAt(5.0) ? 811 : 810));
    view->Tick();
    saveImage(*view, "minilx_lt_train_sensors.en.png");

    view->OnStart();
    ASSERT_TRUE(Run(60s, [&] { return view->Running(); }));
    // The action has read the context back into numbers, in the same order as it was written.
    auto* action = dynamic_cast<CLTTrainSensors*>(view->TrainingAction());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->Temperatures(), (std::vector<double>{30.0, -10.0, 5.0}));
    EXPECT_EQ(action->TrainingTime(), 120);
    view->OnStart(); // abort, after the question
    ASSERT_TRUE(Run(600s, [&] { return !view->Running(); }));
    // The start asked nothing; the one question belongs to the abort.
    EXPECT_EQ(questions, 1);
    view->GetParentFrame()->DestroyWindow();
    platform::resources::setLanguageOverride("ru");
    auto* russian = open<CLTTrainSensorVw, CTrainSensorSvc>();
    ASSERT_TRUE(russian);
    russian->Tick();
    saveImage(*russian, "minilx_lt_train_sensors.ru.png");
}

// Choosing a level sends it, the view waits out the power-setting state, reads the level back and
// finds it as asked.
TEST_F(ServiceViewsTest, PowerLevelRoundTrip) {
    int boxes = 0;
    std::uint16_t stored = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // A message box counts as a failure here, as the whole exchange should pass without one.
        if (request.kind != ui::ModalKind::Dialog)
            return ++boxes, ui::IDOK;
        auto* dialog = dynamic_cast<CSetPowerLevelDlg*>(request.window);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return ui::IDCANCEL;
        auto* levels = dynamic_cast<ui::CComboBox*>(dialog->GetDlgItem(CSetPowerLevelDlg::kLevels));
        // The driver's default level of 21299 is shown as entry 11.
        EXPECT_EQ(levels->GetCurSel(), 11);
        levels->SetCurSel(14);
        dialog->SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(CSetPowerLevelDlg::kSave, ui::BN_CLICKED), 0);
        // Done is locked while the level is being set and read back, so the dialog cannot vanish
        // in the middle of the exchange.
        EXPECT_FALSE(dialog->GetDlgItem(ui::IDCANCEL)->IsWindowEnabled());
        // At most 40 rounds of half a second, or 20 seconds of virtual time, so a dialog that
        // never finishes ends in a failed check.
        for (int tick = 0; tick < 40 && !dialog->GetDlgItem(ui::IDCANCEL)->IsWindowEnabled(); ++tick) {
            Run(500ms);
            // The dialog sets first and queries afterwards. Both timers are ticked in each round,
            // so the test need not know which phase it is in.
            dialog->Tick(CSetPowerLevelDlg::kSetTimer);
            dialog->Tick(CSetPowerLevelDlg::kQueryTimer);
            Run(1ms);
        }
        EXPECT_TRUE(dialog->GetDlgItem(ui::IDCANCEL)->IsWindowEnabled());
        EXPECT_EQ(levels->GetCurSel(), 14);
        // Locked only now: the driver needs the same data while time runs in the loop above.
        std::lock_guard lock(m_driver->Data());
        stored = m_driver->Data().powerLevel;
        return ui::IDCANCEL;
    });
    {
        ModuleResourceScope resources;
        CSetPowerLevelDlg dialog(*m_driver);
        dialog.DoModal();
    }
    // 26216 is the value of entry 14, read back from the instrument.
    EXPECT_EQ(stored, 26216);
    EXPECT_EQ(boxes, 0);
}

// The power level dialog against the scripted instrument, a fresh one per case, in instrument time:
// what reaches the instrument after "Save New Power Level", what the dialog says, whether "Done"
// comes back, the level stored and the entry shown.
TEST_F(ScriptedServiceViewsTest, PowerLevelDialogTimeOutsReadBackNoChoiceAndOldFirmware) {
    struct Case {
        const char* name;
        const wchar_t* firmware;
        std::uint16_t answered; // the level the instrument reports (0: none)
        int chosen;             // the entry chosen; -1 none
        const char* unanswered; // the line the instrument hears but does not answer
        std::vector<std::string> sent; // the power level and abort lines after the save
        unsigned said;                 // 0: no message
        bool done;                     // "Done" enabled at the end
        std::uint16_t stored;
        int shown;
    };
    using D = CSetPowerLevelDlg;
    // 26216 is 0x6668, which is how the level appears in the command.
    const std::string set = "/1CSP6668", query = "/1QPL", abortLine = "/1CAB"; // 8.0 mW is 26216
    // 26215 is one less than the level sent, yet it counts as set because it still belongs to
    // entry 14. 19661 belongs to entry 10 and so brings up the message. Without an answer the
    // stored level stays at 21299.
    const Case cases[] = {
        {"read back as asked", L"02.35", 26215, 14, "", {set, query}, 0, true, 26215, 14},
        {"read back differs", L"02.35", 19661, 14, "", {set, query}, D::kStrNotChanged, true, 19661, 10},
        {"set command unanswered", L"02.35", 0, 14, "CSP", {set, abortLine}, D::kStrSetTimeout, true, 21299, 14},
        {"query unanswered", L"02.35", 0, 14, "QPL", {set, query, abortLine}, D::kStrQueryTimeout, true, 21299, 14},
        {"no level chosen", L"02.35", 0, -1, "", {}, D::kStrNoLevel, true, 21299, -1},
        {"firmware below 2.11", L"02.10", 0, 14, "", {}, 0, false, 21299, 14},
    };
    static int port = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver goes before its port is closed, and the new instrument is made before the new
        // driver, which gets it through Prepare.
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        // A new port name for each case, so nothing is carried over from the port just closed.
        m_port = L"sMLXP" + std::to_wstring(++port);
        m_peer = std::make_shared<test::MiniLXPeer>();
        m_peer->powerLevel = c.answered;
        m_driver = makeDriver(m_port);
        ASSERT_TRUE(m_driver);
        // The driver's own query at start-up answered first.
        ASSERT_TRUE(Run(10s, [&] { return !Lines("QPL").empty(); }));
        Run(1s);
        // An instrument that reports no level leaves the driver at its default of 21299.
        ASSERT_EQ(StoredPowerLevel(), c.answered ? c.answered : 21299);
        {
            std::lock_guard lock(m_driver->Data());
            m_driver->Data().firmwareVersion = c.firmware;
        }
        std::vector<std::wstring> said;
        std::size_t before = 0;
        bool done = false, focused = false;
        // A value that GetCurSel does not return, so a hook that was never called cannot pass for
        // an empty selection of -1.
        int shown = -2;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind != ui::ModalKind::Dialog)
                return said.push_back(request.text), ui::IDOK;
            // A window of another type makes the cast throw, so the rest can use the dialog
            // without a check.
            auto& dialog = dynamic_cast<CSetPowerLevelDlg&>(*request.window);
            auto* levels = dynamic_cast<ui::CComboBox*>(dialog.GetDlgItem(CSetPowerLevelDlg::kLevels));
            ui::CWnd* doneButton = dialog.GetDlgItem(ui::IDCANCEL);
            // The level is chosen and saved in the first round only; saving again in a later one
            // would send the lines twice.
            if (request.round == 0) {
                levels->SetCurSel(c.chosen);
                // Taken right before the click, so the lines from the start-up and from the
                // opening of the dialog are left out.
                before = m_peer->lines().size();
                click(dialog, CSetPowerLevelDlg::kSave);
                focused = dialog.widget()->focusWidget() == levels->widget();
            }
            // The dialog's half-second timers, ticked as the instrument's time passes.
            for (int tick = 0; tick < 24 && !doneButton->IsWindowEnabled(); ++tick) {
                // Up to 24 rounds of half a second, 12 seconds in all, which leaves room for the
                // time-outs. The loop does not run at all when Done stays enabled.
                Run(500ms);
                dialog.Tick(CSetPowerLevelDlg::kSetTimer);
                dialog.Tick(CSetPowerLevelDlg::kQueryTimer);
                Run(1ms);
            }
            done = doneButton->IsWindowEnabled();
            shown = levels->GetCurSel();
            // With the old firmware Done never comes back, as nothing was sent that could be
            // answered. The dialog must still let the user out.
            if (!done) // Esc still closes a dialog that waits for nothing
                QTest::keyClick(dialog.widget(), Qt::Key_Escape);
            return ui::IDCANCEL;
        });
        // Set after the start-up, so the driver's own query was still answered and only the
        // dialog's lines go unheeded.
        m_peer->leaveUnanswered(c.unanswered);
        {
            ModuleResourceScope resources;
            CSetPowerLevelDlg dialog(*m_driver);
            EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
        }
        // A queued abort reaches the instrument once it answers again.
        m_peer->leaveUnanswered("");
        // With no line expected, two seconds give a wrong one the chance to appear. Otherwise the
        // wait ends as soon as enough lines have come, and the comparison then checks their
        // content and order.
        if (c.sent.empty())
            Run(2s);
        else
            Run(30s, [&] { return SentLines(before).size() >= c.sent.size(); });
        EXPECT_EQ(SentLines(before), c.sent);
        EXPECT_EQ(said,
                  c.said ? std::vector<std::wstring>{ModuleString(c.said)} : std::vector<std::wstring>{});
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(StoredPowerLevel(), c.stored);
        // After the complaint that no level was chosen, the focus has to be on the list where one
        // can be picked.
        if (c.chosen < 0) {
            EXPECT_TRUE(focused) << "the caret goes to the levels";
        }
    }
}

} // namespace
} // namespace MINI_LX
