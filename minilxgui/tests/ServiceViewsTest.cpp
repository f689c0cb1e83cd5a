// The MiniLX service views against the simulated MiniLX in virtual time: the monitor's rows and log
// file, the motor control's moves and the manual-control flag, and the level check on opening.

#include "appcore/frames/CChildFrame.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/driver/tests/MiniLXTestPeer.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/service/CMonitorSvcVw.h"
#include "minilxgui/service/CMotorControlVw.h"
#include "minilxgui/service/CSetBitsVw.h"
#include "minilxgui/service/CSetupVw.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

class ServiceViewsTest : public guitest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        static int port = 0;
        m_port = L"sMLXS" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.address = L'1';
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.services = m_services;
        setup.clock = m_clock;
        Prepare(setup);
        m_driver = C_Viscometer::Create(setup);
        ASSERT_TRUE(Run(300s, [&] { return (m_driver->GetInstrumentStatus() & C_Viscometer::kStatusReady) != 0; }));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
        platform::resources::setLanguageOverride("");
    }
    // The instrument behind the port: the simulated MiniLX unless a fixture says otherwise.
    virtual void Prepare(LX_41::ViscometerSetup& setup) {
        setup.simulated = true;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
    }
    // Virtual time with the GUI thread's posted messages handled between steps.
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        return LX_41::test::RunVirtualTime(*m_clock, span, {m_driver.get()}, [&] {
            QApplication::processEvents();
            return done && done();
        }) || !done;
    }
    // The view the action opens; null when it made none.
    template <class View, class Action> View* open() {
        auto action = Action::Create(*m_driver);
        const long window = action->performCreation();
        m_action = std::move(action);
        auto* frame = window ? dynamic_cast<CChildFrame*>(ui::CWnd::FromHandle(reinterpret_cast<ui::HWND>(
                                   static_cast<std::intptr_t>(window))))
                             : nullptr;
        return frame ? dynamic_cast<View*>(frame->getActiveView()) : nullptr;
    }
    static void click(ui::CWnd& window, int id) {
        window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(id, ui::BN_CLICKED), 0);
    }
    // A click of the mouse: a check box changes its state and tells its form.
    static void mouseClick(ui::CWnd& window, int id) {
        ui::CWnd* control = window.GetDlgItem(id);
        ASSERT_TRUE(control && control->widget());
        // On the box itself: a check box answers only over its mark and its text.
        QTest::mouseClick(control->widget(), Qt::LeftButton, {}, QPoint(6, control->widget()->height() / 2));
    }
    static void saveImage(ui::CView& view, const std::string& name) {
        std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
        ui::saveWindowImage(*view.GetParentFrame(), ORVANTA_ARTIFACT_DIR "/" + name);
    }
    std::uint8_t ManualControl() {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().busy[CMiniLXAction::kServiceView];
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    std::shared_ptr<LX_41::test::RecordingServices> m_services = std::make_shared<LX_41::test::RecordingServices>();
    std::unique_ptr<C_Viscometer> m_driver;
    std::unique_ptr<Action> m_action;
};

TEST(MonitorRowTest, StarsAGapCutsTheStatePlaceholdersAndShowsTheCoveredBits) {
    struct Case {
        std::uint16_t last, counter;
        std::uint8_t state, covered;
        std::wstring first, stateText, bits;
    };
    const Case cases[] = {
        {0, 5, 0, 0, L" 5", L"IDLE", L"00000000"},               // the first row never carries the star
        {7, 8, 4, 5, L" 8", L"Using Bulb 2", L"00000101"},       // "Using Bulb 2 - (%d)"
        {7, 9, 34, 7, L"*9", L"Tray is pause", L"00000111"},     // a set of characters, not a suffix
        {12, 0, 0, 0x80, L"*", L"IDLE", L"10000000"},             // a counter of 0 shows no digits
        {65535, 0, 0, 0, L"*", L"IDLE", L"00000000"},             // a wrap is a gap
    };
    for (const Case& c : cases) {
        InstrumentStatus status;
        status.counter = c.counter;
        status.tubeState = c.state;
        status.covered = c.covered;
        status.bathTemperature = 40.004;
        status.bathReading = 0x0FA0;
        const auto texts = CMonitorSvcVw::RowTexts(status, c.last);
        EXPECT_EQ(texts[0], c.first);
        EXPECT_EQ(texts[1], L"40.004 (0x0FA0)");
        EXPECT_EQ(texts[3], c.stateText);
        EXPECT_EQ(texts[4], c.bits);
    }
}

