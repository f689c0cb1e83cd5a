// An action begun again while its aborted worker still stores its row, a tray paused at once during
// a row's store and resumed, and an abort on the window thread while the worker waits for that
// thread to make its window: no thread waits for another while it holds a lock the other wants. A
// tray paused at once from a row's store to the next sample's start: each sample stored once, after
// its wash. Against the simulated TLX-41 in virtual time; the rows are kept in memory.

#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CBaseAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CViscAction.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacy/actions/tests/ResumeSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The window thread of these tests is the test itself: a window asked for waits until the test has
// made it.
class Services : public HeldStore<RecordingServices> {
public:
    using HeldStore::HeldStore;
    long performCreation(UserInterfaceClient& client) override {
        std::unique_lock lock(m_mutex);
        m_asked = &client;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_asked == nullptr; });
        return 0;
    }
    bool WaitForWindowRequest() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_asked != nullptr; });
    }
    void MakeWindow() {
        std::lock_guard lock(m_mutex);
        m_asked->performCreation();
        m_asked = nullptr;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    UserInterfaceClient* m_asked = nullptr;
};

class Watcher : public ActionWatcher {
public:
    void actionBegun(std::wstring) override { ++begun; }
    void actionStatus(std::wstring, std::wstring) override {}
    void actionFinished(std::wstring) override { ++finished; }
    std::atomic<int> begun{0}, finished{0};
};

// An action whose worker runs a window, as the configuration and service actions do.
class WindowAction : public CBaseAction {
public:
    explicit WindowAction(CTrayViscometer& instrument) : CBaseAction(instrument, 0) {}
    ~WindowAction() override { StopWorker(); }
    std::wstring getName() override { return L"Window Action"; }
    void Stop() { StopWorker(); }
};

class CBaseActionResumeTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
    // A driver of the TLX-41 build, or of one that never measures a measured sample again.
    void Start(bool measuredRunAgain = true) {
        static int port = 0;
        m_port = L"sLXR" + std::to_wstring(++port);
        m_profile.measuredActionsRunAgain = measuredRunAgain;
        ViscometerSetup setup =
            SimulatedSetup(m_port, std::make_shared<SimulatedPortDevice>(L'1', m_clock), m_services, m_clock);
        setup.profile = &m_profile;
        m_driver = CTrayViscometer::Create(setup);
        ASSERT_TRUE(Run(600s, [&] { return m_driver->trayAvailableToRun(0); }));
    }
    void Stop() {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        return RunVirtualTime(*m_clock, span, done);
    }
    void Place(int position, const std::wstring& sample) {
        std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
        action->setSampleID(sample);
        std::lock_guard lock(m_driver->Tray(0).Lock());
        m_driver->Tray(0).Replace(position, std::move(action));
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::shared_ptr<Services> m_services = std::make_shared<Services>(*m_clock);
    LegacyProfile m_profile = Tlx41Profile();
    std::wstring m_port;
    std::unique_ptr<CTrayViscometer> m_driver;
};

// The aborted worker takes the action lock once its store returns: a begin that waited for it
// under that lock never returned. The row is in: the new run only washes the tube.
TEST_F(CBaseActionResumeTest, ABeginWhileTheAbortedWorkerStoresReturnsAndWashesAfterThatWorker) {
    std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
    action->setSampleID(L"oil 4");
    m_services->HoldNextStore();
    Watcher first, second;
    action->begin(&first, L"0,3");
    ASSERT_TRUE(Run(7200s, [&] { return m_services->Inside(); }));
    action->abort();
    EXPECT_EQ(first.finished, 1);

    MustReturn("a begin while the aborted worker stores", [&] { action->begin(&second, L"0,3"); });
    EXPECT_TRUE(action->running());
    EXPECT_EQ(second.begun, 0) << "the new run began before the old worker had ended";
    m_services->Release();
    MustReturn("the new run", [&] { ASSERT_TRUE(Run(7200s, [&] { return second.finished > 0; })); });
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(second.begun, 1);
    EXPECT_EQ(m_services->Rows(), (std::vector<std::wstring>{L"oil 4"}));
    auto& measurement = dynamic_cast<CViscAction&>(*action);
    EXPECT_EQ(measurement.runResult(), 1);
    EXPECT_FALSE(measurement.WashPending());
    EXPECT_FALSE(action->running());
}

// While the old worker still stores, the resumed run waits for it with no lock held; only then does
// it look at the position, whose row is in: its tube is washed and the run goes on with the next
// sample, in a build that measures a measured sample again as in one that never does.
TEST_F(CBaseActionResumeTest, PauseNowDuringAResultWriteThenResumeLeavesTheTrayFreeAndWashesOnceTheRowIsIn) {
    Stop();
    for (const bool measuredRunAgain : {true, false}) {
        SCOPED_TRACE(measuredRunAgain);
        m_services = std::make_shared<Services>(*m_clock);
        Start(measuredRunAgain);
        Place(0, L"A");
        Place(1, L"B");
        TrayReports reports;
        PauseNowDuringAStoreThenResume(*m_driver, m_driver->Tray(0), *m_services, *m_clock, reports);
        EXPECT_EQ(m_services->Rows(), (std::vector<std::wstring>{L"A", L"B"}));
        EXPECT_EQ(reports.Reports(),
                  (std::vector<std::string>{"paused", "resumed", "updated 0", "updated 1", "finished"}));
        EXPECT_EQ(m_services->reports().size(), 0u) << "no refusal to begin the washed sample";
        Stop();
    }
    Start();
}

// Pause now anywhere from a result's store to the next sample's start: the sample whose row is in is
// not measured again, and its tube is washed before the next sample.
TEST_F(CBaseActionResumeTest, PauseNowFromAStoreToTheNextStartStoresEachSampleOnceAfterItsWash) {
    Stop();
    for (const wchar_t* event : {L"row A", L"status 0 Clearing tube", L"status 0 Soak Solvent A",
                                 L"status 0 Final Air Dry", L"updated 0", L"begun 1"}) {
        m_services = std::make_shared<Services>(*m_clock);
        Start();
        {
            // One determination a sample: the steps after it are what matters here.
            std::lock_guard lock(m_driver->Data());
            ViscometerSettings& tube = m_driver->Data().tubes[0];
            std::lock_guard tubeLock(tube);
            tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1;
        }
        Place(0, L"A");
        Place(1, L"B");
        PauseNowAtThenResume(*m_driver, *m_services, *m_clock, event);
        Stop();
    }
    Start();
}

// performCreation waits for the window thread; an abort there takes the run's lock.
TEST_F(CBaseActionResumeTest, AnAbortOnTheWindowThreadWhileTheWorkerWaitsForItsWindowEndsTheRunOnce) {
    WindowAction action(*m_driver);
    Watcher watcher;
    action.begin(&watcher, L"menu");
    ASSERT_TRUE(m_services->WaitForWindowRequest());
    MustReturn("an abort while the worker waits for the window thread", [&] { action.abort(); });
    EXPECT_FALSE(action.running());
    m_services->MakeWindow();
    MustReturn("the worker's end", [&] { action.Stop(); });
    EXPECT_EQ(watcher.begun, 1);
    EXPECT_EQ(watcher.finished, 1);
}

} // namespace
} // namespace LX_41
