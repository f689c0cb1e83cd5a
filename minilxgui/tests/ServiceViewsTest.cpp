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
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/service/CMonitorSvcVw.h"
#include "minilxgui/service/CMotorControlVw.h"
#include "platform/system/Resources.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QApplication>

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
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
        setup.services = m_services;
        setup.clock = m_clock;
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

} // namespace
} // namespace MINI_LX