TEST(MotorContextTest, HomeOrPositionAndHeight) {
    EXPECT_EQ(CMotorControlVw::MoveContext(true, 3, 2), L"0,-1,0,0");
    EXPECT_EQ(CMotorControlVw::MoveContext(false, 3, 2), L"0,2,2,0");
    EXPECT_EQ(CMotorControlVw::MoveContext(false, 1, 0), L"0,0,0,0");
}

TEST_F(ServiceViewsTest, TheMonitorAddsARowPerNewReportAndAppendsThemToItsFile) {
    int boxes = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest&) { return ++boxes, ui::IDOK; });
    auto* view = open<CMonitorSvcVw, CMonitorSVCAction>();
    ASSERT_TRUE(view);
    auto* list = dynamic_cast<ui::CListCtrl*>(view->GetDlgItem(CMonitorSvcVw::kList));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetColumnCount(), 5);
    EXPECT_EQ(list->GetItemCount(), 1); // the report the driver held when it opened

    const auto path = std::filesystem::temp_directory_path() / ("minilx-monitor-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream existing(path, std::ios::binary | std::ios::trunc);
        existing << "earlier\r\n";
    }
    view->SetDlgItemText(CMonitorSvcVw::kPath, path.wstring());
    view->CheckDlgButton(CMonitorSvcVw::kDump, 1);
    // Five polls, one row each; a tick without a new report adds none.
    for (int i = 0; i < 5; ++i) {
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
        view->Tick();
    }
    EXPECT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(boxes, 0); // the self test was answered
    // The lab's instrument is trained and calibrated at its target.
    EXPECT_TRUE(view->IsDlgButtonChecked(CMonitorSvcVw::kTrained));
    EXPECT_FALSE(view->GetDlgItem(CMonitorSvcVw::kForceTemperature)->IsWindowVisible());
    for (int row = 1; row < 6; ++row)
        EXPECT_NE(list->GetItemText(row, 1).find(L" (0x"), std::wstring::npos);

    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    EXPECT_EQ(text.rfind("earlier\r\n", 0), 0u); // appended after what was there
    int lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4 * 5);
    std::filesystem::remove(path);

    saveImage(*view, "minilx_monitor.en.png");
}

TEST_F(ServiceViewsTest, AUserBelowTheActionsLevelGetsNoView) {
    m_services->level = 10;
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    EXPECT_FALSE((open<CMonitorSvcVw, CMonitorSVCAction>()));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"miniLX Monitor"), std::wstring::npos);
    EXPECT_EQ(childCount(), 0u);
}

TEST_F(ServiceViewsTest, TheMotorControlHomesTheTrayAndHoldsManualControlOnlyWhileItRuns) {
    auto* view = open<CMotorControlVw, CMotorControlSvc>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->GetDlgItem(CMotorControlVw::kDemo)->IsWindowVisible()); // a service user
    view->CheckDlgButton(CMotorControlVw::kHome, 1);
    click(*view, CMotorControlVw::kStart);
    ASSERT_TRUE(Run(5s, [&] { return view->Running(); }));
    EXPECT_EQ(ManualControl(), 1);
    EXPECT_EQ(view->GetDlgItemText(CMotorControlVw::kStart), L"&Abort");
    EXPECT_FALSE(view->GetDlgItem(ui::IDOK)->IsWindowEnabled());
    // The frame stays while the motors move.
    EXPECT_NE(view->SendMessage(38144, 0, 0), 0);
    ASSERT_TRUE(Run(120s, [&] { return !view->Running(); }));
    EXPECT_EQ(ManualControl(), 0);
    EXPECT_EQ(view->GetDlgItemText(CMotorControlVw::kStart), L"&Start");
    EXPECT_EQ(view->SendMessage(38144, 0, 0), 0);

    // A flag another holder set survives this view's moves and its closing.
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kServiceView] = 1;
    }
    view->Tick();
    click(*view, CMotorControlVw::kStart); // refused: the instrument is held
    Run(2s);
    EXPECT_FALSE(view->Running());
    view->GetParentFrame()->DestroyWindow();
    EXPECT_EQ(ManualControl(), 1);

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
    void Prepare(LX_41::ViscometerSetup& setup) override {
        const std::string model = std::string("MLX1") + kOptionsA + kOptionsB + "02.35SN42      ";
        m_peer->modelText = model;
        setup.modelReply = L"1QMT" + std::wstring(model.begin(), model.end());
        setup.device = m_peer;
    }
    std::vector<std::string> Lines(const std::string& code) {
        std::vector<std::string> out;
        for (const std::string& line : m_peer->lines())
            if (line.compare(2, 3, code) == 0)
                out.push_back(line);
        return out;
    }
    std::shared_ptr<test::MiniLXPeer> m_peer = std::make_shared<test::MiniLXPeer>();
};

