// The record a TLX-41 tray run leaves when the program, the session or its window aborts it: what
// the abort cuts off (a measurement, or the wash after a stored sample) and the samples not
// measured, never a sample already stored or failed. Against the simulated TLX-41 in virtual time;
// the rows are kept in memory. A program of its own, beside the long tray-run tests.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CTubeStateMachine.h"
#include "legacy/actions/tests/AbortRecordSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A tube still washing when the first sample starts fails it: its failed row is stored, its wash
// fails too, and the tray pauses after it.
constexpr const char kFailedFirstSample[] = "AFailedSampleAndTheTrayPausedAfterIt";

class AbortedTrayRecordTest : public ::testing::TestWithParam<AbortRecordCase> {
protected:
    void SetUp() override {
        m_services = CaseStore(*m_clock, GetParam());
        static int port = 0;
        m_port = L"sLXAR" + std::to_wstring(++port);
        m_driver = CTrayViscometer::Create(SimulatedSetup(
            m_port, std::make_shared<SimulatedPortDevice>(L'1', m_clock), m_services, m_clock));
        ASSERT_TRUE(RunVirtualTime(*m_clock, 600s, [&] { return m_driver->trayAvailableToRun(0); }));
        {
            // One determination a sample: what comes after it is what matters here.
            std::lock_guard lock(m_driver->Data());
            ViscometerSettings& tube = m_driver->Data().tubes[0];
            std::lock_guard tubeLock(tube);
            tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1;
        }
        for (int position = 0; position < GetParam().samples; ++position) {
            std::unique_ptr<Action> action(m_driver->createAction(kMeasureId));
            action->setSampleID(std::wstring(1, wchar_t(L'A' + position)));
            std::lock_guard lock(m_driver->Tray(0).Lock());
            m_driver->Tray(0).Replace(position, std::move(action));
        }
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }

    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    VirtualPorts m_ports{m_clock};
    std::shared_ptr<HeldStore<RecordingServices>> m_services;
    std::wstring m_port;
    std::unique_ptr<CTrayViscometer> m_driver;
};

TEST_P(AbortedTrayRecordTest, NamesWhatTheAbortCutsOffAndTheSamplesNotMeasured) {
    if (std::string(GetParam().name) == kFailedFirstSample) {
        m_driver->SendStartWash(0, true, false);
        ASSERT_TRUE(RunVirtualTime(
            *m_clock, 60s, [&] { return m_driver->GetTubeState(0) != CTubeStateMachine::kTubeIdle; }));
    }
    ExpectAbortRecord(*m_driver, *m_services, *m_clock, GetParam());
    if (std::string(GetParam().name) == kFailedFirstSample) {
        EXPECT_TRUE(FailureReported(*m_services, L"A")) << "the first sample did not fail";
    }
}

const AbortRecordCase kCases[] = {
    {"PausedInAMeasurement", L"begun 0", true, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. The measurement of "
     L"sample 1 (A) was cut off. Samples not measured: 2 (B), 3 (C).",
     1},
    {"PausedInTheWashAfterAStoredSample", L"row A", true, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. Sample 1 (A) is "
     L"stored, but the wash after it was cut off: the tube was not washed. Samples not measured: 2 "
     L"(B), 3 (C).",
     1},
    {"RunningInTheWashAfterAStoredSample", L"status 0 Soak Solvent A", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Sample 1 (A) is stored, but "
     L"the wash after it was cut off: the tube was not washed. Samples not measured: 2 (B), 3 (C).",
     1},
    {"RunningBetweenTwoSamples", L"updated 0", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Samples not measured: 2 (B), "
     L"3 (C).",
     0},
    {kFailedFirstSample, L"paused", false, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. Samples not "
     L"measured: 2 (B), 3 (C).",
     0},
    // A finished tray run is over: nothing is left to abort.
    {"AFinishedTray", L"finished", false, false, L"", 0, 1},
    // A sample whose row still waits to be stored is named as such, also where its wash is cut off.
    {"RunningInTheWashAfterASampleWhoseRowWaits", L"status 0 Soak Solvent A", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Sample 1 (A) is measured and its "
     L"result waits to be stored, but the wash after it was cut off: the tube was not washed. Samples not "
     L"measured: 2 (B), 3 (C). Samples measured whose results still wait to be stored: 1 (A).",
     1, 3, true},
    {"RunningBetweenSamplesWhoseRowsWait", L"updated 1", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Samples not measured: 3 (C). "
     L"Samples measured whose results still wait to be stored: 1 (A), 2 (B).",
     0, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, AbortedTrayRecordTest, ::testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace LX_41
