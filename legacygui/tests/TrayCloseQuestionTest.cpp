// The close question of a simulated TLX-41 group window while one of its trays runs, from the tray
// manager and from the machine status window: Cancel keeps the window and the run, OK aborts it.

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/tests/SimulatedGroupWindowFixture.h"
#include "viscocommon/ExceptionInfo.h"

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
    void RunTray(const std::vector<std::wstring>& samples = {L"oil"}) {
        for (std::size_t position = 0; position < samples.size(); ++position) {
            std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
            action->setSampleID(samples[position]);
            std::lock_guard lock(m_driver->Tray(0).Lock());
            m_driver->Tray(0).Replace(int(position), std::move(action));
        }
        m_driver->executeTray(0, m_frame);
    }
    // Whether the position's action has begun its measurement.
    bool Begun(int position) {
        std::lock_guard lock(m_driver->Tray(0).Lock());
        auto* action = dynamic_cast<CBaseAction*>(m_driver->Tray(0).GetAt(position));
        return action && action->LastRun();
    }

    CTrayViscometer* m_driver = nullptr;
};

TEST_F(TrayCloseQuestionTest, CancelKeepsTheRunningTrayAndOkAbortsIt) {
    const std::wstring question =
        L"Closing this instrument view will abort the running or paused trays. Select "
        L"OK to abort, or Cancel to leave the instrument view open.";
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

// OK ends a paused tray: an aborted run stores nothing of its own, so the record of what the abort
// cut off, and of the samples not measured, goes to the Errors table.
TEST_F(TrayCloseQuestionTest, OkLeavesTheRecordOfWhatTheAbortCutOff) {
    struct Records : ViscometerArrayMonitor {
        void onError(ExceptionInfo* record) override { stored.push_back(*record); }
        void onArrayChanged(ViscometerGroupArray*) override {}
        std::vector<ExceptionInfo> stored;
    } records;
    struct Watch {
        Records& records;
        const int handle = GetInstrumentManager()->addMonitor(&records);
        ~Watch() { GetInstrumentManager()->removeMonitor(handle); }
    } watch{records};
    RunTray({L"oil 1", L"oil 2"});
    ASSERT_TRUE(pumpUntil([&] { return Begun(0); })) << "the first sample never began";
    m_driver->pauseTray(0, true);
    ASSERT_TRUE(pumpUntil([&] { return m_driver->trayAvailableToResume(0); })) << "the tray never paused";
    records.stored.clear();
    m_driver->setName(L"LX41 1");

    m_messageAnswer = [](ui::ModalRequest&) { return int(ui::IDOK); };
    EXPECT_EQ(m_trayView->SendMessage(CChildFrame::kCloseRequestMessage, 0, 0), 0);
    EXPECT_FALSE(trayRunUnderWay(*m_driver, 0));
    ASSERT_EQ(records.stored.size(), 1u);
    const ExceptionInfo& record = records.stored.front();
    // The program goes on: the record names the group and the instrument, and says the window was
    // closed.
    EXPECT_EQ(record.reason,
              L"Tray 1-1 (" + m_group->getPort() +
                  L", LX41 1), paused, aborted: its group window was closed. The measurement of "
                  L"sample 1 (oil 1) was cut off. Samples not measured: 2 (oil 2).");
    EXPECT_EQ(record.tray, 1);
    EXPECT_EQ(record.sample, 1);
    EXPECT_EQ(record.sampleID, L"oil 1");
    EXPECT_EQ(record.source, m_driver);
    EXPECT_TRUE(record.archived) << "stored in the Errors table";
}

} // namespace
} // namespace LX_41
