// A MiniLX tray paused at once while a sample's row is being stored, then resumed: the run waits
// for the interrupted worker with no lock held, then runs the sample again. On the simulated lab
// MiniLX in virtual time; the rows are kept in memory.

#include "appcore/database/Sample.h"
#include "appcore/instruments/TrayWatcher.h"
#include "framework/InterimPortManager.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/simulator/SimulatedLab.h"
#include "minilx/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::MustReturn;

// A sample action that measures for a second, then writes its row while it still counts as
// unfinished (tube 0), as a measurement does when the pause comes between its last determination
// and its row: the tray runs it again after the resume. Then the tube clears for a second, which an
// abort cuts short.
class RowAction : public CMiniLXAction {
public:
    explicit RowAction(CTrayViscometer& instrument) : CMiniLXAction(instrument, 0), m_instrument(instrument) {}
    ~RowAction() override { StopWorker(); }
    std::wstring getName() override { return L"Row Action"; }
    void begin(ActionWatcher* watcher, std::wstring context) override {
        std::lock_guard guard(m_lock);
        if (m_run)
            Refuse(kStrRunning, context, 0);
        Start(std::make_shared<ActionRun>(m_instrument, watcher, this, context));
    }

protected:
    // An abort ends the work with an int.
    void Work(ActionRun& run) override {
        if (!run.sleepUntil(m_instrument.Clock().now() + 1s))
            throw 0;
        Sample sample;
        sample.description = getSampleID();
        m_instrument.Services().storeSample(sample);
        if (!run.sleepUntil(m_instrument.Clock().now() + 1s))
            throw 0;
        SetRunResult(1);
    }

private:
    CTrayViscometer& m_instrument;
};

class TrayResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sMLXR" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device = std::make_shared<LX_41::SimulatedPortDevice>(L'1', MakeSimulatedMiniLX(m_clock));
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            m_driver->Data().tube.noWaitAtTrayEnd = true;
        }
        ASSERT_TRUE(Run(120s, [&] { return m_driver->trayAvailableToRun(0); }));
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        return LX_41::test::RunVirtualTime(*m_clock, span, done);
    }
    void Place(int position, const std::wstring& sample) {
        auto action = std::make_unique<RowAction>(*m_driver);
        action->setSampleID(sample);
        std::lock_guard lock(m_driver->Tray().Lock());
        m_driver->Tray().Replace(position, std::move(action));
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::HeldStore<LX_41::test::RecordingServices>> m_services =
        std::make_shared<LX_41::test::HeldStore<LX_41::test::RecordingServices>>(*m_clock);
    std::unique_ptr<CTrayViscometer> m_driver;
};

// While the old worker still stores, the resumed run waits for it with no lock held.
TEST_F(TrayResumeTest, PauseNowDuringAResultWriteThenResumeLeavesTheTrayFreeAndRunsTheSampleAgain) {
    Place(0, L"A");
    Place(1, L"B");
    LX_41::test::TrayReports reports;
    LX_41::test::PauseNowDuringAStoreThenResume(*m_driver, m_driver->Tray(), *m_services, *m_clock, reports);
    // The interrupted run's row is kept, and the sample run again once that row is in.
    EXPECT_EQ(m_services->Rows(), (std::vector<std::wstring>{L"A", L"A", L"B"}));
    EXPECT_EQ(reports.Reports(), (std::vector<std::string>{"paused", "resumed", "updated 0", "updated 1", "finished"}));
}

} // namespace
} // namespace MINI_LX
