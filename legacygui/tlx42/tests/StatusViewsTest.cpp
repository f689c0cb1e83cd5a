// The TLX-42 group window in an offscreen main frame, its instruments scripted: each pane and tray
// status bar shows each side's own bath in that tube's unit and the side's lamps. Pictures go to
// build-test/artifacts.

#include "appcore/instruments/UnwashedTubes.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/tests/GroupWindowFixture.h"
#include "legacygui/tlx42/CViscometerGroup.h"
#include "legacygui/tlx42/ModuleEntry.h"
#include "legacygui/tlx42/StatusViews.h"
#include "legacygui/views/CTrayView.h"
#include "legacygui/views/CTraySheet.h"
#include "legacygui/views/CSampleList.h"

#include <gtest/gtest.h>

namespace LX_42 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;
using Pane = LX_41::CInstrStatusPane;

class StatusViewsTest : public GroupWindowFixture<CViscometerGroup, CGroupView, CTrayStatusBar> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        OpenGroupWindow(ModuleGroupSetup(true), &LX_42::CreateInstrumentGroups, kSimulatedPort, [] {
            auto peer = std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Simulated, kTlx42Status);
            // Left bath at 25.00 and calibrated, right bath at 39.50 with its tube's sensors untrained.
            peer->setShaper([](const std::string&, std::string& data) {
                data[2] = 0x09, data[3] = char(0xC4);
                data[4] = 0x0F, data[5] = 0x6E;
                data[18] = 0x42;
            });
            return peer;
        }, 1100, 760);
    }
};

TEST_F(StatusViewsTest, EachSideShowsItsOwnBathInItsTubesUnitAndItsLamps) {
    auto* instrument = dynamic_cast<LX_41::CTrayViscometer*>(m_group->getViscometerInstrument(1));
    ASSERT_TRUE(instrument);
    {
        LX_41::ViscometerData& data = instrument->Data();
        std::lock_guard lock(data);
        data.tubes[0].celsius = 0; // the left tube in Fahrenheit
    }
    auto* pane = dynamic_cast<Pane*>(m_groupView->pane(1));
    ASSERT_TRUE(pane && pane->HasInstrument());
    const auto shown = [&](int control) { return m_groupView->GetDlgItemText(pane->Id(control)); };
    ASSERT_TRUE(pumpUntil([&] { return shown(RightCurrent) == L"39.50 C"; }));
    // The simulated instrument's own names: model and address, its tubes by address and side.
    EXPECT_EQ(shown(Pane::Title), L"LX42 2 : 2h");
    EXPECT_EQ(shown(LeftLabel), L"2-1");
    EXPECT_EQ(shown(RightLabel), L"2-2");
    EXPECT_EQ(shown(LeftTarget), L"104.00 F");
    EXPECT_EQ(shown(LeftCurrent), L"77.00 F");
    EXPECT_EQ(shown(RightTarget), L"40.00 C");
    EXPECT_EQ(shown(Pane::LeftText), L"IDLE") << "an idle tray shows its tube's state";
    EXPECT_EQ(shown(Pane::RightText), L"IDLE");
    EXPECT_TRUE(pane->lampOn(LeftTemperatureLamp));
    EXPECT_FALSE(pane->lampOn(RightTemperatureLamp));
    EXPECT_FALSE(pane->lampOn(LeftSensorLamp));
    EXPECT_TRUE(pane->lampOn(RightSensorLamp));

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
    // A measurement in the second instrument's left tray: its name shows whole in the grid.
    {
        LX_41::TrayOfSampleActions& actions = instrument->Tray(0);
        std::lock_guard lock(actions.Lock());
        std::unique_ptr<Action> action(instrument->createActionByName(L"Measure Viscosity Action"));
        action->setSampleID(L"oil 1");
        actions.Replace(actions.GetSize() - 1, std::move(action));
    }
    auto* trays = dynamic_cast<LX_41::CTrayView*>(m_frame->views().front());
    ASSERT_TRUE(trays);
    LX_41::CSampleList& grid = trays->sheet().page(2)->list();
    grid.RefreshRows();
    QCoreApplication::processEvents();
    trays->sheet().SelectPage(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.GetItemText(grid.GetItemCount() - 1, 1), L"Measure Kinematic Viscosity");
    expectCellsWhole(grid);
    savePicture(*m_frame, "lx42_tray_manager.png");

    // Both baths, the four lamps and both tray texts in their places, nothing cut, at this size and
    // at the size the window opens with.
    m_frame->switchView(false);
    coretest::deleteClosedWidgets();
    savePicture(*m_frame, "lx42_machine_status.png");
    expectWholeAndCentred(*m_groupView);
    m_frame->widget()->resize(m_defaultSize);
    QCoreApplication::processEvents();
    savePicture(*m_frame, "lx42_machine_status_default_size.png");
    expectWholeAndCentred(*m_groupView);
    m_frame->switchView(true);
    coretest::deleteClosedWidgets();
    QCoreApplication::processEvents();
    expectCellsWhole(grid);
    savePicture(*m_frame, "lx42_tray_manager_default_size.png");
}

// A tube left unwashed by an earlier session: the pane's side and the tray status bar say so, as the
// other families' windows do, and the other side shows its tube's state.
TEST_F(StatusViewsTest, ATubeLeftUnwashedSaysSoInThePaneAndTheBar) {
    auto* instrument = dynamic_cast<LX_41::CTrayViscometer*>(m_group->getViscometerInstrument(1));
    ASSERT_TRUE(instrument);
    APPCORE::markTubeUnwashed(*instrument, 0, L"4 (D4)");
    auto* pane = dynamic_cast<Pane*>(m_groupView->pane(1));
    ASSERT_TRUE(pane && pane->HasInstrument());
    const auto shown = [&](int control) { return m_groupView->GetDlgItemText(pane->Id(control)); };
    const std::wstring notWashed = APPCORE::tubeNotWashedText();
    EXPECT_TRUE(pumpUntil([&] { return shown(Pane::LeftText) == notWashed; }));
    EXPECT_EQ(shown(Pane::RightText), L"IDLE");
    ASSERT_TRUE(m_bar->selectTray(2));
    EXPECT_TRUE(pumpUntil([&] { return m_bar->GetDlgItemText(LX_41::CTrayStatusBar::kTrayText) == notWashed; }));
    m_frame->switchView(false);
    coretest::deleteClosedWidgets();
    savePicture(*m_frame, "lx42_tube_not_washed.png");
    APPCORE::clearTubeUnwashed(*instrument, 0);
}

} // namespace
} // namespace LX_42
