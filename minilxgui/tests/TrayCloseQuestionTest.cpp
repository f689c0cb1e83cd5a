// The close question of a MiniLX group window while its tray's motors move, which its user's Abort
// waits for: the question is still asked, Cancel keeps the window and the run, OK aborts the run.
// A real MiniLX driver on the simulated lab MiniLX, in virtual time.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"
#include "minilxgui/CViscometerGroup.h"
#include "minilxgui/views/CTrayView.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace MINI_LX {
namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;

// The simulated device's setup and the port close in TearDown must use this same name, or TearDown
// would wait on a different port from the one the driver used.
constexpr const wchar_t* kPort = L"sMLXQ";

// A group of one MiniLX driver with its tray at address 1 of the test's port.
class Group : public CViscometerGroup {
public:
    Group(std::shared_ptr<HVXCMN::ManualClock> clock, std::shared_ptr<LX_41::test::RecordingServices> services)
        : CViscometerGroup(kPort, {}), m_clock(std::move(clock)), m_services(std::move(services)) {}
    // Builds the one driver directly from a setup instead of looking for instruments. Driver and
    // simulated instrument get the same manual clock, so a test that advances it moves both in
    // step.
    void searchForInstruments() override {
        LX_41::ViscometerSetup setup;
        setup.portName = kPort;
        setup.address = L'1';
        setup.group = this;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
        setup.services = m_services;
        setup.clock = m_clock;
        std::unique_ptr<CTrayViscometer> driver = CTrayViscometer::Create(setup);
        driver->SetPromptHandler([](unsigned, bool) {});
        // The key is the character code of the address, so L'1' is passed as 49, not 1.
        AddInstrument(driver.release(), int(setup.address)); // the group owns it
    }

private:
    std::shared_ptr<HVXCMN::ManualClock> m_clock;
    std::shared_ptr<LX_41::test::RecordingServices> m_services;
};

class MiniLXTrayCloseQuestionTest : public coretest::UiTest {
protected:
    // The order matters: the group must hold its driver before view() opens the tray window, and
    // the frame exists only after that. The last wait lets the instrument come up until tray 0 can
    // take a run.
    void SetUp() override {
        UiTest::SetUp();
        m_group = std::make_unique<Group>(m_clock, std::make_shared<LX_41::test::RecordingServices>());
        m_group->Initialize();
        m_group->searchForInstruments();
        m_group->view(0, true);
        m_frame = dynamic_cast<CMultiViewWatcherFrame*>(m_group->getFrame());
        ASSERT_TRUE(m_frame);
        m_trayView = m_frame->views().front();
        m_driver = dynamic_cast<CTrayViscometer*>(m_group->getInstrumentForTray(0));
        ASSERT_TRUE(m_driver);
        ASSERT_TRUE(PumpUntil([&] { return m_driver->trayAvailableToRun(0); }));
    }
    // Windows go first, while the group and driver they show still exist. The port is closed after
    // the group is gone but before the base teardown, and needs the clock to be still alive.
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_group.reset(); // the group deletes its instrument
        EXPECT_TRUE(LX_41::test::ClosePortWhenSent(*m_clock, kPort));
        UiTest::TearDown();
    }
    // Allows up to 600 s of virtual time. Qt events are processed before each check of the
    // condition, so windows keep up with the driver.
    template <class Condition> bool PumpUntil(Condition condition) {
        return LX_41::test::RunVirtualTimeUntilShown(*m_clock, 600s, [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        });
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    // Initialised from m_clock, so it must stay declared after it.
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::unique_ptr<Group> m_group;
    // This pointer and the two below own nothing; they are set in SetUp and dangle once TearDown
    // has destroyed the windows and the group.
    CMultiViewWatcherFrame* m_frame = nullptr;
    ui::CView* m_trayView = nullptr;
    CTrayViscometer* m_driver = nullptr;
};

TEST_F(MiniLXTrayCloseQuestionTest, WhileTheMotorsMoveCancelKeepsTheRunAndOkAbortsIt) {
    std::unique_ptr<Action> action(m_driver->createActionByName(L"Measure Viscosity Action"));
    action->setSampleID(L"oil");
    {
        // The lock covers only the replacement; the block ends before executeTray is called, so
        // the run does not start with the tray lock held.
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(0, std::move(action));
    }
    m_driver->executeTray(0, m_frame);
    ASSERT_TRUE(PumpUntil([&] { return m_driver->GetTubeStatus() == CTrayViscometer::kTubeStateMotorsMoving; }));
    ASSERT_FALSE(m_driver->trayAvailableToAbort(0)) << "the user's Abort waits for the motors";
    // The two literals join into one string, so comparing with this vector also checks that the
    // question was asked exactly once.
    const std::vector<std::wstring> question{
        L"Closing this instrument view will abort the running or paused trays. "
        L"Select OK to abort, or Cancel to leave the instrument view open."};

    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDCANCEL); };
    // The close request returns 1 when the window is to stay and 0 when it may close.
    EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 1) << "Cancel keeps the window";
    EXPECT_EQ(m_messages, question);
    EXPECT_TRUE(trayRunUnderWay(*m_driver, 0)) << "the tray runs on";

    // Without this the second comparison would see two questions instead of one.
    m_messages.clear();
    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDOK); };
    EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
    EXPECT_EQ(m_messages, question);
    // Checked without pumping, so the run must already be over when the close request returns.
    EXPECT_FALSE(trayRunUnderWay(*m_driver, 0)) << "OK aborts the run";
}

} // namespace
} // namespace MINI_LX