TEST_F(ScriptedServiceViewsTest, TheValveStatesSendTheWholeMaskPerClickAndClearItOnClosing) {
    auto* view = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(view);
    EXPECT_EQ(ManualControl(), 1); // held from the first tick
    mouseClick(*view, 1033);        // top valve
    mouseClick(*view, 1032);        // pumps
    EXPECT_TRUE(view->IsDlgButtonChecked(1033) && view->IsDlgButtonChecked(1032));
    EXPECT_EQ(view->Mask(), 0x09);
    Run(2s);
    EXPECT_EQ(Lines("CSB"), (std::vector<std::string>{"/1CSB08", "/1CSB09"}));

    // A tray run takes the instrument back; the view holds it again after.
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().busy[CMiniLXAction::kTrayRun] = 1;
    }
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
    EXPECT_EQ(Lines("CSB").back(), "/1CSB00");
    EXPECT_EQ(ManualControl(), 0);

    // Closed with every box unchecked, it sends nothing.
    auto* again = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(again);
    mouseClick(*again, 1038);
    mouseClick(*again, 1038);
    again->GetParentFrame()->DestroyWindow();
    Run(2s);
    EXPECT_EQ(Lines("CSB"), (std::vector<std::string>{"/1CSB08", "/1CSB09", "/1CSB00", "/1CSB20", "/1CSB00"}));
}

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
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().traySize = 10;
    }
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber), L"SN42");
    for (int box : {CSetupVw::kMotorTray, CSetupVw::kTray25})
        EXPECT_TRUE(view->IsDlgButtonChecked(box)) << box;
    for (int box : {CSetupVw::kTray15, CSetupVw::kRs485, CSetupVw::kLowTemperature, CSetupVw::kPolymer,
                    CSetupVw::kOptical, CSetupVw::kOverdrawSeconds, CSetupVw::kShaftStirring})
        EXPECT_FALSE(view->IsDlgButtonChecked(box)) << box;
    {
        std::lock_guard lock(m_driver->Data());
        EXPECT_EQ(m_driver->Data().traySize, 25);
    }
    EXPECT_EQ(m_services->stored().count(L"MiniLX" + m_port + L":1"), 1u);

    // The tray sizes exclude each other, and go with the motorised tray.
    mouseClick(*view, CSetupVw::kTray15);
    EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kTray25));
    mouseClick(*view, CSetupVw::kMotorTray);
    for (int box : {CSetupVw::kTray15, CSetupVw::kTray25}) {
        EXPECT_FALSE(view->IsDlgButtonChecked(box));
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled());
    }
    mouseClick(*view, CSetupVw::kMotorTray);
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kTray15)->IsWindowEnabled());

    // Polymer excludes low temperature and shaft stirring until it is unchecked again.
    mouseClick(*view, CSetupVw::kPolymer);
    EXPECT_FALSE(view->GetDlgItem(CSetupVw::kLowTemperature)->IsWindowEnabled());
    mouseClick(*view, CSetupVw::kPolymer);
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kLowTemperature)->IsWindowEnabled());
    // Low temperature takes the vacuum choke and shuts out the options it cannot have.
    mouseClick(*view, CSetupVw::kLowTemperature);
    EXPECT_TRUE(view->IsDlgButtonChecked(CSetupVw::kVacuumChoke));
    for (int box : {CSetupVw::kPolymer, CSetupVw::kMultiTemperature, CSetupVw::kHighTemperature,
                    CSetupVw::kOverdrawSeconds})
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled()) << box;
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kShaftStirring)->IsWindowEnabled());
}

