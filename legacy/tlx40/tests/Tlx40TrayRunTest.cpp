// TLX-40 tray runs against the simulated TLX-40 in virtual time, storing into a real samples.mdb: a
// check standard and a sample at the one bath's temperature, the check restarting its tube's count;
// a measured action is not measured twice; paired tubes wait for a held partner; a paused tray's tube
// (state 20) may be washed. A program of its own: it points the process's data folder and database
// thread at a test database.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CViscAction.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/tests/LoggingDevice.h"
#include "legacy/simulator/tests/TrayRunSupport.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/SimulatedTlx40.h"
#include "utilities/ManualClock.h"
#include "viscocommon/ActionException.h"

#include <gtest/gtest.h>

namespace LX_40 {
namespace {

using namespace std::chrono_literals;
using namespace LX_41::test;

// Each test starts from a recreated database, its own port and a driver whose two tubes have known
// calibration values and a count of 5, with the bath already at 40.00. The driver and the
// simulated instrument share the manual clock, so waits of hours cost virtual time, moved on
// through Run.
class Tlx40TrayRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivetest::TestHome::instance().recreateDatabase();
        // The static counter outlives each fixture, so no two tests of the process share a port
        // name.
        static int port = 0;
        m_port = L"sLX40t" + std::to_wstring(++port);
        m_driver = CTlx40Viscometer::Create(SimulatedSetup(m_port, m_device, m_services, m_clock));
        {
            std::lock_guard lock(m_driver->Data());
            for (int side : {0, 1}) {
                LX_41::ViscometerSettings& tube = m_driver->Data().tubes[std::size_t(side)];
                // The tube's own lock is taken inside the data lock; keep this order wherever both
                // are held.
                std::lock_guard tubeLock(tube);
                tube.name = side == 0 ? L"L-1" : L"R-2";
                tube.c = {0.01, 0.02, 0.03};
                tube.e = {100.0, 50.0, 10.0};
                // Starting from 5 makes both outcomes visible: a check standard must bring the
                // count to 0 and a sample must bring it to 6.
                tube.samplesSinceCheck = 5;
            }
        }
        // Waits for the ready flag and the reading together. The reading is in hundredths of a
        // degree, so 4000 is 40.00.
        ASSERT_TRUE(Run(900s, [&] {
            LX_41::InstrumentStatus status;
            m_driver->GetStatusSnapshot(status);
            return (status.statusFlags & LX_41::CTrayViscometer::kStatusReady) != 0 &&
                   status.bathTemperatureReading[0] == 4000;
        })) << "the simulated instrument never became ready at 40.00";
    }
    void TearDown() override {
        // The action goes before the driver that created it, and the port is closed only once the
        // driver using it is gone.
        m_action.reset();
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }
    // Advances the clock until done holds or the span has passed. A predicate that stays false
    // simply lets the whole span go by, which is how the tests show that nothing happens.
    bool Run(std::chrono::milliseconds span, const std::function<bool()>& done) {
        return RunVirtualTime(*m_clock, span, done);
    }
    // Puts a new action in slot 0 of the tray under the tray's lock. The tray takes ownership, so
    // the caller keeps no pointer to it.
    void Fill(int tray, int id, const wchar_t* sample) {
        LX_41::TrayOfSampleActions& actions = m_driver->Tray(tray);
        std::lock_guard lock(actions.Lock());
        std::unique_ptr<Action> action(m_driver->createAction(id));
        action->setSampleID(sample);
        actions.Replace(0, std::move(action));
    }
    // Returns a copy taken under the data lock, so a test can examine it while the driver goes on
    // changing the tube.
    LX_41::ViscometerSettings Tube(int side) {
        std::lock_guard lock(m_driver->Data());
        return m_driver->Data().tubes[std::size_t(side)];
    }
    void SetTube(int side, const std::function<void(LX_41::ViscometerSettings&)>& change) {
        m_driver->SetTubeFlags(side, change);
    }
    // Compares the whole reason text, so a report with a longer or differently spaced reason does
    // not count.
    bool Reported(const std::wstring& reason) {
        for (const ExceptionInfo& report : m_services->reports())
            if (report.reason == reason)
                return true;
        return false;
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    // The wrapper around the simulated instrument logs what reaches it, which lets tests count
    // commands such as CST and CSW.
    std::shared_ptr<LoggingDevice> m_device = std::make_shared<LoggingDevice>(MakeSimulatedTlx40(m_clock));
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::wstring m_port;
    std::unique_ptr<CTlx40Viscometer> m_driver;
    std::unique_ptr<Action> m_action;
    TrayRunEvents m_events;
};

// Both trays are started before any time passes to their end, so the two sides run side by side,
// and the stored rows are then checked for order, tube name and temperature.
TEST_F(Tlx40TrayRunTest, ACheckStandardAndASampleAreStoredAtTheBathTemperatureAndTheCheckRestartsItsCount) {
    Fill(0, LX_41::kCheckStandardId, L"check");
    Fill(1, LX_41::kMeasureId, L"sample");
    m_driver->executeTray(0, &m_events);
    m_driver->executeTray(1, &m_events);
    // Waits for both trays, since either one alone would leave a row or a wash outstanding. Four
    // virtual hours are the limit.
    ASSERT_TRUE(Run(4h, [&] { return m_events.finished[0] > 0 && m_events.finished[1] > 0; }));
    EXPECT_TRUE(m_services->reports().empty()) << m_services->reports().front().reason;

    const std::vector<SampleRow> rows = StoredSamples();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].description, L"check");
    EXPECT_EQ(rows[0].tray, L"L-1");
    EXPECT_EQ(rows[1].description, L"sample");
    EXPECT_EQ(rows[1].tray, L"R-2");
    for (const SampleRow& row : rows) {
        EXPECT_DOUBLE_EQ(row.temperature, 40.0) << "both tubes sit in the one bath";
        EXPECT_EQ(row.valid, 1);
    }
    EXPECT_EQ(Tube(0).samplesSinceCheck, 0) << "the check standard restarts its tube's count";
    EXPECT_TRUE(Tube(0).checkStandardDate.isValid());
    // An OLE date counts days, so subtracting 1.0 accepts a date within the last day. It is
    // compared with the system's date, not with the manual clock.
    EXPECT_GT(Tube(0).checkStandardDate.value(), OleDateTime::now().value() - 1.0) << "and records its date";
    EXPECT_EQ(Tube(1).samplesSinceCheck, 6) << "a sample counts one more since the last check";
    EXPECT_TRUE(m_events.Saw(L"Final Air Dry")) << "the tubes are washed";
    // Once the trays have finished, neither tube may be left marked as testing or running.
    for (int side : {0, 1}) {
        EXPECT_EQ(Tube(side).testing, 0);
        EXPECT_EQ(Tube(side).running, 0);
    }
}

