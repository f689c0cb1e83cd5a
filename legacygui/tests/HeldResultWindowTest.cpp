// A TLX-41 tray run from its group window while the database refuses rows, on simulated TLX-41s in
// virtual time: the sample's line says that its result waits to be stored from the moment it waits,
// through the wash after it; while the result is held in memory only, the tray's status line says
// that the next sample is held, and it does not begin; once the row is safe the tray goes on by
// itself, and once it is stored the line no longer says it waits. Pictures go to build-test/artifacts.

#include "appcore/dialogs/TrayPicker.h"
#include "appcore/instruments/InstrumentManager.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "legacygui/CViscometerGroup.h"
#include "legacygui/ModuleEntry.h"
#include "legacygui/tests/GroupWindowFixture.h"
#include "legacygui/views/CGroupView.h"
#include "legacygui/views/CTrayStatusBar.h"
#include "legacygui/views/CTrayView.h"
#include "viscocommon/CViscoException.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

namespace ui = platform::ui;
using namespace test;
using namespace std::chrono_literals;

class HeldResultWindowTest : public GroupWindowFixture<CViscometerGroup, CGroupView, CTrayStatusBar> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Each row waits, held in memory only: neither the database nor the file beside it takes it.
        // The windows hear of it as they hear of the core's archive, through the instrument manager.
        m_services->rowsWait = true;
        m_services->inMemoryOnly = true;
        m_services->setWindow([] {
            if (InstrumentManager* manager = GetInstrumentManager())
                manager->notifyMonitors();
        });
        GroupSetup setup;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.simulator = [this](wchar_t address) { return std::make_shared<SimulatedPortDevice>(address, m_clock); };
        OpenGroupWindowOf(setup, &LX_41::CreateInstrumentGroups, kSimulatedPort, 1100, 760);
        if (HasFatalFailure())
            return;
        m_trayView = dynamic_cast<CTrayView*>(m_frame->views().front());
        m_driver = dynamic_cast<CTrayViscometer*>(m_group->getViscometerInstrument(0));
        ASSERT_TRUE(m_trayView && m_driver);
    }
    void TearDown() override {
        if (m_group)
            for (int tray = 0; tray < m_group->getMaxTrayCount(); ++tray)
                try {
                    if (ViscometerInstrument* instrument = m_group->getInstrumentForTray(tray))
                        instrument->abortTray(tray);
                } catch (const CViscoException&) {
                }
        m_services->setWindow({});
        GroupWindowFixture::TearDown();
    }
    // Virtual time with the window's events handled, until the condition holds.
    bool runUntil(std::chrono::seconds span, const std::function<bool()>& done) {
        return RunVirtualTime(*m_clock, span, [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return done();
        });
    }
    CBaseAction* action(int position) {
        TrayOfSampleActions& tray = m_driver->Tray(0);
        std::lock_guard lock(tray.Lock());
        return dynamic_cast<CBaseAction*>(tray.GetAt(position));
    }
    CSampleList& grid() { return m_trayView->sheet().page(0)->list(); }

    CTrayView* m_trayView = nullptr;
    CTrayViscometer* m_driver = nullptr;
};

TEST_F(HeldResultWindowTest, TheLineAndTheTrayStatusSayThatTheResultWaitsAndTheTrayHolds) {
    ASSERT_TRUE(runUntil(900s, [&] { return m_group->trayAvailableToRun(); })) << "never ready";
    m_driver->SetTubeFlags(0, [](ViscometerSettings& tube) {
        tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1; // what follows matters here
    });
    CSampleList& list = grid();
    list.SetSampleID(0, L"OIL-1");
    list.SetSampleID(1, L"OIL-2");
    m_dialogScript = [](ui::ModalRequest& request) {
        request.window->PressButton(APPCORE::TrayPicker::kSelectAllId);
        return int(ui::IDOK);
    };
    m_groupView->SendMessage(ui::WM_COMMAND, CGroupView::kRun, 0);
    ASSERT_TRUE(m_driver->trayAvailableToAbort(0)) << "Run started no tray";

    const std::wstring waits = std::wstring(L" \u2014 ") + RecordingServices::kWhyRowsWait;
    const auto lineWaits = [&] {
        const std::wstring line = list.GetItemText(0, 1);
        return line.rfind(L"KV = ", 0) == 0 && line.size() > waits.size() &&
               line.compare(line.size() - waits.size(), waits.size(), waits) == 0;
    };
    // The row waits: the line says so while the sample's tube is still washed.
    ASSERT_TRUE(runUntil(3600s, [&] { return lineWaits() && action(0)->running(); }))
        << "line 1 reads \"" << QString::fromStdWString(list.GetItemText(0, 1)).toStdString() << "\"";
    savePicture(*m_frame, "lx41_result_waits_through_the_wash.png");

    const std::wstring held = L"Held until the last result is on disk";
    ASSERT_TRUE(runUntil(3600s, [&] { return m_bar->GetDlgItemText(CTrayStatusBar::kTrayText) == held; }))
        << "the tray status reads \""
        << QString::fromStdWString(m_bar->GetDlgItemText(CTrayStatusBar::kTrayText)).toStdString() << "\"";
    runUntil(300s, [] { return false; });
    EXPECT_FALSE(action(1)->LastRun()) << "the next sample began while the result was in memory only";
    EXPECT_TRUE(lineWaits());
    EXPECT_EQ(m_bar->GetDlgItemText(CTrayStatusBar::kTrayText), held);
    savePicture(*m_frame, "lx41_tray_held.png");

    m_services->inMemoryOnly = false; // the row reaches the file beside the database
    ASSERT_TRUE(runUntil(600s, [&] { return action(1)->LastRun() != nullptr; })) << "the tray never went on";
    EXPECT_TRUE(lineWaits());

    m_services->storeWaiting(); // the database takes rows again, and the windows are told
    m_services->notifyMonitors();
    ASSERT_TRUE(runUntil(60s, [&] { return !lineWaits(); }));
    EXPECT_EQ(list.GetItemText(0, 1).rfind(L"KV = ", 0), 0u);
    EXPECT_EQ(list.GetItemText(0, 1).find(L"\u2014"), std::wstring::npos);
}

} // namespace
} // namespace LX_41
