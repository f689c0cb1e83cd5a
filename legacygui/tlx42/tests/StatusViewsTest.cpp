// The TLX-42 group window in an offscreen main frame, its instruments scripted: each pane and tray
// status bar shows each side's own bath in that tube's unit and the side's lamps. Pictures go to
// build-test/artifacts.

#include "appcore/tests/CoreUiTestSupport.h"

#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/tlx42/CViscometerGroup.h"
#include "legacygui/tlx42/ModuleEntry.h"
#include "legacygui/tlx42/StatusViews.h"
#include "platform/system/Modules.h"
#include "platform/ui/TestSupport.h"
#include "utilities/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace LX_42 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;

class StatusViewsTest : public coretest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        LX_41::GroupSetup setup = ModuleGroupSetup(true);
        setup.simulator = [this](wchar_t) {
            auto peer = std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Simulated, kTlx42Status);
            // Left bath at 25.00 and calibrated, right bath at 39.50 with its tube's sensors untrained.
            peer->setShaper([](const std::string&, std::string& data) {
                data[2] = 0x09, data[3] = char(0xC4);
                data[4] = 0x0F, data[5] = 0x6E;
                data[18] = 0x42;
            });
            return m_peers.emplace_back(std::move(peer));
        };
        setup.services = std::make_shared<RecordingServices>();
        setup.clock = m_clock;
        CreateInstrumentGroups(*m_groups, setup);
        ASSERT_EQ(m_groups->GetSize(), 1);
        m_group = dynamic_cast<CViscometerGroup*>(m_groups->GetAt(0));
        ASSERT_TRUE(m_group);
        m_group->view(0, true);
        m_frame = dynamic_cast<CMultiViewWatcherFrame*>(m_group->getFrame());
        ASSERT_TRUE(m_frame);
        m_frame->MoveWindow(0, 0, 1100, 760);
        m_groupView = dynamic_cast<CGroupView*>(m_frame->views().back());
        m_bar = dynamic_cast<CTrayStatusBar*>(m_frame->getTrayStatusBar());
        ASSERT_TRUE(m_groupView && m_bar);
    }
    void TearDown() override {
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_groups.reset();
        ORVANTA_CMN::GetPortManager().closePort(kSimulatedPort);
        UiTest::TearDown();
    }
    template <class Condition> bool pumpUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_clock->advance(std::chrono::milliseconds(250));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    void savePicture(ui::CWnd& window, const std::string& name) {
        const std::filesystem::path folder = platform::modules::programFolder().parent_path() / "artifacts";
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(window, (folder / name).string());
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    std::vector<std::shared_ptr<ScriptedPeer>> m_peers;
    std::unique_ptr<ViscometerGroupArray> m_groups = std::make_unique<ViscometerGroupArray>();
    CViscometerGroup* m_group = nullptr;
    CMultiViewWatcherFrame* m_frame = nullptr;
    CGroupView* m_groupView = nullptr;
    CTrayStatusBar* m_bar = nullptr;
};

TEST_F(StatusViewsTest, EachSideShowsItsOwnBathInItsTubesUnitAndItsLamps) {
    auto* instrument = dynamic_cast<LX_41::CTrayViscometer*>(m_group->getViscometerInstrument(1));
    ASSERT_TRUE(instrument);
    {
        LX_41::ViscometerData& data = instrument->Data();
        std::lock_guard lock(data);
        data.tubes[0].celsius = 0; // the left tube in Fahrenheit
    }
    auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(1));
    ASSERT_TRUE(pane && pane->HasInstrument());
    const auto shown = [&](int control) { return m_groupView->GetDlgItemText(pane->Id(control)); };
    ASSERT_TRUE(pumpUntil([&] { return shown(CInstrStatusPane::RightCurrent) == L"39.50 C"; }));
    EXPECT_EQ(shown(CInstrStatusPane::Title), L"LX42 : 2h");
    EXPECT_EQ(shown(CInstrStatusPane::LeftLabel), L"1") << "a tray without a name";
    EXPECT_EQ(shown(CInstrStatusPane::RightLabel), L"2");
    EXPECT_EQ(shown(CInstrStatusPane::LeftTarget), L"104.00 F");
    EXPECT_EQ(shown(CInstrStatusPane::LeftCurrent), L"77.00 F");
    EXPECT_EQ(shown(CInstrStatusPane::RightTarget), L"40.00 C");
    EXPECT_EQ(shown(CInstrStatusPane::LeftText), L"IDLE") << "an idle tray shows its tube's state";
    EXPECT_TRUE(pane->lampOn(CInstrStatusPane::LeftTemperatureLamp));
    EXPECT_FALSE(pane->lampOn(CInstrStatusPane::RightTemperatureLamp));
    EXPECT_FALSE(pane->lampOn(CInstrStatusPane::LeftSensorLamp));
    EXPECT_TRUE(pane->lampOn(CInstrStatusPane::RightSensorLamp));

    // The tray status bar of each side of the second instrument (group trays 2 and 3).
    struct Side {
        int tray;
        const wchar_t *target, *current;
        bool calibrated, untrained;
    };
    for (const Side& side : {Side{3, L"40.00 C", L"39.50 C", false, true}, Side{2, L"104.00 F", L"77.00 F", true, false}}) {
        SCOPED_TRACE(side.tray);
        ASSERT_TRUE(m_bar->selectTray(side.tray));
        ASSERT_TRUE(pumpUntil([&] { return m_bar->GetDlgItemText(LX_41::CTrayStatusBar::kCurrent) == side.current; }));
        EXPECT_EQ(m_bar->GetDlgItemText(LX_41::CTrayStatusBar::kTarget), side.target);
        EXPECT_EQ(m_bar->GetDlgItemText(LX_41::CTrayStatusBar::kTrayText), L"IDLE");
        EXPECT_EQ(m_bar->lampOn(LX_41::CTrayStatusBar::kCalibratedLamp), side.calibrated);
        EXPECT_EQ(m_bar->lampOn(LX_41::CTrayStatusBar::kSensorLamp), side.untrained);
    }
    m_frame->switchView(false);
    coretest::deleteClosedWidgets();
    savePicture(*m_frame, "lx42_machine_status.png");
}

} // namespace
} // namespace LX_42
