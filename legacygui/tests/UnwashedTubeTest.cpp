// A tube left unwashed by an earlier session (its wash cut off by the end of the program): the
// simulated TLX-41 group window says so in the tray status bar and the machine status window, and a
// Run of its tray asks first; No leaves that tray alone, Yes runs it.

#include "appcore/dialogs/TrayPicker.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/tests/SimulatedGroupWindowFixture.h"
#include "legacygui/views/CInstrStatusPane.h"
#include "viscocommon/CViscoException.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class UnwashedTubeTest : public SimulatedGroupWindowTest {
protected:
    void SetUp() override {
        SimulatedGroupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_driver = dynamic_cast<CTrayViscometer*>(m_group->getViscometerInstrument(0));
        ASSERT_TRUE(m_driver);
        // What the earlier session left in the data folder.
        APPCORE::markTubeUnwashed(*m_driver, 0, L"4 (D4)");
    }
    void TearDown() override {
        if (m_driver)
            APPCORE::clearTubeUnwashed(*m_driver, 0);
        SimulatedGroupWindowTest::TearDown();
    }
    std::wstring PaneText(int control) {
        auto* pane = dynamic_cast<CInstrStatusPane*>(m_groupView->pane(0));
        return pane ? m_groupView->GetDlgItemText(pane->Id(control)) : std::wstring();
    }
    // Run from the machine status window, the picker choosing the instrument's two trays.
    void Run() {
        m_dialogScript = [](ui::ModalRequest& request) {
            request.window->PressButton(APPCORE::TrayPicker::kSelectAllId);
            return int(ui::IDOK);
        };
        m_messages.clear();
        m_groupView->SendMessage(ui::WM_COMMAND, CGroupView::kRun, 0);
    }
    void AbortAll() {
        for (int tray = 0; tray < m_group->getMaxTrayCount(); ++tray) {
            ViscometerInstrument* instrument = nullptr;
            try {
                instrument = m_group->getInstrumentForTray(tray);
            } catch (const CViscoException&) {
            }
            if (instrument)
                instrument->abortTray(tray);
        }
        ASSERT_TRUE(pumpUntil([&] { return !m_group->trayAvailableToAbort(); }));
    }

    CTrayViscometer* m_driver = nullptr;
};

TEST_F(UnwashedTubeTest, TheStatusWindowsSayItAndRunAsksFirst) {
    const std::wstring notWashed = L"Tube not washed";
    ASSERT_TRUE(pumpUntil([&] { return m_group->trayAvailableToRun(); })) << "the instruments never became ready";
    ASSERT_TRUE(pumpUntil([&] { return m_bar->GetDlgItemText(CTrayStatusBar::kTrayText) == notWashed; }))
        << "the tray status bar";
    EXPECT_TRUE(pumpUntil([&] { return PaneText(CInstrStatusPane::LeftText) == notWashed; }));
    EXPECT_NE(PaneText(CInstrStatusPane::RightText), notWashed) << "the other tube was washed";
    savePicture(*m_frame, "lx41_tube_not_washed.png");

    const std::wstring question =
        L"The tube of tray " + m_driver->getTrayName(0) +
        L" was not washed after sample 4 (D4): its wash was cut off. A sample run now is measured in the "
        L"unwashed tube.\n\nRun the tray all the same?";
    const struct {
        const char* name;
        int answer;
        bool runs;
    } answers[] = {{"No", ui::IDNO, false}, {"Yes", ui::IDYES, true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        m_messageAnswer = [&](ui::ModalRequest& request) {
            EXPECT_EQ(request.flags & ui::MB_YESNO, unsigned(ui::MB_YESNO));
            return a.answer;
        };
        Run();
        EXPECT_EQ(m_messages, std::vector<std::wstring>{question});
        EXPECT_EQ(m_driver->trayAvailableToAbort(0), a.runs);
        EXPECT_TRUE(m_driver->trayAvailableToAbort(1)) << "the washed tube's tray runs without a question";
        AbortAll();
    }
    m_messageAnswer = {};

    // Once a wash has run on the tube, it shows its state and runs without a question.
    APPCORE::clearTubeUnwashed(*m_driver, 0);
    // As the next status of the instrument tells its windows.
    m_bar->statusChanged();
    dynamic_cast<CInstrStatusPane&>(*m_groupView->pane(0)).statusChanged();
    EXPECT_TRUE(pumpUntil([&] { return m_bar->GetDlgItemText(CTrayStatusBar::kTrayText) != notWashed; }));
    EXPECT_TRUE(pumpUntil([&] { return PaneText(CInstrStatusPane::LeftText) != notWashed; }));
    Run();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_driver->trayAvailableToAbort(0));
    AbortAll();
}

} // namespace
} // namespace LX_41