// Runs one action to its end outside a tray, then begins the same object again and expects a
// refusal and no second row.
TEST_F(Tlx40TrayRunTest, AMeasuredActionIsNotStartedAgain) {
    m_action.reset(m_driver->createAction(LX_41::kMeasureId));
    auto& action = dynamic_cast<LX_41::CViscAction&>(*m_action);
    action.setSampleID(L"once");
    action.begin(&m_events, L"0,0");
    // Requires the result as well as the finish event, so the second begin meets an action that
    // has really measured.
    ASSERT_TRUE(Run(2h, [&] { return m_events.actionsFinished > 0 && action.runResult() == 1; }));
    ASSERT_EQ(StoredSamples().size(), 1u);
    // The exception is caught by hand because its reason text is checked too. The refusal says "is
    // running" although the first run has ended.
    try {
        action.begin(&m_events, L"0,0");
        FAIL() << "a measured action ran again";
    } catch (const ActionException& error) {
        EXPECT_EQ(error.getInfo().reason, L"\"" + action.getName() + L"\" is running.");
    }
    Run(10min, [] { return false; });
    EXPECT_EQ(StoredSamples().size(), 1u) << "no second row";
}

// The wait is shown in two phases: with the right tube held no test command may go out, and after
// its release the same left tray must finish without being started again.
TEST_F(Tlx40TrayRunTest, APairedTubeWaitsWhileItsPartnersTrayIsHeld) {
    {
        std::lock_guard lock(m_driver->Data());
        m_driver->Data().pairedTubes = 1;
    }
    // The right tray loaded and paused, its tube not measuring.
    SetTube(1, [](LX_41::ViscometerSettings& tube) { tube.running = 1, tube.paused = 1, tube.testing = 0; });
    Fill(0, LX_41::kMeasureId, L"waits");
    m_driver->executeTray(0, &m_events);
    // Twenty virtual minutes pass in full, so the zero count below is not just a look taken too
    // early.
    Run(20min, [] { return false; });
    EXPECT_EQ(m_device->Count("CST"), 0u) << "no test starts while the partner is held";
    // The partner's tray goes: the left tube measures.
    SetTube(1, [](LX_41::ViscometerSettings& tube) { tube.running = 0, tube.paused = 0; });
    ASSERT_TRUE(Run(4h, [&] { return m_events.finished[0] > 0; }));
    ASSERT_EQ(StoredSamples().size(), 1u);
    EXPECT_EQ(StoredSamples().front().valid, 1);
    EXPECT_TRUE(m_services->reports().empty()) << m_services->reports().front().reason;
}

TEST_F(Tlx40TrayRunTest, APausedTraysTubeIsWashed) {
    // A paused tray: the driver shows its tube in state 20, "Tray is paused".
    SetTube(1, [](LX_41::ViscometerSettings& tube) { tube.running = 1, tube.paused = 1, tube.testing = 0; });
    // The flags set above reach the tube state only after a while; the wash must begin when the
    // driver already shows the paused state, or the test would prove nothing.
    ASSERT_TRUE(Run(10s, [&] { return m_driver->GetTubeState(1) == kTubeStatePaused; }));
    m_action.reset(m_driver->createAction(LX_41::kWashId));
    m_action->begin(&m_events, L"1");
    // A report also ends the wait, so a refused wash fails at the checks below instead of using up
    // two hours.
    ASSERT_TRUE(Run(2h, [&] { return m_events.actionsFinished > 0 || !m_services->reports().empty(); }));
    EXPECT_FALSE(Reported(L"Wash Abort :Tube Already In Use"));
    EXPECT_TRUE(m_events.Saw(L"Final Air Dry"));
    EXPECT_GT(m_device->Count("CSW"), 0u);
}

} // namespace
} // namespace LX_40
