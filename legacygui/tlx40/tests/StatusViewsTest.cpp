// The TLX-40 group window in an offscreen main frame, its two instruments scripted: the panes and
// the tray status bar have no lamps, an instrument is titled by its address character's own code,
// the temperatures are in the followed tube's unit, and the tray manager goes whole with its holder.

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/tests/GroupWindowFixture.h"
#include "legacygui/tlx40/CViscometerGroup.h"
#include "legacygui/tlx40/ModuleEntry.h"
#include "legacygui/tlx40/StatusViews.h"

#include <gtest/gtest.h>

namespace LX_40 {
namespace {

namespace ui = platform::ui;
using namespace LX_41::test;
using Pane = LX_41::CInstrStatusPane;
using Bar = LX_41::CTrayStatusBar;

class Tlx40StatusViewsTest : public GroupWindowFixture<CViscometerGroup, CGroupView, CTrayStatusBar> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        OpenGroupWindow(ModuleGroupSetup(true), &LX_40::CreateInstrumentGroups, kSimulatedPort, [] {
            auto peer = std::make_shared<ScriptedPeer>(ScriptedPeer::Layout::Simulated, kTlx40Status);
            peer->setStatusFlags(0x00); // Ready: the bit travels inverted
            // The bath at 25.00 for a target of 40.00.
            peer->setShaper([](const std::string&, std::string& data) {
                data[0] = 0x09, data[1] = char(0xC4);
                data[2] = 0x0F, data[3] = char(0xA0);
            });
            return peer;
        }, 1100, 600);
    }
    LX_41::CTrayViscometer* instrument(int index) {
        return dynamic_cast<LX_41::CTrayViscometer*>(m_group->getViscometerInstrument(index));
    }
};

TEST_F(Tlx40StatusViewsTest, APaneHasNoLampsAndIsTitledByTheAddressCharactersCode) {
    {
        LX_41::ViscometerData& data = instrument(0)->Data();
        std::lock_guard lock(data);
        data.tubes[0].celsius = 0; // the pane follows tube 1's unit
        data.tubes[0].name = L"T1";
    }
    auto* pane = dynamic_cast<Pane*>(m_groupView->pane(0));
    ASSERT_TRUE(pane && pane->HasInstrument());
    const auto shown = [&](int k) { return m_groupView->GetDlgItemText(8000 + k); };
    ASSERT_TRUE(pumpUntil([&] { return shown(17) == L"77.00 F"; })) << shown(17);
    EXPECT_EQ(shown(Pane::Title), L"LX40 1 : 31h") << "address 1";
    EXPECT_EQ(m_groupView->GetDlgItemText(8100), L"LX40 2 : 32h");
    EXPECT_EQ(shown(14), L"104.00 F");
    EXPECT_EQ(shown(Pane::Status), L"Ready\n");
    EXPECT_EQ(shown(Pane::LeftText), L"IDLE") << "an idle tray shows its tube's state";
    EXPECT_EQ(shown(Pane::LeftLabel), L"Left Tray") << "the template's text, not the tube's name";
    EXPECT_EQ(shown(Pane::RightLabel), L"Right Tray");
    for (int lamp : {9, 10, 12})
        EXPECT_FALSE(m_groupView->GetDlgItem(8000 + lamp)) << lamp;
    EXPECT_FALSE(pane->lampOn(Pane::CalibratedLamp));
}

TEST_F(Tlx40StatusViewsTest, TheTrayStatusBarShowsItsSidesUnitAndHasNoLamps) {
    {
        LX_41::ViscometerData& data = instrument(1)->Data();
        std::lock_guard lock(data);
        data.tubes[1].celsius = 0;
    }
    EXPECT_FALSE(m_bar->GetDlgItem(Bar::kCalibratedLamp));
    EXPECT_FALSE(m_bar->GetDlgItem(Bar::kSensorLamp));
    struct Side {
        int tray;
        const wchar_t *target, *current;
    };
    for (const Side& side : {Side{3, L"104.00 F", L"77.00 F"}, Side{2, L"40.00 C", L"25.00 C"}}) {
        SCOPED_TRACE(side.tray);
        ASSERT_TRUE(m_bar->selectTray(side.tray));
        ASSERT_TRUE(pumpUntil([&] { return m_bar->GetDlgItemText(Bar::kCurrent) == side.current; }));
        EXPECT_EQ(m_bar->GetDlgItemText(Bar::kTarget), side.target);
        EXPECT_EQ(m_bar->GetDlgItemText(Bar::kTrayText), L"IDLE");
        EXPECT_EQ(m_bar->GetDlgItemText(Bar::kMachineStatus), L"Ready\n");
    }
    // A progress text of the followed tray reaches the bar through its message (the next status
    // puts the idle tube's state back).
    m_bar->setSampleStatus(2, 0, L"1,2");
    QCoreApplication::processEvents();
    EXPECT_EQ(m_bar->GetDlgItemText(Bar::kTrayText), L"1,2");
}

// Records that it heard of its window's end.
class ProbeSheet : public LX_41::CTraySheet {
public:
    ProbeSheet(ViscometerGroup& group, bool& destroyed) : CTraySheet(group), m_destroyed(destroyed) {}

protected:
    void OnDestroy() override {
        m_destroyed = true;
        CTraySheet::OnDestroy();
    }

private:
    bool& m_destroyed;
};

TEST_F(Tlx40StatusViewsTest, TheTrayManagersHolderDestroysItsWindowAsItGoes) {
    bool destroyed = false;
    auto* view = new CTrayView(*m_group, std::make_unique<ProbeSheet>(*m_group, destroyed));
    ASSERT_TRUE(view->Create(m_groupView, 4711, ui::WS_CHILD, ui::CRect(0, 0, 400, 300)));
    ASSERT_TRUE(view->sheet().IsWindow());
    delete view; // no DestroyWindow first
    EXPECT_TRUE(destroyed);
}

// French shows the English texts; no text of either view is cut by its control.
TEST_F(Tlx40StatusViewsTest, PicturesOfTheGroupWindowInEachLanguage) {
    for (const char* language : {"en", "ru", "fr"}) {
        platform::resources::setLanguageOverride(language);
        for (ui::CMDIChildWnd* child : m_mainFrame->MDIGetChildren())
            child->DestroyWindow();
        coretest::deleteClosedWidgets();
        m_group->view(0, true);
        auto* frame = dynamic_cast<CMultiViewWatcherFrame*>(m_group->getFrame());
        ASSERT_TRUE(frame);
        frame->MoveWindow(0, 0, 1100, 600);
        ASSERT_TRUE(pumpUntil([&] { return frame->getTrayStatusBar()->GetDlgItemText(Bar::kCurrent) == L"25.00 C"; }));
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        ui::saveWindowImage(*frame, (folder / (std::string("lx40_tray_manager.") + language + ".png")).string());
        SCOPED_TRACE(language);
        EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{});
        frame->switchView(false);
        coretest::deleteClosedWidgets();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui::layoutFaults(frame->widget()), std::vector<std::string>{}) << "the machine status";
        ui::saveWindowImage(*frame, (folder / (std::string("lx40_machine_status.") + language + ".png")).string());
        auto* view = dynamic_cast<CGroupView*>(frame->views().back());
        ASSERT_TRUE(view);
        expectWholeAndCentred(*view);
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace LX_40