TEST_F(ScriptedServiceViewsTest, FirmwareTwoTenLeavesTheLaterOptionsDisabled) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().firmwareVersion = L"02.10";
    }
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    for (int box : {CSetupVw::kOptical, CSetupVw::kWasteValve, CSetupVw::kSingleBulb, CSetupVw::kTray15,
                    CSetupVw::kHighTemperature, CSetupVw::kThreeSolvents, CSetupVw::kOverdrawSeconds,
                    CSetupVw::kShaftStirring})
        EXPECT_FALSE(view->GetDlgItem(box)->IsWindowEnabled()) << box;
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
    view->SetDlgItemText(CSetupVw::kSerialNumber, L"");
    QTest::keyClicks(edit->widget(), "AB12");
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber), L"AB12");
    mouseClick(*view, CSetupVw::kUpdateSerial);
    EXPECT_TRUE(view->Waiting());
    EXPECT_FALSE(view->GetDlgItem(CSetupVw::kUpdateOptions)->IsWindowEnabled());
    EXPECT_NE(view->SendMessage(38144, 0, 0), 0); // the frame stays while the view waits
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    std::string blanks;
    for (int i = 0; i < 12; ++i)
        blanks += "20";
    EXPECT_EQ(Lines("CSN"), (std::vector<std::string>{"/1CSN41423132" + blanks}));
    EXPECT_EQ(Lines("QMT").size(), 1u); // asked after "SN"
    EXPECT_TRUE(view->GetDlgItem(CSetupVw::kUpdateOptions)->IsWindowEnabled());
    QTest::keyClicks(edit->widget(), "CDEFGHIJKLMNOPQRST");
    EXPECT_EQ(view->GetDlgItemText(CSetupVw::kSerialNumber).size(), 16u);
    EXPECT_TRUE(texts.empty());

    // Options: every box by its bit, the first byte 0x80, the 2K-thermistor bit kept.
    mouseClick(*view, CSetupVw::kPolymer);
    mouseClick(*view, CSetupVw::kUpdateOptions);
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    EXPECT_EQ(Lines("CSO").back(), "/1CSO806500"); // the 25-position tray checked, the 15 not

    // A refused command is said at once and again at the time-out, where the form shows the
    // instrument's options again.
    m_peer->nextAck = kCommandNotAccepted;
    mouseClick(*view, CSetupVw::kUpdateOptions);
    ASSERT_TRUE(Run(2s, [&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], L"The instrument was unable to accept the last command. Try to send the command again.");
    EXPECT_TRUE(view->Waiting());
    ASSERT_TRUE(Run(10s, [&] {
        view->Tick(); // the view's timer runs on real time
        return !view->Waiting();
    }));
    Run(1s);
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_FALSE(view->IsDlgButtonChecked(CSetupVw::kPolymer));
    EXPECT_EQ(view->SendMessage(38144, 0, 0), 0);
}

TEST_F(ServiceViewsTest, TheSetupOptionsReachTheSimulatorAndItsAnswerEndsTheWait) {
    std::vector<std::wstring> texts;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) { return texts.push_back(request.text), ui::IDOK; });
    auto* view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    mouseClick(*view, CSetupVw::kUpdateOptions);
    ASSERT_TRUE(Run(5s, [&] { return !view->Waiting(); }));
    EXPECT_TRUE(texts.empty());
    saveImage(*view, "minilx_setup.en.png");
    view->GetParentFrame()->DestroyWindow();

    auto* valves = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(valves);
    saveImage(*valves, "minilx_valve_states.en.png");
    valves->GetParentFrame()->DestroyWindow();
    platform::resources::setLanguageOverride("ru");
    valves = open<CSetBitsVw, CSetBitsAction>();
    ASSERT_TRUE(valves);
    saveImage(*valves, "minilx_valve_states.ru.png");
    view = open<CSetupVw, CSetupAction>();
    ASSERT_TRUE(view);
    saveImage(*view, "minilx_setup.ru.png");
}

} // namespace
} // namespace MINI_LX
