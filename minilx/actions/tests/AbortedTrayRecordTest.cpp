// The record a MiniLX tray run leaves when the program, the session or its window aborts it: what
// the abort cuts off (a measurement, or the wash after a stored sample) and the samples not
// measured, never a sample already stored or failed, nor the last of a tray that has finished and
// waits for its user. On the simulated lab MiniLX in virtual time; the rows are kept in memory.

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "legacy/actions/tests/AbortRecordSupport.h"
#include "legacy/driver/tests/LegacyTestPeer.h"
#include "legacy/simulator/SimulatedPortDevice.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/simulator/SimulatedViscometer.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

using namespace std::chrono_literals;
using LX_41::test::AbortRecordCase;

// A sample too thick to reach the tube's sensors fails: its failed row is stored and its tube washed.
constexpr const char kFailedFirstSample[] = "AFailedSampleThenBetweenTwoSamples";
constexpr const char kFinished[] = "AFinishedTrayWaitingForItsUser";

class AbortedTrayRecordTest : public ::testing::TestWithParam<AbortRecordCase> {
protected:
    void SetUp() override {
        static int port = 0;
        m_port = L"sMLXAR" + std::to_wstring(++port);
        LX_41::ViscometerSetup setup;
        setup.portName = m_port;
        setup.simulated = true;
        setup.portType = HVXCMN::HVXPortSimulatedSerial;
        setup.device =
            std::make_shared<LX_41::SimulatedPortDevice>(L'1', [this](LX_41::ISimulatorHost& host) {
                auto simulator = std::make_unique<SimulatedViscometer>(host, m_clock, Surroundings::kLab);
                m_simulator = simulator.get();
                return simulator;
            });
        setup.services = m_services;
        setup.clock = m_clock;
        m_driver = CTrayViscometer::Create(setup);
        m_driver->SetPromptHandler([](unsigned, bool) {});
        {
            std::lock_guard lock(m_driver->Data());
            std::lock_guard tubeLock(m_driver->Data().tube);
            ViscometerSettings& tube = m_driver->Data().tube;
            tube.noWaitAtTrayEnd = std::string(GetParam().name) != kFinished;
            // One determination a sample: what comes after it is what matters here.
            tube.drop.requiredDeterminations = tube.drop.maxDeterminations = 1;
        }
        ASSERT_TRUE(
            LX_41::test::RunVirtualTime(*m_clock, 120s, [&] { return m_driver->trayAvailableToRun(0); }));
        for (int position = 0; position < GetParam().samples; ++position) {
            std::unique_ptr<Action> action(m_driver->createActionByName(L"Measure Viscosity Action"));
            action->setSampleID(std::wstring(1, wchar_t(L'A' + position)));
            std::lock_guard lock(m_driver->Tray().Lock());
            m_driver->Tray().Replace(position, std::move(action));
        }
    }
    void TearDown() override {
        m_driver.reset();
        ORVANTA_CMN::GetPortManager().closePort(m_port);
    }

    std::wstring m_port;
    std::shared_ptr<HVXCMN::ManualClock> m_clock = std::make_shared<HVXCMN::ManualClock>();
    LX_41::test::VirtualPorts m_ports{m_clock};
    std::shared_ptr<LX_41::test::HeldStore<LX_41::test::RecordingServices>> m_services =
        std::make_shared<LX_41::test::HeldStore<LX_41::test::RecordingServices>>(*m_clock);
    SimulatedViscometer* m_simulator = nullptr; // the port's, built when the driver opens it
    std::unique_ptr<CTrayViscometer> m_driver;
};

TEST_P(AbortedTrayRecordTest, NamesWhatTheAbortCutsOffAndTheSamplesNotMeasured) {
    if (std::string(GetParam().name) == kFailedFirstSample) {
        ASSERT_NE(m_simulator, nullptr);
        m_simulator->SetSampleViscosity(1e6);
    }
    LX_41::test::ExpectAbortRecord(*m_driver, *m_services, *m_clock, GetParam());
    if (std::string(GetParam().name) == kFailedFirstSample) {
        EXPECT_TRUE(LX_41::test::FailureReported(*m_services, L"A")) << "the first sample did not fail";
    }
}

const AbortRecordCase kCases[] = {
    {"PausedInAMeasurement", L"begun 1", true, true,
     L"Tray 1-1, paused, aborted at the end of the session. The measurement of sample 2 (B) was cut off. "
     L"Samples "
     L"not measured: 3 (C).",
     2},
    {"PausedInTheWashAfterAStoredSample", L"row B", true, true,
     L"Tray 1-1, paused, aborted at the end of the session. Sample 2 (B) is stored, but the wash after it "
     L"was cut "
     L"off: the tube was not washed. Samples not measured: 3 (C).",
     2},
    {"RunningInTheWashAfterAStoredSample", L"status 1 Wash Solvent A - (1)", false, false,
     L"Tray 1-1 aborted at the end of the session. Sample 2 (B) is stored, but the wash after it was cut "
     L"off: the "
     L"tube was not washed. Samples not measured: 3 (C).",
     2},
    {kFailedFirstSample, L"updated 0", false, false,
     L"Tray 1-1 aborted at the end of the session. Samples not measured: 2 (B), 3 (C).", 0},
    {kFinished, L"updated 0", false, true,
     L"Tray 1-1, paused, aborted at the end of the session. Every sample of the tray was measured.", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Runs, AbortedTrayRecordTest, ::testing::ValuesIn(kCases), LX_41::test::CaseName);

} // namespace
} // namespace MINI_LX
