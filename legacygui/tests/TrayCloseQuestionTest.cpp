// The close question of a simulated TLX-41 group window while one of its trays runs, from the tray
// manager and from the machine status window: Cancel keeps the window and the run, OK aborts it.

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/tests/SimulatedGroupWindowFixture.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;

class TrayCloseQuestionTest : public SimulatedGroupWindowTest {
protected:
    void SetUp() override {
        SimulatedGroupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_driver = dynamic_cast<CTrayViscometer*>(m_group->getViscometerInstrument(0));
        ASSERT_TRUE(m_driver);
    }
    void RunTray() {
        std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
        action->setSampleID(L"oil");
        {
            std::lock_guard lock(m_driver->Tray(0).Lock());
            m_driver->Tray(0).Replace(0, std::move(action));
        }
        m_driver->executeTray(0, m_frame);
    }

    CTrayViscometer* m_driver = nullptr;
};

TEST_F(TrayCloseQuestionTest, CancelKeepsTheRunningTrayAndOkAbortsIt) {
    const std::wstring question = L"Closing this instrument view will abort the executing trays. Select OK to "
                                  L"abort, or Cancel to leave the instrument view open.";
    for (ui::CWnd* view : {static_cast<ui::CWnd*>(m_trayView), static_cast<ui::CWnd*>(m_groupView)}) {
        SCOPED_TRACE(view == m_trayView ? "tray manager" : "machine status");
        RunTray();
        ASSERT_TRUE(trayRunUnderWay(*m_driver, 0));
        m_messages.clear();
        m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDCANCEL); };
        EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 1) << "Cancel keeps the window";
        EXPECT_EQ(m_messages, std::vector<std::wstring>{question});
        EXPECT_TRUE(trayRunUnderWay(*m_driver, 0)) << "the tray runs on";

        m_messages.clear();
        m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDOK); };
        EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
        EXPECT_EQ(m_messages, std::vector<std::wstring>{question});
        EXPECT_FALSE(trayRunUnderWay(*m_driver, 0)) << "OK aborts the run";

        m_messages.clear();
        EXPECT_EQ(view->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
        EXPECT_TRUE(m_messages.empty()) << "nothing to ask once no tray runs";
    }
}

} // namespace
} // namespace LX_41
